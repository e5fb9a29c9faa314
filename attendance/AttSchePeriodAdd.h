#pragma once
// CAttSchePeriodAdd: the pop-up in which one time period and the days of a schedule that shall have it
// are chosen. The days are those the computation gives a schedule of the unit (ScheduleDayCount):
// Monday to Sunday (day numbers 1 to 7) for a weekly schedule, the days 1 to 31 of the month for a
// monthly one, none for a daily one. It stores nothing: the schedule page adds one day row per chosen
// day after OK. OK (and Enter) asks for a period, then for at least one day. The chosen period stays
// marked while days are ticked.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttEditor.h"

class QListWidget;

class CAttSchePeriodAdd : public att::AttEditor {
public:
    enum { IDD = 710 };
    enum { IDC_PERIODS = 1103, IDC_DAYS = 1105 };

    CAttSchePeriodAdd(int unit, const std::vector<_stAttSchClass>& periods);

    QListWidget* PeriodList() const { return m_periodList; }
    QListWidget* DayList() const { return m_dayList; }
    // After OK: the chosen period, and the ticked days' numbers in list order.
    const _stAttSchClass& ChosenPeriod() const { return m_chosen; }
    const std::vector<int>& Days() const { return m_days; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;

private:
    int m_unit;
    std::vector<_stAttSchClass> m_periods;
    _stAttSchClass m_chosen;
    std::vector<int> m_days;
    QListWidget* m_periodList = nullptr;
    QListWidget* m_dayList = nullptr;
};

// The name of day number `day` (1 ..) of a schedule of that unit: the weekday for a weekly schedule,
// the number itself for a monthly one.
std::string ScheduleDayName(int unit, int day);
