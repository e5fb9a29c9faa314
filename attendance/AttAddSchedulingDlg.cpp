/*
 * Lays out the schedule pop-up and moves values between its members and its controls. A
 * constructor fills the members from defaults or from a stored schedule, InitEditor copies them
 * into the controls, CheckValues refuses empty texts, and Collect reads the controls back into the
 * members that the accessors return.
 */
#include "attendance/AttAddSchedulingDlg.h"

#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
constexpr int IDC_RANGE_LABEL = 1106;
// The position is the unit's number: 0 Day, 1 Week, 2 Month. The combo box entries and
// GetScheduleUnitName both read this array, so reordering it would change what the units of
// existing schedules mean.
const LangKey kUnits[] = {LANG_KEY("Day", "SCHEDULE PERIOD"), LANG_KEY("Week", "SCHEDULE PERIOD"), LANG_KEY("Month", "SCHEDULE PERIOD")};

// Add and edit share one layout; only the title depends on the flag.
att::AttEditorSpec EditorSpecOf(bool edit)
{
    ui::EditorSpec f = att::AttEditorLook({
        .width = 440,
        .height = 340,
        .title = edit ? LANG_KEY("Edit schedule", "SCHEDULE PERIOD") : LANG_KEY("Add schedule", "SCHEDULE PERIOD"),
        .fields = {
            {.id = IDC_RANGE_LABEL, .kind = ui::FieldKind::Label, .label = LANG_KEY("Start and end date", "SCHEDULE PERIOD"),
             .labelRect = {20, 87, 130, 30}},
            {.id = CAttAddSchedulingDlg::IDC_NAME, .label = LANG_KEY("Schedule name", "SCHEDULE PERIOD"),
             .labelRect = {20, 135, 130, 30}, .rect = {155, 132, 192, 29}, .maxChars = 64},
            {.id = CAttAddSchedulingDlg::IDC_CYCLE, .label = LANG_KEY("Period number", "SCHEDULE PERIOD"),
             .labelRect = {20, 183, 130, 30}, .rect = {155, 180, 192, 29}},
            {.id = CAttAddSchedulingDlg::IDC_UNIT, .kind = ui::FieldKind::Combo, .label = LANG_KEY("Period", "SCHEDULE PERIOD"),
             .labelRect = {20, 231, 130, 30}, .rect = {155, 228, 140, 29}, .items = {std::begin(kUnits), std::end(kUnits)},
             .prompt = LANG_KEY("Period", "SCHEDULE PERIOD"), .visibleRows = 3},
        },
    });
    f.ok = {265, 297};
    f.cancel = {85, 297};
    f.close = {400, 15};
    f.enterRunsOk = f.escCancels = true;
    return {.frame = f,
            .dates = att::DatePairSpec{att::DateFamily::EditorPair, {0.072, 125, 0.343}, {{155, 115}, {256, 115}}},
            .focusOkOnPress = true};
}
}  // namespace

std::string GetScheduleUnitName(int unit)
{
    // The range test guards the array index: 2 gives the text for Month, while 3 or -1 gives
    // "NULL".
    return unit >= 0 && unit <= 2 ? GetLangText(kUnits[unit]) : "NULL";
}

CAttAddSchedulingDlg::CAttAddSchedulingDlg()
    : AttEditor(EditorSpecOf(false)), m_edit(false), m_start(att::Today()), m_end(att::Today()), m_cycle(1), m_unit(1)
{
}

CAttAddSchedulingDlg::CAttAddSchedulingDlg(const _stAttNumRunEntry& s)
    : AttEditor(EditorSpecOf(true)), m_edit(true), m_name(s.run.NAME), m_start(att::StoredDate(s.run.STARTDATE)),
      m_end(att::StoredDate(s.run.ENDDATE)), m_cycle(s.run.CYLE), m_unit(s.run.UNITS)
{
}

void CAttAddSchedulingDlg::InitEditor()
{
    Dates()->SetDate(0, m_start);
    Dates()->SetDate(1, m_end);
    if (CColorStatic* range = FieldLabel(IDC_RANGE_LABEL)) range->setText(range->text() + ":");
    SetText(IDC_NAME, m_name);
    SetText(IDC_CYCLE, std::to_string(m_cycle));
    CComboboxEx* unit = Combo(IDC_UNIT);
    unit->SetCurSel(0);
    unit->SetCurSel(m_unit);  // a unit with no entry empties the face; Day stays the current entry
}

LangKey CAttAddSchedulingDlg::CheckValues()
{
    if (Text(IDC_NAME).empty()) return LANG_KEY("Schedule name cannot be empty", "SCHEDULE PERIOD");
    if (Text(IDC_CYCLE).empty()) return LANG_KEY("Period number cannot be empty", "SCHEDULE PERIOD");
    // An empty key means there is nothing to object to.
    return {};
}

ui::EditorFrame::SaveJob CAttAddSchedulingDlg::Collect()
{
    // Both ends are widened to whole days, so the same day in both boxes still gives a range from
    // 00:00:00 to 23:59:59.
    m_start = Dates()->DayStart(0);
    m_end = Dates()->DayEnd(1);
    m_name = Text(IDC_NAME);
    m_cycle = att::LeadingInt(Text(IDC_CYCLE));
    m_unit = Combo(IDC_UNIT)->GetCurSel();
    return {};  // the page stores the schedule
}
