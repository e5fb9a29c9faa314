/*
 * Lets the operator pick one time period from a list and tick the days it shall apply to.
 * InitEditor fills both lists from the unit and the periods given to the constructor; CheckValues
 * turns the marks into m_chosen and m_days, or answers with the text of what is missing. The
 * caller reads these two results after OK. Row numbers link the lists to the data, so the order of
 * rows must stay that of m_periods and of the day numbers.
 */
#include "attendance/AttSchePeriodAdd.h"

#include <QListWidget>

#include "attendance/db/AttCompute.h"
#include "attendance/kit/AttShell.h"
#include "ui/widgets/AnsiText.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
const LangKey kWeekdays[] = {LANG_KEY("MONDAY", "SCHEDULE PERIOD"),    LANG_KEY("TUESDAY", "SCHEDULE PERIOD"),
                             LANG_KEY("WEDNESDAY", "SCHEDULE PERIOD"), LANG_KEY("THURSDAY", "SCHEDULE PERIOD"),
                             LANG_KEY("FRIDAY", "SCHEDULE PERIOD"),    LANG_KEY("SATURDAY", "SCHEDULE PERIOD"),
                             LANG_KEY("SUNDAY", "SCHEDULE PERIOD")};

att::AttEditorSpec EditorSpec()
{
    auto label = [](int id, LangKey key, QRect at) { return ui::EditorField{.id = id, .kind = ui::FieldKind::Label, .label = key, .labelRect = at}; };
    ui::EditorSpec f = att::AttEditorLook({
        .width = 620,
        .height = 460,
        .title = LANG_KEY("Add schedule period", "SCHEDULE PERIOD"),
        .fields = {label(1106, LANG_KEY("Choose the time period of the schedule", "SCHEDULE PERIOD"), {33, 60, 250, 30}),
                   label(1107, LANG_KEY("Choose the date add to this period", "SCHEDULE PERIOD"), {323, 60, 270, 30})},
    });
    f.labelAlign = Qt::AlignLeft | Qt::AlignVCenter;
    f.ok = {350, 405};
    f.cancel = {150, 405};
    f.close = {570, 15};
    f.enterRunsOk = f.escCancels = true;
    return {.frame = f};
}

// A list view in the pop-up's colours whose chosen row stays marked while another control has the focus.
QListWidget* MakeList(att::AttEditor* owner, int id, QRect at)
{
    // The list is a child of the pop-up, which deletes it.
    auto* list = new QListWidget(owner);
    owner->Bind(id, list);
    list->setGeometry(at);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setStyleSheet("QListWidget { background: rgb(5,62,92); color: white; border: 1px solid rgb(50,147,203); }"
                        "QListWidget::item { height: 24px; }"
                        "QListWidget::item:selected, QListWidget::item:selected:!active { background: rgb(6,214,162); color: black; }"
                        "QListWidget::indicator { width: 12px; height: 12px; border: 1px solid rgb(50,147,203); background: rgb(4,34,58); }"
                        "QListWidget::indicator:checked { background: rgb(6,214,162); }");
    widgets::AttachSkinScrollBars(list, plat::Bitmap(723));
    return list;
}
}  // namespace

// Day 1 of a week is kWeekdays[0], Monday. A number outside 1 to 7 is not looked up but given as
// digits, as is any day of another unit.
std::string ScheduleDayName(int unit, int day)
{
    if (unit == kAttUnitWeek && day >= 1 && day <= 7) return GetLangText(kWeekdays[day - 1]);
    return std::to_string(day);
}

// The periods are copied, so a row number stays a valid index while the pop-up is open, even if
// the caller's vector changes.
CAttSchePeriodAdd::CAttSchePeriodAdd(int unit, const std::vector<_stAttSchClass>& periods)
    : AttEditor(EditorSpec()), m_unit(unit), m_periods(periods)
{
}

void CAttSchePeriodAdd::InitEditor()
{
    m_periodList = MakeList(this, IDC_PERIODS, {33, 90, 250, 300});
    for (const _stAttSchClass& p : m_periods)
        m_periodList->addItem(AnsiToQString(p.SCHNAME + " (" + p.STARTTIME + "-" + p.ENDTIME + ")"));
    m_dayList = MakeList(this, IDC_DAYS, {323, 90, 250, 300});
    // Days are chosen by their ticks, so the single selection set by MakeList is switched off
    // again.
    m_dayList->setSelectionMode(QAbstractItemView::NoSelection);
    for (int day = 1; day <= ScheduleDayCount(m_unit); ++day) {
        auto* item = new QListWidgetItem(AnsiToQString(ScheduleDayName(m_unit, day)), m_dayList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Qt draws no check box for an item until a check state has been set.
        item->setCheckState(Qt::Unchecked);
    }
}

LangKey CAttSchePeriodAdd::CheckValues()
{
    const int row = m_periodList->currentRow();
    // In Qt the current row can be one that is not selected, so the selection is tested as well.
    if (row < 0 || row >= static_cast<int>(m_periods.size()) || !m_periodList->item(row)->isSelected())
        return LANG_KEY("Please choose a schedule period", "SCHEDULE PERIOD");
    m_chosen = m_periods[row];
    // Starts afresh at each check, so days of an earlier one do not add up. Ticks in rows 0 and 2
    // give the days 1 and 3.
    m_days.clear();
    for (int i = 0; i < m_dayList->count(); ++i)
        if (m_dayList->item(i)->checkState() == Qt::Checked) m_days.push_back(i + 1);
    if (m_days.empty()) return LANG_KEY("Please choose a date", "SCHEDULE PERIOD");
    return {};
}
