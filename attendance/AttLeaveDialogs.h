#pragma once
// The leave pop-ups: the editor of one leave (CAttAddLeave, add or modify) and the batch leave dialog
// (CAttBatchAddLeaveDlg: one leave for the persons checked in its list). Both offer the leave classes
// of CAttAskForLeaveMng as "%s(%s)" of the class name and "Paid" or "Unpaid"; a class with one of the
// shipped names shows that name's text in the chosen language, any other its stored name. Neither
// writes anything: the caller stores the leave (Leave) after OK. OK refuses an empty class list
// ("Please choose a leave type") and a time that did not read; an end before the start, equal times
// and an empty reason are accepted as entered.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttRecordEditor.h"

namespace att {

// The leave class's name in the operator's language (a shipped class's text, any other its stored
// name), and its text in the class combos: the name with "(Paid)" or "(Unpaid)".
std::string LeaveClassName(const _stAttLeaveClass& c);
std::string LeaveClassText(const _stAttLeaveClass& c);

// What the two leave pop-ups share: the classes and the results.
class LeaveDialog : public AttRecordEditor {
public:
    // Results after OK (local times).
    AttTime Start() const { return Moment(0, 0); }
    AttTime End() const { return Moment(1, 1); }
    _stAttLeaveClass LeaveClass() const;
    const std::string& Reason() const { return Values().reason; }
    // The leave of person userUid as the results give it (no UID yet; the reason cut to 128 characters).
    _stAttUserSpeday Leave(const std::string& userUid) const { return LeaveOf(Values(), userUid); }
    // After OK: the stored leave the editor opened on (as it was read) with the fields the operator
    // changed (TakeIfEdited).
    _stAttUserSpeday Edited(const _stAttUserSpeday& shown) const;

protected:
    // The classes' texts become the kinds; the class with UID lateUid is current (else the first).
    LeaveDialog(const AttRecordEditorSpec& spec, AttRecordValues values, std::vector<_stAttLeaveClass> classes,
                const std::string& lateUid = {});

private:
    _stAttUserSpeday LeaveOf(const AttRecordValues& values, const std::string& userUid) const;

    std::vector<_stAttLeaveClass> classes_;
};

}  // namespace att

class CAttAddLeave : public att::LeaveDialog {
public:
    enum { IDD = 716 };
    // Add: the persons and the default dates; times 00:00:00 and 23:00:00, the first class.
    CAttAddLeave(const std::vector<_stAttUser>& persons, int startYear, int startMonth, int startDay, int endYear,
                 int endMonth, int endDay);
    // Modify: the record's dates, times, class and reason.
    CAttAddLeave(const std::vector<_stAttUser>& persons, _stAttUserSpeday record);
    bool IsModify() const { return modify_; }

private:
    bool modify_ = false;
};

class CAttBatchAddLeaveDlg : public att::LeaveDialog {
public:
    enum { IDD = 728 };
    CAttBatchAddLeaveDlg(int startYear, int startMonth, int startDay, int endYear, int endMonth, int endDay);
};
