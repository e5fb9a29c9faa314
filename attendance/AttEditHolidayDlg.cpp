/*
 * Shows one holiday in a pop-up and carries its values back into the members the getters return.
 * The constructors only keep starting values; InitEditor puts them into the controls and reads the
 * periods, CheckValues can refuse OK, and Collect reads the controls back. The combo is filled
 * from m_periods in order, so an item's index is also the index of its period, and the two must
 * not be reordered apart.
 */
#include "attendance/AttEditHolidayDlg.h"

#include <algorithm>

#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
constexpr int IDC_RANGE_LABEL = 1106;

att::AttEditorSpec EditorSpecOf(bool add)
{
    ui::EditorSpec f = att::AttEditorLook({
        .width = 440,
        .height = 310,
        .title = add ? LANG_KEY("Add holiday", "HOLIDAY") : LANG_KEY("Edit Holiday", "HOLIDAY"),
        .fields = {
            {.id = IDC_RANGE_LABEL, .kind = ui::FieldKind::Label, .label = LANG_KEY("Start and end time", "HOLIDAY"),
             .labelRect = {20, 84, 130, 30}},
            {.id = CAttEditHolidayDlg::IDC_NAME, .label = LANG_KEY("Holiday name", "HOLIDAY"), .labelRect = {20, 152, 130, 30},
             .rect = {155, 150, 193, 29}, .maxChars = 64},
            {.id = CAttEditHolidayDlg::IDC_PERIOD, .kind = ui::FieldKind::Combo, .label = LANG_KEY("Association time period", "HOLIDAY"),
             .labelRect = {20, 210, 130, 30}, .rect = {155, 210, 140, 29}, .prompt = LANG_KEY("Time period", "HOLIDAY"),
             .visibleRows = 5},
        },
    });
    f.ok = {270, 262};
    f.cancel = {100, 262};
    f.close = {408, 15};
    f.enterRunsOk = f.escCancels = true;
    return {.frame = f,
            .dates = att::DatePairSpec{att::DateFamily::EditorPair, {0.072, 125, 0.38}, {{155, 115}, {256, 115}}},
            .focusOkOnPress = true};
}
}  // namespace

CAttEditHolidayDlg::CAttEditHolidayDlg() : AttEditor(EditorSpecOf(true)), m_mode(0), m_start(att::Today()), m_end(att::Today()) {}

CAttEditHolidayDlg::CAttEditHolidayDlg(const std::string& name, const std::string& periodUid, AttTime start, AttTime end)
    : AttEditor(EditorSpecOf(false)), m_mode(1), m_name(name), m_periodUid(periodUid), m_start(start), m_end(end)
{
}

void CAttEditHolidayDlg::InitEditor()
{
    Dates()->SetDate(0, m_start);
    Dates()->SetDate(1, m_end);
    if (CColorStatic* range = FieldLabel(IDC_RANGE_LABEL)) range->setText(range->text() + ":");
    SetText(IDC_NAME, m_name);

    CAttSchePeriodMng::GetInstance()->GetSchClasses(m_periods);
    CComboboxEx* combo = Combo(IDC_PERIOD);
    // The drop-down shows 1 to 5 rows: an empty list still gives 1, three periods give 3 and
    // twelve give 5.
    combo->SetVisibleRows(std::clamp(static_cast<int>(m_periods.size()), 1, 5));
    for (const _stAttSchClass& p : m_periods) combo->AddString(p.SCHNAME.c_str());
    if (m_mode == 1) {
        // The holiday's own period; a period that is gone leaves the choice empty.
        auto it = std::find_if(m_periods.begin(), m_periods.end(), [this](const _stAttSchClass& p) { return p.UID == m_periodUid; });
        combo->SetCurSel(it == m_periods.end() ? -1 : static_cast<int>(it - m_periods.begin()));
    } else if (!m_periods.empty()) {
        combo->SetCurSel(0);
    } else {
        // CheckValues judges by the face text, so it is emptied here: text left on it would pass
        // as a chosen period.
        combo->SetFaceText("");
    }
}

LangKey CAttEditHolidayDlg::CheckValues()
{
    CComboboxEx* combo = Combo(IDC_PERIOD);
    if (combo->FaceText().isEmpty()) return LANG_KEY("Please set time period information first", "HOLIDAY");
    if (Text(IDC_NAME).empty()) return LANG_KEY("Holiday name cannot be empty", "HOLIDAY");
    return {};
}

ui::EditorFrame::SaveJob CAttEditHolidayDlg::Collect()
{
    // The same day in both boxes still gives a full day, 00:00:00 to 23:59:59.
    m_start = Dates()->DayStart(0);
    m_end = Dates()->DayEnd(1);
    m_name = Text(IDC_NAME);
    const int chosen = Combo(IDC_PERIOD)->GetCurSel();
    // An index outside the list leaves m_periodUid as the constructor set it: the holiday's own
    // period when modifying, empty when adding.
    if (chosen >= 0 && chosen < static_cast<int>(m_periods.size())) m_periodUid = m_periods[chosen].UID;
    return {};  // the page stores the holiday
}
