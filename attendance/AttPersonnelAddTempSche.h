#pragma once
// CAttPersonnelAddTempSche: the pop-up that changes temporary schedules, the per-day exceptions to a
// person's schedule, for chosen persons (department and person combos, either may be "All") on the
// dates checked in a list of the page's range. Its mode says what OK does for every chosen person
// and date:
//  - kAdd (0): a temporary row with the chosen time period;
//  - kCancel (1): the person's temporary rows of the date go, so the regular schedule applies again;
//  - kDelete (2): the date becomes a day without periods (one row without a period).
// OK hands the chosen persons (named, not read: AttPersonSet) and dates to the personnel scheduling
// controller as one change, which writes every (person, date) row, person by person and dates in
// list order inside, a group of whole persons at a time; the page learns its progress and outcome
// from the controller. With no checked date OK closes and nothing is written (Job() is then 0).
//
// UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/kit/AttEditor.h"
#include "attendance/kit/CheckList.h"
#include "attendance/kit/PersonPicker.h"
#include "attendance/mng/AttPersonSet.h"

class CAttPersonnelAddTempSche : public att::AttEditor {
public:
    enum { IDD = 719 };
    enum Mode { kAdd = 0, kCancel = 1, kDelete = 2 };
    enum { IDC_OK = 1162, IDC_CANCEL = 1163, IDC_DEPARTMENT = 1123, IDC_PERSON = 1135, IDC_PERIOD = 1136,
           IDC_DATES = 1105, IDC_ALL_DATES = 20009 };
    // The range's first and last date (calendar times of their midnights).
    CAttPersonnelAddTempSche(int mode, AttTime first, AttTime last);

    int Mode() const { return m_nMode; }
    // The dates of the list, "%04d-%02d-%02d", in row order.
    const std::vector<std::string>& DateTexts() const { return m_dateTexts; }
    att::PersonPicker* Picker() const { return m_picker; }
    att::CheckList* DateList() const { return m_dates; }
    // After OK: the controller's job that writes the rows (0: nothing to write).
    uint64_t Job() const { return m_job; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;
    SaveJob Collect() override;

private:
    int m_nMode;
    AttTime m_first, m_last;
    std::vector<std::string> m_dateTexts;
    std::vector<_stAttSchClass> m_periods;
    att::PersonPicker* m_picker = nullptr;
    att::CheckList* m_dates = nullptr;
    AttPersonSet m_chosenPersons;
    std::vector<std::string> m_chosenDates;
    std::string m_periodUid;
    uint64_t m_job = 0;
};
