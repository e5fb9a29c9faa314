/*
 * Builds the conditional search dialog for one of four modes and turns the operator's entries into
 * two search condition structures. DialogSpec lays out the fields, and the mode decides which of
 * them exist, so later code allows for a looked-up control being null. InitEditor sets the
 * defaults and asks the controller for its lists; ShowLists adds the department names when they
 * arrive. Check names the first bad entry, and Collect fills m_cond and m_condEx, which Run copies
 * to its caller after OK.
 */
#include "records/TopSearchDlg.h"

#include <QPointer>

#include <algorithm>

#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "records/core/DoorModes.h"
#include "store/DataBaseOperation.h"
#include "ui/core/FieldCheck.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using ui::EditorField;
using ui::FieldKind;

// Three IDs are used from here: the two dashes and the Face search caption.
constexpr int kLabelFirst = 1030;  // the labels that stand alone
constexpr int kLabelH = 29;

bool IsRecordMode(int mode) { return mode == CTopSearchDlg::MODE_RECORDS || mode == CTopSearchDlg::MODE_VISITOR_RECORDS; }

EditorField Text(int id, LangKey label, QRect labelRect, QRect rect, int maxBytes, LangKey placeholder,
                 bool digits = false)
{
    EditorField f{.id = id, .kind = FieldKind::Text, .label = label, .labelRect = labelRect, .rect = rect};
    f.limits = {maxBytes, 0, false};
    f.digitsOnly = digits;
    f.placeholder = placeholder;
    return f;
}

EditorField Combo(int id, LangKey label, QRect labelRect, QRect rect, LangKey prompt, std::vector<LangKey> items,
                  int dropDown)
{
    EditorField f{.id = id, .kind = FieldKind::Combo, .label = label, .labelRect = labelRect, .rect = rect};
    f.prompt = prompt;
    f.items = std::move(items);
    // The drop-down height counts 20 for a row: 60 shows 3 rows, 120 shows 6.
    f.visibleRows = dropDown / 20;
    f.comboStyle = 1;
    return f;
}

EditorField Label(int id, LangKey text, QRect rect, bool clickable = false)
{
    EditorField f{.id = id, .kind = FieldKind::Label, .label = text, .labelRect = rect};
    f.clickable = clickable;
    return f;
}

