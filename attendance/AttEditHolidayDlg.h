#pragma once
// CAttEditHolidayDlg: the pop-up in which one holiday is entered (add) or changed (modify): its first
// and last day (drawn date boxes with their calendars), its name and the time period it credits,
// chosen among the time-period manager's periods. It stores nothing: the holiday page reads the
// values after OK. OK (and Enter) first asks for a time period, then for a name; an end before the
// start and overlapping holidays are taken as they are.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttEditor.h"

class CAttEditHolidayDlg : public att::AttEditor {
public:
    enum { IDD = 717 };
    enum { IDC_NAME = 9061, IDC_PERIOD = 1109 };

    // Add: today in both boxes, no name, the first time period.
    CAttEditHolidayDlg();
    // Modify: the holiday's values (its dates as calendar times; a value that is no date shows
    // 0000-00-00 and must be picked again before OK).
    CAttEditHolidayDlg(const std::string& name, const std::string& periodUid, AttTime start, AttTime end);

    int Mode() const { return m_mode; }  // 0 add, 1 modify
    // After OK: the name, the first day at 00:00:00 and the last at 23:59:59, the chosen period.
    const std::string& Name() const { return m_name; }
    AttTime Start() const { return m_start; }
    AttTime End() const { return m_end; }
    const std::string& PeriodUid() const { return m_periodUid; }
    const std::vector<_stAttSchClass>& Periods() const { return m_periods; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;
    SaveJob Collect() override;

private:
    int m_mode;
    std::string m_name, m_periodUid;
    AttTime m_start, m_end;
    std::vector<_stAttSchClass> m_periods;  // the choice's items, in this order
};
