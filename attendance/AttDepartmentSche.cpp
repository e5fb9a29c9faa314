/*
 * Lets the operator choose the schedule a department gives new employees by default. The
 * constructor looks up the name of the present default, InitEditor fills the labels and the combo
 * box, and m_choice then follows the selection. CheckValues turns that choice into m_chosenUid.
 * One index serves both m_schedules and the combo box, so the two must keep the same order.
 */
#include "attendance/AttDepartmentSche.h"

#include <algorithm>

#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
att::AttEditorSpec DefaultSpec()
{
    using ui::FieldKind;
    return {.frame = att::AttEditorLook(
                {.width = 400,
                 .height = 310,
                 .title = LANG_KEY("Department schedule", "PERSONNEL SCHEDULE"),
                 .titleId = CAttDepartmentSche::IDC_TITLE,
                 .ok = {240, 255},
                 .cancel = {80, 255},
                 .close = {360, 15},
                 .fields = {{.id = CAttDepartmentSche::IDC_CURRENT, .kind = FieldKind::Label,
                             .label = LANG_KEY("Schedule used current by default", "PERSONNEL SCHEDULE"),
                             .labelRect = {15, 70, 350, 30}},
                            {.id = 1041, .kind = FieldKind::Label,
                             .label = LANG_KEY("Please select the schedule that the department uses by default when it enters new employees",
                                               "PERSONNEL SCHEDULE"),
                             .labelRect = {15, 130, 350, 30},
                             .colon = true},
                            {.id = CAttDepartmentSche::IDC_SCHEDULE, .kind = FieldKind::Combo, .rect = {18, 160, 140, 29},
                             .prompt = LANG_KEY("Schedule", "PERSONNEL SCHEDULE")}}})};
}
}  // namespace

CAttDepartmentSche::CAttDepartmentSche(const _stAttDepartmentEntry& department)
    : AttEditor(DefaultSpec()), m_department(department.dept)
{
    _stAttNumRunEntry current;
    // When no schedule has the department's stored id, the name stays empty and the label shows
    // nothing after its colon.
    if (CAttSchedulingMng::GetInstance()->FindSchedule(m_department.DefaultSchUID.c_str(), current)) m_currentName = current.run.NAME;
}

void CAttDepartmentSche::InitEditor()
{
    Ctrl<CColorStatic>(IDC_TITLE)
        ->setText(AnsiToQString(GetLangText(LANG_KEY("Department schedule", "PERSONNEL SCHEDULE")) + "(" + m_department.DEPTNAME + ")"));
    CColorStatic* current = FieldLabel(IDC_CURRENT);
    current->setText(AnsiToQString(GetLangText(LANG_KEY("Schedule used current by default", "PERSONNEL SCHEDULE")) + ":  " + m_currentName));
    for (CColorStatic* label : {current, FieldLabel(1041)}) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    current->SetShrinkToFit(12);  // a long schedule name

    CAttSchedulingMng::GetInstance()->GetSchedules(m_schedules);
    CComboboxEx* combo = Combo(IDC_SCHEDULE);
    for (const auto& s : m_schedules) combo->AddString(s.run.NAME.c_str());
    // The drop-down is as tall as the list, up to three rows: 2 schedules show 2 rows, 10 show 3.
    combo->SetVisibleRows(std::min<int>(3, static_cast<int>(m_schedules.size())));
    const auto at = std::find_if(m_schedules.begin(), m_schedules.end(),
                                 [this](const _stAttNumRunEntry& s) { return s.run.UID == m_department.DefaultSchUID; });
    // -1 stands for no choice. An empty default id counts as none, even if a schedule's own id
    // were empty too; a default found third in the list gives 2.
    m_choice = at == m_schedules.end() || m_department.DefaultSchUID.empty() ? -1 : static_cast<int>(at - m_schedules.begin());
    if (m_choice >= 0) combo->SetCurSel(m_choice);
    else combo->SetFaceText("");
    // Keeps the choice the dialog opened with, as m_choice changes with every pick.
    m_opened = m_choice;
    // With the dialog as context object, Qt drops the connection when the dialog is destroyed.
    QObject::connect(combo, &CComboboxEx::Selected, this, [this](int index) { m_choice = index; });
}

void CAttDepartmentSche::SetValues(const ui::FieldValues&)
{
    m_choice = Combo(IDC_SCHEDULE)->GetCurSel();  // the operator's choice, put back
}

LangKey CAttDepartmentSche::CheckValues()
{
    if (m_schedules.empty()) {
        m_chosenUid.clear();  // no schedule to choose: OK clears the department's default
        return {};
    }
    // The bounds protect the index below. With schedules to choose from, OK without a choice is
    // refused, so it cannot clear the default by accident.
    if (m_choice < 0 || m_choice >= static_cast<int>(m_schedules.size())) return LANG_KEY("Please Choose a schedule first", "PERSONNEL SCHEDULE");
    m_chosenUid = m_schedules[m_choice].run.UID;
    return {};
}