// Needs nothing but the mode, because the base class takes the finished layout before the dialog's
// own members exist.
ui::EditorSpec DialogSpec(int mode)
{
    ui::EditorSpec s;
    s.width = s.height = 649;
    s.title = LANG_KEY("Conditional search", "ADVANCED SEARCH");
    s.titleRect = {15, 0, 200, 50};
    s.ruleY = 589;
    s.okId = CTopSearchDlg::IDC_OK;
    s.cancelId = CTopSearchDlg::IDC_CANCEL;
    s.closeId = CTopSearchDlg::IDC_CLOSE;
    s.ok = {529, 604};
    s.cancel = {429, 604};
    s.close = {619, 15};
    s.labelText = {40, 116, 160};
    const bool records = IsRecordMode(mode);
    auto& f = s.fields;
    f.push_back(Text(CTopSearchDlg::IDC_NAME, LANG_KEY("NAME", "ADVANCED SEARCH"), {23, 76, 140, kLabelH},
                     {23, 105, 290, 29}, 31, LANG_KEY("Enter name", "ADVANCED SEARCH")));
    f.push_back(Text(CTopSearchDlg::IDC_ID_NUMBER, LANG_KEY("ID card", "ADVANCED SEARCH"), {336, 76, 140, kLabelH},
                     {336, 105, 290, 29}, 18, LANG_KEY("Enter ID number", "ADVANCED SEARCH")));
    EditorField begin{.id = CTopSearchDlg::IDC_BEGIN, .kind = FieldKind::Date,
                      .label = LANG_KEY("Time period", "ADVANCED SEARCH"), .labelRect = {23, 156, 140, kLabelH},
                      .rect = {23, 185, 140, 29}};
    // The calendar opens 4 pixels below the box: 185 + 29 is the box's bottom edge, 185 + 33 the
    // popup's top.
    begin.popup = {23, 185 + 33};
    EditorField end{.id = CTopSearchDlg::IDC_END, .kind = FieldKind::Date, .rect = {173, 185, 140, 29}};
    end.popup = {173, 185 + 33};
    f.push_back(begin);
    f.push_back(end);
    f.push_back(Label(kLabelFirst, LANG_KEY("-", "ADVANCED SEARCH"), {163, 185, 10, kLabelH}));
    f.push_back(Text(CTopSearchDlg::IDC_TELEPHONE, LANG_KEY("Telephone number", "ADVANCED SEARCH"),
                     {336, 156, 290, kLabelH}, {336, 185, 290, 29}, 11,
                     LANG_KEY("Enter telephone number", "ADVANCED SEARCH"), true));
    f.push_back(Text(CTopSearchDlg::IDC_MIN_AGE, LANG_KEY("Age range", "ADVANCED SEARCH"), {23, 236, 140, kLabelH},
                     {23, 265, 140, 29}, 3, {}, true));
    f.push_back(Label(kLabelFirst + 1, LANG_KEY("-", "ADVANCED SEARCH"), {163, 265, 10, kLabelH}));
    // Carries no label of its own; Age range and the dash in front of it serve both boxes.
    f.push_back(Text(CTopSearchDlg::IDC_MAX_AGE, {}, {}, {173, 265, 140, 29}, 3, {}, true));
    f.push_back(Combo(CTopSearchDlg::IDC_GENDER, LANG_KEY("Gender", "ADVANCED SEARCH"), {23, 316, 160, kLabelH},
                      {23, 345, 290, 29}, LANG_KEY("Select gender", "ADVANCED SEARCH"),
                      {LANG_KEY("All", "ADVANCED SEARCH"), LANG_KEY("Male", "ADVANCED SEARCH"),
                       LANG_KEY("Female", "ADVANCED SEARCH")},
                      60));
    f.push_back(Text(CTopSearchDlg::IDC_CARD, LANG_KEY("Access card number", "ADVANCED SEARCH"),
                     {23, 396, 160, kLabelH}, {23, 425, 290, 29}, 8,
                     LANG_KEY("Enter the access card number", "ADVANCED SEARCH")));
    f.push_back(Label(CTopSearchDlg::IDC_RADIX, LANG_KEY("Hexadecimal", "ADVANCED SEARCH"), {183, 396, 120, kLabelH},
                      true));
    // Two places in the right-hand column depend on the mode: door mode and terminal for records,
    // otherwise the address and either the visited person or the department. Check and Collect
    // rely on an absent field giving null.
    if (records) {
        // The item list is left empty here; InitEditor adds the door mode texts.
        f.push_back(Combo(CTopSearchDlg::IDC_DOOR_MODE, LANG_KEY("Door opening mode", "ADVANCED SEARCH"),
                          {336, 236, 290, kLabelH}, {336, 265, 290, 29},
                          LANG_KEY("Select door opening mode", "ADVANCED SEARCH"), {}, 120));
        f.push_back(Combo(CTopSearchDlg::IDC_DEVICE, LANG_KEY("Device", "ADVANCED SEARCH"), {336, 316, 290, kLabelH},
                          {336, 345, 290, 29}, LANG_KEY("Select device", "ADVANCED SEARCH"),
                          {LANG_KEY("All", "ADVANCED SEARCH")}, 60));
    } else {
        f.push_back(Text(CTopSearchDlg::IDC_ADDRESS, LANG_KEY("Address", "ADVANCED SEARCH"), {336, 236, 290, kLabelH},
                         {336, 265, 290, 29}, 63, LANG_KEY("Enter address", "ADVANCED SEARCH")));
        if (mode == CTopSearchDlg::MODE_VISITORS)
            f.push_back(Text(CTopSearchDlg::IDC_VISITED, LANG_KEY("Visitor", "ADVANCED SEARCH"),
                             {336, 316, 290, kLabelH}, {336, 345, 290, 29}, 31,
                             LANG_KEY("Enter visitor name", "ADVANCED SEARCH")));
        else
            f.push_back(Combo(CTopSearchDlg::IDC_DEPARTMENT, LANG_KEY("Department information", "ADVANCED SEARCH"),
                              {336, 316, 290, kLabelH}, {336, 345, 140, 29},
                              LANG_KEY("Select department", "ADVANCED SEARCH"), {LANG_KEY("All", "ADVANCED SEARCH")},
                              60));
    }
    f.push_back(Label(kLabelFirst + 2, LANG_KEY("Face search", "ADVANCED SEARCH"), {336, 396, 140, kLabelH}));
    EditorField upload{.id = CTopSearchDlg::IDC_UPLOAD, .kind = FieldKind::Button,
                       .label = LANG_KEY("Upload image", "ADVANCED SEARCH"), .rect = {336, 425, 0, 0}};
    f.push_back(upload);
    return s;
}

_stDateTime DayOf(const ui::DateBox* box, int h, int m, int s)
{
    return {static_cast<uint16_t>(box->Year()), static_cast<uint8_t>(box->Month()), static_cast<uint8_t>(box->Day()),
            0, static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s)};
}

