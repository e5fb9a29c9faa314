#pragma once
// att::AttRecordEditor: the pop-up of one leave, replenishment or overtime record, for the persons
// handed in (the editors) or for the persons checked in its list (the batch dialogs), on AttEditor.
// Beside the pop-up frame's fields and drawn dates and times, its description may give:
//  - a label of its own (left-aligned) with "%s %s" of USERID and NAME when exactly one person was
//    handed in, empty otherwise;
//  - the combo of kinds (leave classes, replenishment types), filled with the texts the dialog gives
//    and the given one current; OK is refused with noKind while it holds no valid entry (an empty
//    list of kinds);
//  - the reason field, a text field of the description (its characters limited there);
//  - break check boxes (overtime), each pressed on and off, its look following;
//  - the check list of persons (PersonPicker) of a batch dialog: OK is refused while nobody is
//    checked, and keeps the checks (Checked): the persons are read when they are stored.
// The dialog hands its first values in (dates, times, flags, reason, kinds); after OK the results
// are the values the pop-up held when OK was accepted. What it showed when it opened stays apart
// (Opened), so that an editor of a stored record writes only the fields the operator changed
// (TakeIfEdited); its break boxes are values of the editor (ValuesNow, KeepEdits) as its fields are.
//
// UI thread only.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttEditor.h"
#include "attendance/kit/PersonPicker.h"

class PNGButton;

namespace att {

// The persons checked in a batch dialog's list when OK was accepted, to be read later on any thread:
// the list they stand in and its checks (the "All / All Not" box, and the persons checked or
// unchecked against it, by UID), so that OK reads no person.
struct AttCheckedPersons {
    AttUserList list{};
    bool allChecked = false;
    std::unordered_set<std::string> flipped{};
    int count = 0;  // the persons checked
    // Every checked person, in list order. The SQLite code.
    int Read(std::vector<_stAttUser>& out) const;
};

struct AttRecordBreak {
    int id = 0;
    QPoint at{};
    bool shown = true;
};

struct AttRecordEditorSpec {
    AttEditorSpec editor{};
    int personLabelId = 0;  // 0: none
    int kindComboId = 0;    // 0: none
    int kindRows = 4;       // the kinds' drop-down shows at most this many rows
    LangKey noKind{};
    int reasonId = 9061;    // a text field of editor.frame
    std::vector<AttRecordBreak> breaks{};
    std::optional<PersonPickerSpec> picker{};
};

struct AttRecordValues {
    plat::Date dates[2] = {};
    std::vector<TimeOfDay> times{};  // one per time box
    std::vector<bool> breaks{};      // one per break check box
    std::string reason;              // ANSI
    std::vector<std::string> kinds{};  // the kinds' texts (ANSI)
    int kind = 0;
    std::vector<_stAttUser> persons{};  // the editors' persons
};

class AttRecordEditor : public AttEditor {
public:
    AttRecordEditor(const AttRecordEditorSpec& spec, AttRecordValues values);

    const AttRecordEditorSpec& RecordSpec() const { return spec_; }
    // What the pop-up holds: the first values until OK was accepted, then the results.
    const AttRecordValues& Values() const { return values_; }
    // What the pop-up showed once it opened, before any edit of the operator's (kinds and persons as given).
    const AttRecordValues& Opened() const { return opened_; }
    // The date of date box d with the time of time box t (the results after OK), and the same of values.
    AttTime Moment(int d, int t) const { return Moment(values_, d, t); }
    static AttTime Moment(const AttRecordValues& values, int d, int t);
    // The kind's position, -1 for none.
    int KindIndex() const { return kindIndex_; }
    // The persons checked in the list (batch dialogs) after OK, and the same read now, in list order.
    const AttCheckedPersons& Checked() const { return checked_; }
    std::vector<_stAttUser> Chosen() const;

    PersonPicker* Picker() const { return picker_; }
    PNGButton* BreakBox(int i) const;
    bool BreakUsed(int i) const;
    void ToggleBreak(int i);

protected:
    void InitEditor() override;
    LangKey CheckValues() override;
    void AddValues(ui::FieldValues& values) const override;
    void SetValues(const ui::FieldValues& values) override;

private:
    // The values the pop-up shows now (kinds and persons as given).
    AttRecordValues Shown() const;

    AttRecordEditorSpec spec_;
    AttRecordValues values_, opened_;
    std::vector<PNGButton*> breakBoxes_;
    std::vector<bool> used_;
    PersonPicker* picker_ = nullptr;
    int kindIndex_ = -1;
    AttCheckedPersons checked_;
};

// A caption beside a field drawn apart: "%s:" right-aligned in where.
ui::EditorField AttCaption(int id, LangKey text, QRect where);
// The pop-up frame of a record pop-up: the attendance look of frame, the dates and time boxes, the
// reason field (reasonId) ending time editing when pressed, and a press elsewhere giving OK the focus
// unless focusOk is false.
AttEditorSpec AttRecordFrame(ui::EditorSpec frame, DatePairSpec dates, std::vector<QPoint> times, bool focusOk = true,
                             int reasonId = 9061);

// Stored texts of the records and the pop-ups' values:
// the date of "%d-%d-%d ..." (every component 0 when it does not read as a date);
plat::Date StoredDay(const std::string& text);
// the time of day of "%d-%d-%d %d:%d:%d" (every component -1 when it does not read);
TimeOfDay StoredDateTime(const std::string& text);
// the time of day "%d:%d:%d" (every component -1 when it does not read);
TimeOfDay StoredTimeOfDay(const std::string& text);
// "%02d:%02d:%02d".
std::string TimeText(TimeOfDay t);
// At most `chars` characters of an ANSI text, never half of a double-byte one.
std::string CutToChars(const std::string& ansi, size_t chars);

// A field of a stored record as its editor's OK leaves it (out: as it was read): the value of now
// where it differs from the one the editor opened with, else as it was read. So an OK without an
// edit writes nothing, and what an editor shows otherwise than stored (a text it cuts, a time it
// reads, a class it does not know) stays as stored.
template <class T>
void TakeIfEdited(T& out, const T& opened, const T& now)
{
    if (now != opened) out = now;
}

}  // namespace att
