// The person editor's edits of a stored person: the parts of her the operator can change, each as the
// editor shows it, compared with what it showed once it opened on her; what the editor holds beside
// its fields, as values of the frame; and the person as read kept wherever the operator changed nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "personnel/PersonInfoWndControl.h"
#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
CPersonInfoWndControl* Lists() { return TSingleton<CPersonInfoWndControl>::GetInstance(); }

std::string DateValue(const ui::DateBox* box)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", box->Year(), box->Month(), box->Day());
    return text;
}

template <size_t N>
void CopyField(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, N);
}
}  // namespace

ui::FieldValues CPersonInfoWndDlg::Parts() const
{
    auto text = [this](int id) { return Edit(id)->text().toStdString(); };
    auto entry = [this](int id) { return std::to_string(Combo(id)->GetCurSel()); };
    ui::FieldValues parts = {
        {"name", text(IDC_NAME)},
        {"type", entry(IDC_LIST_TYPE)},
        {"nation", entry(IDC_NATION)},
        {"birthday", DateValue(Date(IDC_BIRTHDAY))},
        {"card", text(IDC_CARD)},
        {"idnumber", text(IDC_ID_NUMBER)},
        {"telephone", text(IDC_TELEPHONE)},
        {"address", text(IDC_ADDRESS)},
        {"host", text(IDC_HOST)},
        {"onboarding", DateValue(Date(IDC_ONBOARDING))},
        {"count", text(IDC_COUNT)},
        {"window", DateValue(Date(IDC_BEGIN_DATE)) + ' ' + Time(IDC_BEGIN_TIME)->Text().toStdString() + '/' +
                       DateValue(Date(IDC_END_DATE)) + ' ' + Time(IDC_END_TIME)->Text().toStdString()},
    };
    AddValues(parts);
    return parts;
}

void CPersonInfoWndDlg::AddValues(ui::FieldValues& values) const
{
    values["person.gender"] = std::to_string(m_stPerson.dwGender);
    values["person.radix"] = std::to_string(m_nRadix);
    values["person.piccheck"] = std::to_string(m_nPicCheck);
    values["person.validity"] = std::to_string(m_stPerson.bUserValidList);
    values["person.department"] = DepartmentShown();
    values["person.targets"] = TargetIds();
    values["person.picture"] = Picture();  // the bytes: what compares them also puts them back
}

void CPersonInfoWndDlg::SetValues(const ui::FieldValues& values)
{
    auto value = [&](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };
    if (const std::string* v = value("person.gender")) SetGender(std::atoi(v->c_str()));
    if (const std::string* v = value("person.radix"); v && (*v == "10" || *v == "16")) {
        m_nRadix = std::atoi(v->c_str());
        ShowRadixText();
    }
    if (const std::string* v = value("person.piccheck")) SetPicCheck(*v != "0");
    if (const std::string* v = value("person.validity"); v && IsVisitorMode()) {
        const int kind = std::atoi(v->c_str());
        if (kind >= personnel::VALID_DATE_WINDOW && kind <= personnel::VALID_COUNT) {
            m_stPerson.bUserValidList = kind;
            ShowValidity(kind);
        }
    }
    if (const std::string* v = value("person.department")) {
        m_strDepartment = *v;
        if (m_bListsLoaded && !IsVisitorMode()) ChooseDepartment(*v);
    }
    if (const std::string* v = value("person.targets")) ChooseTargets(*v);
    if (const std::string* v = value("person.picture")) {
        ForgetPictureChecks();
        v->empty() ? DropPicture() : HoldPicture(*v);
    }
}

std::string CPersonInfoWndDlg::DepartmentShown() const
{
    if (m_bListsLoaded) return QStringToAnsi(Combo(IDC_DEPARTMENT)->FaceText());
    return m_strDepartment ? *m_strDepartment
                           : FieldText(m_stStoredCompanion.szGroupInfo, sizeof m_stStoredCompanion.szGroupInfo);
}

std::string CPersonInfoWndDlg::TargetIds()
{
    std::vector<_stDeviceInfo> targets;
    Lists()->GetSelectedDevices(targets);
    std::vector<int> ids;
    for (const _stDeviceInfo& d : targets) ids.push_back(d.dwDeviceID);
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

void CPersonInfoWndDlg::ChooseTargets(const std::string& ids)
{
    std::vector<int> chosen;
    std::istringstream in(ids);
    for (std::string id; std::getline(in, id, ',');)
        if (!id.empty()) chosen.push_back(std::atoi(id.c_str()));
    Lists()->SelectDevicesById(chosen);
    ShowCheckBoxes();
    RestoreCheckMarks();
    SetTargetChecked(0, Lists()->AreAllSelected() == 1);
}

// After a build that passed its checks: the parts of her whose fields show what they showed when the
// editor opened are hers as she was read (a date the fields could not show, a card text the box
// writes otherwise, a department not yet loaded, a number or a text stored otherwise than the editor
// writes it), so that her row changes only where the operator changed something.
void CPersonInfoWndDlg::KeepUnchanged()
{
    const ui::FieldValues now = Parts();
    auto same = [&](std::initializer_list<const char*> parts) {
        return std::all_of(parts.begin(), parts.end(), [&](const char* part) {
            auto opened = m_opened.find(part);
            return opened != m_opened.end() && opened->second == now.at(part);
        });
    };
    _stPersonItem& p = m_stPerson;
    _stPersonExtraItem& x = m_stCompanion;
    const _stPersonItem& s = m_stStored;
    const _stPersonExtraItem& sx = m_stStoredCompanion;
    if (same({"name"})) CopyField(p.szName, s.szName);
    if (same({"type"})) p.dwPersonType = s.dwPersonType;
    if (same({"person.gender"})) p.dwGender = s.dwGender;
    if (same({"nation"})) p.dwNation = s.dwNation;
    if (same({"birthday"})) p.stBirthday = s.stBirthday;
    if (same({"card", "person.radix"})) {
        p.dwMjCardFrom = s.dwMjCardFrom;
        p.dwMjCardNo = s.dwMjCardNo;
        CopyField(p.szRFIDCard, s.szRFIDCard);
        x.dwMjCardNoBase = sx.dwMjCardNoBase;
    }
    if (same({"idnumber"})) CopyField(p.szIDCard, s.szIDCard);
    if (same({"telephone"})) CopyField(p.szTelNum1, s.szTelNum1);
    if (same({"address"})) CopyField(p.szAddress, s.szAddress);
    if (same({"person.department"})) {
        CopyField(p.szNotes, s.szNotes);
        CopyField(x.szGroupInfo, sx.szGroupInfo);
    }
    if (same({"onboarding"})) x.stBoardingDay = sx.stBoardingDay;
    if (same({"person.piccheck"})) p.dwRes1 = s.dwRes1;
    if (same({"host"})) CopyField(x.szOwnerName, sx.szOwnerName);
    if (same({"person.validity", "window", "count"})) {
        p.bUserValidList = s.bUserValidList;
        p.ValidBeginTime = s.ValidBeginTime;
        p.ValidEndTime = s.ValidEndTime;
        p.dwEffectNumber = s.dwEffectNumber;
    }
}
