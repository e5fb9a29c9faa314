#pragma once
// CAttDepartmentSche: the pop-up in which the operator chooses a department's default schedule, the
// one every person later added to the department receives. It shows the current default of the
// department as the page read it (stored now) and hands the choice back; the personnel scheduling page
// writes it as it was read (ui::EditStored). While schedules exist, OK needs one the operator sees
// chosen: a department whose default names no schedule opens with nothing chosen, and OK then asks for
// a choice instead of setting a default unasked. A choice the operator did not change writes nothing:
// with no schedule at all there is none to choose, and OK leaves the default as it is stored.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/AttEditor.h"
#include "attendance/mng/AttSchedulingMng.h"

class CAttDepartmentSche : public att::AttEditor {
public:
    enum { IDD = 712 };
    enum { IDC_TITLE = 1104, IDC_CURRENT = 1127, IDC_SCHEDULE = 1128 };
    explicit CAttDepartmentSche(const _stAttDepartmentEntry& department);

    // The NAME of the department's current default schedule ("" when none has its UID).
    const std::string& CurrentDefaultName() const { return m_currentName; }
    // After OK: the UID of the chosen schedule ("" when there is none to choose).
    const std::string& ChosenScheduleUid() const { return m_chosenUid; }
    // After OK: the default schedule the department gets, the one it had when the operator left the
    // choice as it opened.
    std::string EditedScheduleUid(const std::string& stored) const { return m_choice == m_opened ? stored : m_chosenUid; }

protected:
    void InitEditor() override;
    LangKey CheckValues() override;
    void SetValues(const ui::FieldValues& values) override;

private:
    _stAttDepartment m_department;
    std::string m_currentName;
    std::string m_chosenUid;
    std::vector<_stAttNumRunEntry> m_schedules;
    int m_choice = -1;  // the schedule the combo shows chosen
    int m_opened = -1;  // and the one it showed when the pop-up opened
};
