/*
 * Lets the operator pick persons and dates and hands them to the scheduling controller as one
 * change, whose kind depends on the mode given at construction. InitEditor builds the picker, the
 * period combo and a checkable list of the range's dates. On OK, CheckValues stores the choice in
 * members, and Collect then sends those members to the controller and keeps the job number.
 * Collect reads no control itself, so it depends on CheckValues having accepted first.
 */
#include "attendance/AttPersonnelAddTempSche.h"

#include <algorithm>

#include "attendance/AttPersonnelAddSche.h"
#include "attendance/mng/AttCalendar.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using Dlg = CAttPersonnelAddTempSche;

LangKey TitleOf(int mode)
{
    switch (mode) {
    case Dlg::kCancel: return LANG_KEY("Cancel temporary scheduling", "PERSONNEL SCHEDULE");
    case Dlg::kDelete: return LANG_KEY("Delete scheduling", "PERSONNEL SCHEDULE");
    // Any value other than kCancel and kDelete gets the title for adding.
    default: return LANG_KEY("Add temporary scheduling", "PERSONNEL SCHEDULE");
    }
}

att::AttEditorSpec TempSpec(int mode)
{
    using ui::FieldKind;
    ui::EditorSpec frame = att::AttEditorLook(
        {.width = 460,
         .height = 430,
         .title = TitleOf(mode),
         .ok = {280, 385},
         .cancel = {95, 385},
         .close = {430, 15},
         .fields = {{.id = 1169, .kind = FieldKind::Label, .label = LANG_KEY("Department", "PERSONNEL SCHEDULE"),
                     .labelRect = {0, 105, 95, 29}, .colon = true},
                    {.id = 1168, .kind = FieldKind::Label, .label = LANG_KEY("Personnel", "PERSONNEL SCHEDULE"),
                     .labelRect = {0, 205, 95, 29}, .colon = true},
                    {.id = Dlg::IDC_PERIOD, .kind = FieldKind::Combo, .label = LANG_KEY("Schedule", "PERSONNEL SCHEDULE"),
                     .labelRect = {0, 305, 95, 29}, .rect = {100, 305, 140, 29},
                     .prompt = LANG_KEY("Schedule period", "PERSONNEL SCHEDULE")},
                    {.id = 1167, .kind = FieldKind::Label, .label = LANG_KEY("Date: Choose All / All Not", "PERSONNEL SCHEDULE"),
                     .labelRect = {220, 70, 200, 29}}}});
    // The buttons get this pop-up's own ids in place of those AttEditorLook set, so the frame has
    // to be changed before it is returned to the base class.
    frame.okId = Dlg::IDC_OK;
    frame.cancelId = Dlg::IDC_CANCEL;
    return {.frame = frame};
}
}  // namespace

// The base class is built before m_nMode is set, so the spec is made from the parameter and not
// from the member.
CAttPersonnelAddTempSche::CAttPersonnelAddTempSche(int mode, AttTime first, AttTime last)
    : AttEditor(TempSpec(mode)), m_nMode(mode), m_first(first), m_last(last)
{
}

void CAttPersonnelAddTempSche::InitEditor()
{
    m_picker = new att::PersonPicker(this, SchedulingPersonPicker(IDC_DEPARTMENT, {100, 105}, IDC_PERSON, {100, 205}));

    CAttSchePeriodMng::GetInstance()->GetSchClasses(m_periods);
    CComboboxEx* periods = Combo(IDC_PERIOD);
    for (const auto& p : m_periods) periods->AddString(p.SCHNAME.c_str());
    periods->SetVisibleRows(std::min<int>(5, static_cast<int>(m_periods.size())));
    if (!m_periods.empty()) periods->SetCurSel(0);
    // The period matters only when adding; in the other modes the combo is hidden and CheckValues
    // stores an empty period UID.
    ShowField(IDC_PERIOD, m_nMode == kAdd);

    // One row per date of the range (none for a range the controller would refuse).
    // Wide enough for a date and the longest weekday name.
    m_dates = new att::CheckList(this, IDC_DATES, {245, 105, 205, 230}, IDC_ALL_DATES, {430, 75});
    std::vector<QString> rows;
    AttTime first = 0, last = 0;
    // Going through the date texts drops any time of day, and a refused range leaves the list
    // without rows. Both ends are included: 2024-03-01 to 2024-03-03 gives three rows.
    if (ParseAttRange(FormatAttDate(m_first).c_str(), FormatAttDate(m_last).c_str(), first, last))
        for (AttTime day = first; day <= last; day += 86400) {
            // Row r of the list and m_dateTexts[r] must stay the same date, since CheckValues
            // looks the checked rows up here. The weekday is added only to the text shown; the
            // controller gets the bare date.
            m_dateTexts.push_back(FormatAttDate(day));
            rows.push_back(AnsiToQString(m_dateTexts.back() + " " + GetWeekdayName(SplitAttTime(day).weekday)));
        }
    m_dates->SetItems(rows);
}

LangKey CAttPersonnelAddTempSche::CheckValues()
{
    if (LangKey refused = m_picker->Choose(m_chosenPersons); !refused.Empty()) return refused;
    const int period = Combo(IDC_PERIOD)->GetCurSel();
    if (period < 0 || (m_nMode == kAdd && period >= static_cast<int>(m_periods.size())))
        return LANG_KEY("Please choose the schedule period first", "PERSONNEL SCHEDULE");
    m_periodUid = m_nMode == kAdd ? m_periods[period].UID : std::string();
    // Emptied first so that a repeated check can't add the same dates twice.
    m_chosenDates.clear();
    for (int row : m_dates->Checked()) m_chosenDates.push_back(m_dateTexts[row]);
    return {};
}

ui::EditorFrame::SaveJob CAttPersonnelAddTempSche::Collect()
{
    // Reset before the early return, so Job() gives 0 when no date is checked and the caller has
    // no job to follow.
    m_job = 0;
    if (m_chosenDates.empty()) return {};
    // Every chosen date of every chosen person: the job reads the persons and makes the rows as it
    // writes them.
    const CVXAttendanceDB::TempDayChange change = m_nMode == kAdd      ? CVXAttendanceDB::kTempAddPeriod
                                                  : m_nMode == kCancel ? CVXAttendanceDB::kTempRemoveDay
                                                                       : CVXAttendanceDB::kTempNoPeriods;
    // One request covers the whole choice: 3 persons and 4 dates are 12 person-days in a single
    // job. The period UID is empty unless the mode is kAdd.
    m_job = CAttPersonSchedulingControl::GetInstance()->RequestTempScheduleChange(m_chosenPersons, m_chosenDates,
                                                                                  m_periodUid, change);
    return {};  // the controller's job writes; OK ends the pop-up now
}
