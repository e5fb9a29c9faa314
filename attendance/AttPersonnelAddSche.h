#pragma once
// CAttPersonnelAddSche: the pop-up of the personnel scheduling page in which the operator chooses
// persons (one, every person of a department, or everybody), one schedule and the dates of the
// assignment. It stores nothing: after OK the page has the controller assign the schedule to each
// chosen person. The persons are not read here: the choice names them (AttPersonSet).
// Departments and persons come from a copy of the department cache, schedules from a copy of the
// schedule manager's list, both taken when the pop-up opens.
//
// UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "attendance/kit/AttEditor.h"
#include "attendance/kit/PersonPicker.h"
#include "attendance/mng/AttPersonSet.h"
#include "attendance/mng/AttSchedulingMng.h"

// The choice of persons of the scheduling pop-ups: department and person combos ("All" in each),
// everybody department by department under "All", and their refusals.
att::PersonPickerSpec SchedulingPersonPicker(int departmentId, QPoint departmentAt, int personId, QPoint personAt);

class CAttPersonnelAddSche : public att::AttEditor {
public:
    enum { IDD = 711 };
    enum { IDC_DEPARTMENT = 1186, IDC_PERSON = 1112, IDC_SCHEDULE = 1096 };
    CAttPersonnelAddSche();

    // After OK: the chosen persons (every user of a list in department and cache order, or the one
    // person), a copy of the chosen schedule, and the dates "%04d-%02d-%02d".
    const AttPersonSet& ChosenPersons() const { return m_chosenPersons; }
    const _stAttNumRun& ChosenSchedule() const { return m_chosenSchedule; }
    std::string StartDate() const;
    std::string EndDate() const;

    att::PersonPicker* Picker() const { return m_picker; }
    const std::vector<_stAttNumRunEntry>& Schedules() const { return m_schedules; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;

private:
    att::PersonPicker* m_picker = nullptr;
    std::vector<_stAttNumRunEntry> m_schedules;
    AttPersonSet m_chosenPersons;
    _stAttNumRun m_chosenSchedule;
};
