/*
 * Describes a pop-up as data, fills its controls when it opens, and on OK turns the selections
 * into values the caller reads back. AssignSpec gives the base class the captions, the schedule
 * combo and the date pair, while InitEditor adds the person picker and the schedule names.
 * CheckValues either returns the text of a refusal or leaves the chosen persons and schedule in
 * the members behind the getters, so these mean something only once it has accepted. The picker's
 * description is a free function because the temporary schedule pop-up uses it too.
 */
#include "attendance/AttPersonnelAddSche.h"

#include <algorithm>

#include "ui/widgets/ComboBoxEx.h"

namespace {
// Boxes share their left edge and size, so a row is named by its y alone: kField(72).topLeft() is
// (145, 72), level with the Department caption at y 72.
constexpr QRect kField(int y) { return {145, y, 140, 29}; }

att::AttEditorSpec AssignSpec()
{
    using ui::FieldKind;
    // The Label entries carry captions only; the controls beside them come from the picker made in
    // InitEditor and from the date pair below.
    return {.frame = att::AttEditorLook(
                {.width = 360,
                 .height = 330,
                 .title = LANG_KEY("Personnel schedule", "PERSONNEL SCHEDULE"),
                 .titleId = 1114,
                 .ok = {220, 285},
                 .cancel = {70, 285},
                 .close = {330, 15},
                 .fields = {{.id = 1107, .kind = FieldKind::Label, .label = LANG_KEY("Department", "PERSONNEL SCHEDULE"),
                             .labelRect = {10, 72, 130, 29}, .colon = true},
                            {.id = 1150, .kind = FieldKind::Label, .label = LANG_KEY("Personnel", "PERSONNEL SCHEDULE"),
                             .labelRect = {10, 122, 130, 29}, .colon = true},
                            {.id = CAttPersonnelAddSche::IDC_SCHEDULE, .kind = FieldKind::Combo,
                             .label = LANG_KEY("Schedule", "PERSONNEL SCHEDULE"), .labelRect = {10, 172, 130, 29},
                             .rect = kField(172), .prompt = LANG_KEY("Schedule", "PERSONNEL SCHEDULE")},
                            {.id = 1151, .kind = FieldKind::Label, .label = LANG_KEY("Start and end date", "PERSONNEL SCHEDULE"),
                             .labelRect = {60, 227, 80, 30}, .colon = true}}}),
            .dates = att::DatePairSpec{att::DateFamily::EditorPair, {0.072, 121, 0.75}, {{145, 250}, {246, 250}}}};
}
}  // namespace

att::PersonPickerSpec SchedulingPersonPicker(int departmentId, QPoint departmentAt, int personId, QPoint personAt)
{
    return {.form = att::PersonPickerSpec::Form::Combo,
            .allOrder = att::PersonPickerSpec::AllOrder::DepartmentMajor,
            .departmentComboId = departmentId,
            .departmentAt = departmentAt,
            .departmentFace = LANG_KEY("Dept", "PERSONNEL SCHEDULE"),
            .allText = LANG_KEY("All", "PERSONNEL SCHEDULE"),
            .personComboId = personId,
            .personAt = personAt,
            .personFace = LANG_KEY("Personnel", "PERSONNEL SCHEDULE"),
            .noDepartment = LANG_KEY("Please Choose a department first", "PERSONNEL SCHEDULE"),
            .noPerson = LANG_KEY("Please Choose people first", "PERSONNEL SCHEDULE")};
}

CAttPersonnelAddSche::CAttPersonnelAddSche() : AttEditor(AssignSpec()) {}

void CAttPersonnelAddSche::InitEditor()
{
    // The dates start at a wide range, so an operator who leaves them alone assigns the schedule
    // from 2018-01-01 to 2099-12-31.
    Dates()->SetDate(0, 2018, 1, 1);
    Dates()->SetDate(1, 2099, 12, 31);
    m_picker = new att::PersonPicker(this, SchedulingPersonPicker(IDC_DEPARTMENT, kField(72).topLeft(), IDC_PERSON, kField(122).topLeft()));
    CAttSchedulingMng::GetInstance()->GetSchedules(m_schedules);
    CComboboxEx* combo = Combo(IDC_SCHEDULE);
    // Names go in without sorting or skipping, because CheckValues uses the combo's index directly
    // as an index into m_schedules.
    for (const auto& s : m_schedules) combo->AddString(s.run.NAME.c_str());
    // The drop-down shows five rows at most: 3 schedules give 3 rows, 12 give 5.
    combo->SetVisibleRows(std::min<int>(5, static_cast<int>(m_schedules.size())));
    if (!m_schedules.empty()) combo->SetCurSel(0);
    else combo->SetFaceText("");
}

LangKey CAttPersonnelAddSche::CheckValues()
{
    if (LangKey refused = m_picker->Choose(m_chosenPersons); !refused.Empty()) return refused;
    const int sch = Combo(IDC_SCHEDULE)->GetCurSel();
    // With no schedules loaded every index fails this test, so OK is refused.
    if (sch < 0 || sch >= static_cast<int>(m_schedules.size())) return LANG_KEY("Please Choose a schedule first", "PERSONNEL SCHEDULE");
    m_chosenSchedule = m_schedules[sch].run;
    return {};
}

std::string CAttPersonnelAddSche::StartDate() const
{
    // Read from the date box at the time of the call, unlike the persons and the schedule, which
    // CheckValues stored.
    return Dates()->DateText(0);
}

std::string CAttPersonnelAddSche::EndDate() const
{
    return Dates()->DateText(1);
}
