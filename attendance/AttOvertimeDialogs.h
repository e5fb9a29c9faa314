#pragma once
// The overtime pop-ups: the editor of one overtime (CAttAddOvertimeDlg, add or modify) and the batch
// overtime dialog (CAttBatchAddOvertimeDlg: one overtime for the persons checked in its list). Each
// takes the start and end date and time, a reason and break periods switched on by check boxes
// (three in the editor, two in the batch dialog, whose third break stays off at 00:00:00-23:00:00).
// Breaks are times of day. Nothing is checked but the times that did not read (modify) and, in the
// batch dialog, an empty choice of persons: an end before the start and breaks outside the overtime
// are accepted as entered. Neither writes anything: the caller stores the overtime.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttRecordEditor.h"

namespace att {

// What the two overtime pop-ups share: the results.
class OvertimeDialog : public AttRecordEditor {
public:
    // Results after OK.
    AttTime Start() const { return Moment(0, 0); }
    AttTime End() const { return Moment(1, 1); }
    const std::string& Reason() const { return Values().reason; }
    // Break i (0..2): used, and its start and end times of day.
    bool BreakOn(int i) const { return BreakUsed(i); }
    TimeOfDay BreakStart(int i) const { return Values().times.at(2 + 2 * i); }
    TimeOfDay BreakEnd(int i) const { return Values().times.at(3 + 2 * i); }
    // The overtime of person userUid as the results give it (no UID yet): WORKMINS 0, breaks 1 to 3
    // from the pop-up (their times whether used or not), breaks 4 and 5 unused, 00:00:00-23:00:00;
    // the reason cut to 131 characters.
    _stAttUserOvertime Overtime(const std::string& userUid) const { return OvertimeOf(Values(), userUid); }
    // After OK: the stored overtime the editor opened on (as it was read) with the fields the operator
    // changed (TakeIfEdited): breaks 4 and 5 and WORKMINS stay as they were read.
    _stAttUserOvertime Edited(const _stAttUserOvertime& shown) const;

protected:
    using AttRecordEditor::AttRecordEditor;

private:
    static _stAttUserOvertime OvertimeOf(const AttRecordValues& values, const std::string& userUid);
};

}  // namespace att

class CAttAddOvertimeDlg : public att::OvertimeDialog {
public:
    enum { IDD = 742 };
    // Add: the persons and the default dates; starts 00:00:00, ends 23:00:00, no break.
    CAttAddOvertimeDlg(const std::vector<_stAttUser>& persons, int startYear, int startMonth, int startDay, int endYear,
                       int endMonth, int endDay);
    // Modify: the record's dates, times, first three breaks and reason; its person from the cache.
    explicit CAttAddOvertimeDlg(_stAttUserOvertime record);
    bool IsModify() const { return modify_; }

private:
    bool modify_ = false;
};

class CAttBatchAddOvertimeDlg : public att::OvertimeDialog {
public:
    enum { IDD = 743 };
    CAttBatchAddOvertimeDlg(int startYear, int startMonth, int startDay, int endYear, int endMonth, int endDay);
};
