#pragma once
// CAttAddSchedulingDlg: the pop-up in which one schedule is entered (add) or changed (edit): the first
// and last day it is valid (drawn date boxes with their calendars), its name, its period number and
// its unit (Day, Week or Month). It stores nothing: the schedule page reads the values after OK.
// OK (and Enter) asks for a name, then for a period number; an end before the start and any period
// number text are taken as they are (the number is the text's leading digits).
//
// UI thread only.
#include <string>

#include "attendance/db/AttDate.h"
#include "attendance/kit/AttEditor.h"

struct _stAttNumRunEntry;

class CAttAddSchedulingDlg : public att::AttEditor {
public:
    enum { IDD = 718 };
    enum { IDC_NAME = 9061, IDC_CYCLE = 9062, IDC_UNIT = 1157 };

    // Add: today in both boxes, no name, period number 1, unit Week.
    CAttAddSchedulingDlg();
    // Edit: the schedule's values (a stored date that does not read shows 0000-00-00 and must be
    // picked again before OK; a unit outside Day, Week and Month shows no unit).
    explicit CAttAddSchedulingDlg(const _stAttNumRunEntry& schedule);

    bool EditMode() const { return m_edit; }
    // After OK: the name, the first day at 00:00:00 and the last at 23:59:59, the period number and
    // the unit (0 Day, 1 Week, 2 Month: the chosen entry).
    const std::string& Name() const { return m_name; }
    AttTime Start() const { return m_start; }
    AttTime End() const { return m_end; }
    int Cycle() const { return m_cycle; }
    int Unit() const { return m_unit; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;
    SaveJob Collect() override;

private:
    bool m_edit;
    std::string m_name;
    AttTime m_start, m_end;
    int m_cycle, m_unit;
};

// The unit's name in the schedule list: "Day", "Week", "Month", else "NULL".
std::string GetScheduleUnitName(int unit);