// A typed name-like text within its limits: plain bytes, or fewer once it holds a double-byte character.
bool Fits(const std::string& ansi, int plain, int doubleByte)
{
    // A lead byte anywhere puts the whole text under the stricter limit. With 31 and 20, ten
    // double-byte characters (20 bytes) pass, but one such character with 19 plain letters makes
    // 21 bytes and fails, though 31 plain letters pass.
    const bool wide = std::any_of(ansi.begin(), ansi.end(), [](char c) { return IsAnsiLeadByte(static_cast<unsigned char>(c)); });
    return static_cast<int>(ansi.size()) <= (wide ? doubleByte : plain);
}

// Gives 0, the first item, both for a chooser this mode lacks and for one with nothing selected.
int Pick(const CComboboxEx* combo) { return combo ? std::max(combo->GetCurSel(), 0) : 0; }

device::KnownTerminals& Terminals() { return CTopSearchControl::GetInstance()->Terminals(); }
}  // namespace

CTopSearchDlg::CTopSearchDlg(int mode) : EditorFrame(DialogSpec(mode)), m_nMode(std::clamp(mode, 1, 4)) {}

void CTopSearchDlg::InitEditor()
{
    const store::LocalTime today = store::Now();
    Date(IDC_BEGIN)->SetDate(today.year, today.month, today.day);
    Date(IDC_END)->SetDate(today.year, today.month, today.day);
    SetText(IDC_MIN_AGE, "0");
    SetText(IDC_MAX_AGE, "200");
    if (CColorStatic* radix = FieldLabel(IDC_RADIX)) radix->SetColors(QColor(147, 147, 147), QColor(4, 34, 58));
    // Items go in by table position, so Collect can pass the picked index straight to
    // DoorModeCode.
    if (CComboboxEx* door = Combo(IDC_DOOR_MODE))
        for (int p = 0; p < records::kDoorModeCount; ++p) door->AddString(records::DoorModeText(p).c_str());
    // Comes after the door modes are added, since an empty list has no first row to select. IDs
    // this mode lacks give null and are passed over.
    for (int id : {int(IDC_GENDER), int(IDC_DOOR_MODE), int(IDC_DEVICE), int(IDC_DEPARTMENT)})
        if (CComboboxEx* c = Combo(id)) c->SetCurSel(0);
    if (QWidget* upload = Control(IDC_UPLOAD)) upload->setEnabled(false);
    // Collect asks the same Terminals() list for the ID at the picked position, so chooser and
    // list must keep the same order.
    if (CComboboxEx* terminals = Combo(IDC_DEVICE))
        m_following = device::FollowKnownTerminals(this, terminals, Terminals(), LANG_KEY("All", "ADVANCED SEARCH"));
    // The operator may close the dialog before the lists arrive, and Run keeps it on the stack.
    // The weak pointer is null by then, so the late result is dropped instead of reaching a
    // destroyed dialog.
    QPointer<CTopSearchDlg> self(this);
    CTopSearchControl::GetInstance()->StartFillLists([self](CTopSearchControl::Lists lists) {
        plat::RunOnUiIfAlive(self, [lists = std::move(lists)](CTopSearchDlg* dialog) { dialog->ShowLists(lists); });
    });
}

void CTopSearchDlg::ShowLists(const CTopSearchControl::Lists& lists)
{
    if (CComboboxEx* departments = Combo(IDC_DEPARTMENT)) {
        // All already stands at position 0, so the first name gets position 1. Collect subtracts
        // that one again when it looks up the pick in m_departments.
        for (const std::string& name : lists.departments) departments->AddString(name.c_str());
        m_departments = lists.departments;
    }
    // Set in modes without a department chooser too, so it tells only that the reply was handled.
    m_bListsLoaded = true;
}

void CTopSearchDlg::OnCommand(int id, int code)
{
    if (id == IDC_RADIX) {
        // Changes only how the card number will be read: the typed text stays, and Collect parses
        // it with the radix in force at OK. The same 11 is seventeen in hexadecimal and eleven in
        // decimal. The label names the current radix, not the one a click would bring.
        m_nRadix = m_nRadix == 16 ? 10 : 16;
        FieldLabel(IDC_RADIX)->setText(AnsiToQString(GetLangText(
            m_nRadix == 16 ? LANG_KEY("Hexadecimal", "ADVANCED SEARCH") : LANG_KEY("Decimal", "ADVANCED SEARCH"))));
        return;
    }
    EditorFrame::OnCommand(id, code);
}

