#pragma once
// The replenishment pop-ups: one forgotten punch for one person (CAttAddSuppmentNewDlg) or for the
// persons checked in a list (CAttBatchAddSuppDlg): a date, a time (09:00:00 at first), a type and a
// reason. The types are the replenishment manager's, every one of them in every language: the
// shipped "忘记打卡" in the language's words, any other under its stored name. OK refuses an empty
// type list (and the batch dialog an empty choice of persons); the date, time and reason are taken
// as entered. Neither writes anything: the caller stores the punch and its replenishment row.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttRecordEditor.h"

namespace att {

// The replenishment type's text of the type combos.
std::string SupplementTypeText(const _stAttCheckExactType& type);

// What the two replenishment pop-ups share: the types and the results.
class SupplementDialog : public AttRecordEditor {
public:
    // Results after OK.
    AttTime Moment() const { return AttRecordEditor::Moment(0, 0); }
    const std::string& Reason() const { return Values().reason; }
    // The chosen type's id, -1 for none.
    int TypeId() const;
    // The punch of person userId at the chosen moment, and its replenishment row: entered now, the
    // reason cut to 130 characters.
    _stAttPunch Punch(const std::string& userId) const;
    _stAttCheckExact Exact() const;

protected:
    SupplementDialog(const AttRecordEditorSpec& spec, AttRecordValues values, std::vector<_stAttCheckExactType> types);

private:
    std::vector<_stAttCheckExactType> types_;
};

}  // namespace att

class CAttAddSuppmentNewDlg : public att::SupplementDialog {
public:
    enum { IDD = 721 };
    CAttAddSuppmentNewDlg(const _stAttUser& person, int year, int month, int day);

protected:
    void InitEditor() override;
};

class CAttBatchAddSuppDlg : public att::SupplementDialog {
public:
    enum { IDD = 744 };
    // The date of g_AttStartDate.
    CAttBatchAddSuppDlg();
};