// Returns the message for the first rule broken, or an empty key when the entries can be
// collected.
LangKey CTopSearchDlg::Check()
{
    if (!Fits(Text(IDC_NAME), 31, 20)) return LANG_KEY("Chinese name length exceeds maximum character 10", "TIPS");
    const std::string idNumber = Text(IDC_ID_NUMBER);
    // The ID number takes no double-byte character at all, unlike the name and address, which
    // merely get a shorter limit.
    if (std::any_of(idNumber.begin(), idNumber.end(), [](char c) { return IsAnsiLeadByte(static_cast<unsigned char>(c)); }))
        return LANG_KEY("Chinese characters exist, please re-enter", "TIPS");
    // atoi reads an empty box as 0, so an empty maximum passes only with a minimum of 0 or an
    // empty one. Equal ages are allowed.
    if (std::atoi(Text(IDC_MIN_AGE).c_str()) > std::atoi(Text(IDC_MAX_AGE).c_str()))
        return LANG_KEY("Minimum age must not be greater than the maximum age", "TIPS");
    // Edit gives null where the mode has no such field, and the rule is then skipped.
    if (Edit(IDC_ADDRESS) && !Fits(Text(IDC_ADDRESS), 63, 42))
        return LANG_KEY("Chinese address length exceeds the maximum character 21", "TIPS");
    if (Edit(IDC_VISITED) && !Fits(Text(IDC_VISITED), 31, 20))
        return LANG_KEY("Chinese visitor length exceeds maximum character 10", "TIPS");
    return {};
}

ui::EditorFrame::SaveJob CTopSearchDlg::Collect()
{
    // Both structures start zeroed, so a text field the mode lacks stays empty in the condition.
    _stSearchCondition c{};
    _stSearchConditionEx x{};
    CopyToField(c.szName, sizeof c.szName, Text(IDC_NAME));
    CopyToField(c.szIDCard, sizeof c.szIDCard, Text(IDC_ID_NUMBER));
    c.stBeginTime = DayOf(Date(IDC_BEGIN), 0, 0, 0);
    // Runs to the last second of the end day, so that day counts in full.
    c.stEndTime = DayOf(Date(IDC_END), 23, 59, 59);
    CopyToField(c.szTelNum, sizeof c.szTelNum, Text(IDC_TELEPHONE));
    c.dwMinAge = std::atoi(Text(IDC_MIN_AGE).c_str());
    c.dwMaxAge = std::atoi(Text(IDC_MAX_AGE).c_str());
    const int gender = Pick(Combo(IDC_GENDER));  // All, Male, Female
    // The chooser's order differs from the condition's codes: position 0 (All) becomes 2, 1 (Male)
    // becomes 0 and 2 (Female) becomes 1.
    c.dwGender = gender == 1 ? 0 : gender == 2 ? 1 : 2;
    c.dwMjCardNo = records::ParseSearchCardNumber(Text(IDC_CARD), m_nRadix);
    if (Edit(IDC_ADDRESS)) CopyToField(c.szAddress, sizeof c.szAddress, Text(IDC_ADDRESS));
    if (Edit(IDC_VISITED)) CopyToField(x.szOwnerName, sizeof x.szOwnerName, Text(IDC_VISITED));
    // Position 0 is All and leaves the group empty; position 2 takes m_departments[1]. The upper
    // bound keeps the index inside the names received so far, which may be none.
    if (const int d = Pick(Combo(IDC_DEPARTMENT)); d >= 1 && d <= static_cast<int>(m_departments.size()))
        CopyToField(x.szGroupInfo, sizeof x.szGroupInfo, m_departments[d - 1]);
    if (IsRecordMode(m_nMode)) {
        x.dwVerfyType = records::DoorModeCode(Pick(Combo(IDC_DOOR_MODE)));
        // The position is read once and kept, so that it and the ID below come from the same pick.
        m_nTerminalPosition = Pick(Combo(IDC_DEVICE));
        x.dwDeviceID = Terminals().IdAt(m_nTerminalPosition);
    }
    // The members outlast the closing of the dialog, which lets Run read them once the modal loop
    // has ended.
    m_cond = c;
    m_condEx = x;
    return {};  // nothing to save: OK closes the dialog
}

bool CTopSearchDlg::Run(QWidget* owner, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx)
{
    CTopSearchDlg dialog(mode);
    // Qt's setParent without flags would clear the window flags and turn the dialog into an
    // embedded child, so its own flags are passed along.
    if (owner) dialog.setParent(owner, dialog.windowFlags());
    // Any answer but OK leaves the caller's two structures untouched.
    if (plat::DoModal(&dialog) != plat::IDOK) return false;
    cond = dialog.Condition();
    condEx = dialog.ConditionEx();
    return true;
}
