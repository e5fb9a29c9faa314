#pragma once
// att::AttRecordPage<Row>: the attendance page over a search of records (leave, replenishment,
// overtime). On the filter row: the person combo ("All", then every person as "%s  %s" of USERID and
// NAME, by numeric USERID), the search edit, and the date pair of the page (DateBoxPair, PageRange: a
// picked date is the shared attendance range at once); below, the buttons and the list. Enter or Esc
// anywhere on the page runs the person search: the persons whose number, initials or name start with
// the edit's text fill the combo, whose drop-down opens.
//
// Search empties the list and searches the records of the chosen person, or of every person of every
// department for "All", between the two box dates (AttRecordSearch). The search is counted on the
// page's worker, which takes the identities of its records in the list's order once (four bytes a
// row); then the list shows its rows, read by those identities a block at a time as they come into
// view (a ui::RowWindow under the grid's virtual rows), so a search of everybody costs the page a
// window of rows and its identities however many it finds. A record of a person the department cache
// does not know has no row (the search joins the departments). A new search drops a count still
// running. Until the next Search the list is the search: its rows are the records the search found,
// in its order, every one reachable, with its count, whatever is written meanwhile (this page's Add or
// batch add, another page, a person's edit). A record modified (here or elsewhere) shows what is
// stored in the row where it was, wherever the change puts it in the search's order or outside the
// range; one deleted by another hand leaves its row empty, the rows after it keeping theirs; this
// page's delete takes its row out at once, the rows after it moving up, and takes the choice away.
// So the row chosen is always the record chosen, and Modify and Delete act on it whatever was written
// or scrolled between. Nothing else changes the list but the next Search (and the jobs that empty it).
//
// Modify, Delete and a double-click act on the record as it is stored now: the chosen row's record is
// read again by its identity first; a record deleted and stored again under its own UID is found by
// it. A record deleted since empties its row, and the operator is told so; nothing is written. A
// delete that finds no record (0 rows) is told the same way, never taken as stored. Modify and a
// double-click are the one edit of a stored record (ui::EditStored): the editor opens on the record
// as stored (the row shows it so), its OK writes only what the operator changed, while the record is
// as it was read (an OK without an edit writes nothing); one changed by another hand while the editor
// was open is told, nothing is written, and the editor opens again on what is stored now with her
// edits kept; one deleted meanwhile is told and empties its row. A write for a person no longer
// stored is refused and told, and no editor opens for her. The other rows held stay as they are.
//
// A page describes its texts, buttons, columns and flags (AttRecordPageSpec) and gives the members
// that differ: its search's rows, the cells of a row, the dialogs and stores of Add, Batch add and
// Delete, and for the edit its record as read and written as read, its editor and what the editor
// gives back (a page without an editor: Modify and a double-click read the row again, nothing more).
//
// Jobs for many (Batch add, and the jobs a page starts with RunBulk) run on the page's worker, one at
// a time: written a group of at most kGroupTargets targets at a time, each group in one transaction
// (a target's own failure is rolled back alone and does not stop the others). While a job runs, the
// Stop button and the line beside it ("Adding: 512 of 50000") show; Stop ends the job between two
// groups, so every group is written whole or not at all. After the job the line (ui::JobLine) tells
// what was written, the persons deleted elsewhere and the others not written, the page's messages
// follow (none after a Stop); the list stays as it was, unless the job empties it.
//
// UI thread only; the workers hand their results to it as copies.
#include <QString>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttLists.h"
#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttPageFrame.h"
#include "attendance/kit/DateBoxPair.h"
#include "attendance/kit/PersonChoice.h"
#include "store/AsRead.h"
#include "ui/StoredEdit.h"
#include "ui/core/BulkTask.h"
#include "ui/core/RowWindow.h"
#include "ui/widgets/ListCtrl.h"

class CColorStatic;
class CComboboxEx;
class ColorEdit;

namespace att {

// What a page's delete answers when the record was no longer stored.
inline constexpr int kRecordGone = -100;
// What a page's store answers when the person the record is for is no longer stored.
inline constexpr int kPersonGone = att::kUserGone;

struct AttRecordPageSpec {
    // Buttons at (X + 100 i, b + 40), the list at (0.071 W, b + 80), 0.851 W x 0.72 H, where
    // X = 0.072 W and b = 0.086 H - 29 (the buttons' own x and y in `page` are ignored). The frame
    // adds the Stop button after the page's own.
    AttPageSpec page{};
    int batchAddId = 0;  // the Batch add button
    bool observeDepartments = false;  // also told of department changes (nothing follows from them)

    // Filter row: combo at (X + 46, b), edit at (X + 186, b), both 140 x 29.
    int comboId = 0;
    int searchEditId = 9061;
    LangKey personFace{}, allText{}, searchHint{};
    // Labels "%s:" in bold Arial 16, RGB(40,115,160), at 0.086 H - 23: the personnel label at
    // X + personnelDx[language type] (not drawn without a value: types 3 to 6 always), the range
    // label at X + rangeDx.
    LangKey personnelLabel{}, rangeLabel{};
    std::optional<int> personnelDx[3] = {-40, 0, 0};
    int rangeDx = 345;
    Anchors dates{0.072, 425, 0.086};

    // Messages (an empty key: none).
    LangKey choosePerson{}, chooseRecord{};
    LangKey searchFailed{};
    LangKey added{}, addFailed{};
    LangKey batchAdded{}, batchFailed{};
    LangKey modifyFailed{}, deleteFailed{};
    bool refillAfterModify = false;  // the selection goes with a modify; else it stays
    bool renumberAfterDelete = true;  // the rows after a deleted one are numbered again; else they keep their numbers
};

// "%04d-%02d-%02d" of a date box's date.
std::string DateText(plat::Date d);

// What Batch add stores: one call per chosen person on the worker, 0 on success. The persons are
// given, or read on the worker first (read, when set: the persons a dialog's checks chose).
struct AttBatchAdd {
    std::vector<_stAttUser> persons;
    std::function<int(const _stAttUser& person)> store;
    std::function<int(std::vector<_stAttUser>& persons)> read{};
};

// Writes n targets as a group written for many (att::GroupWrite) on the calling thread's connection:
// a target whose write answers anything but 0 is rolled back alone. Each target's answer is added to
// results; when the group is lost (its transaction cannot begin or commit, or SQLite rolled it back),
// nothing of the group stays and every target counts that failure.
void WriteGroup(int n, const std::function<int(int i)>& write, std::map<int, int>& results);

// How a job for many went.
struct AttBulkOutcome {
    int total = 0;  // targets counted at the start
    int done = 0;   // targets settled
    std::map<int, int> results{};  // what a target's write answered (0: written) -> targets
    bool stopped = false;  // by Stop or the program's close
    bool aborted = false;  // the job could not run on (its count or a group threw, no worker)
    int Written() const { return results.count(0) ? results.at(0) : 0; }
    int Failed() const { return done - Written(); }
    // Of the failed, the persons deleted elsewhere.
    int Gone() const { return results.count(kPersonGone) ? results.at(kPersonGone) : 0; }
    // Every target written.
    bool Whole() const { return !stopped && !aborted && done == total && Failed() == 0; }
    // Every target written but the persons deleted elsewhere.
    bool WholeButGone() const { return !stopped && !aborted && done == total && Failed() == Gone(); }
};

// A job for many targets, run by RunBulk.
struct AttBulkJob {
    bool deleting = false;  // the line says "Deleting" and "deleted", else "Adding" and "added"
    // Worker, before the first group: the number of targets. 0, or the failure's code (the job ends).
    std::function<int(int& total)> count;
    // Worker: the next group, in one transaction; each target's result added to results. The number
    // of targets it settled; 0 when none was left.
    std::function<int(std::map<int, int>& results)> group;
    // UI thread, after the job (not after a Stop): the messages to show, in order.
    std::function<std::vector<LangKey>(const AttBulkOutcome& outcome)> messages;
    // UI thread, after the job (a Stop too): true when the list is emptied; else it stays as it is.
    std::function<bool(const AttBulkOutcome& outcome)> emptiesList{};
};

class AttRecordPageBase : public AttPageFrame {
public:
    // What the operator is told when the record of the row chosen was deleted by another hand, when
    // it was changed while its editor was open, and when its person is no longer stored.
    static LangKey RecordGoneText();
    static LangKey RecordChangedText();
    static LangKey PersonGoneText();
    static constexpr int kStopId = 1199;
    static constexpr int kGroupTargets = 256;

    explicit AttRecordPageBase(const AttRecordPageSpec& spec);
    ~AttRecordPageBase() override;

    const AttRecordPageSpec& Spec() const { return spec_; }
    // The main window hands the shared range in before it shows the page: the boxes show it.
    void SetDateRange(AttTime start, AttTime end);
    DateBoxPair* Dates() const { return dates_; }
    CComboboxEx* PersonCombo() const { return persons_ ? persons_->Combo() : nullptr; }
    ColorEdit* SearchEdit() const { return persons_ ? persons_->Edit() : nullptr; }
    UserRows& Persons() { return persons_->Persons(); }

    // The person of the combo's current entry; false for "All" (or an entry past the list).
    bool ChosenPerson(_stAttUser& out) const;
    // The search the filter row asks for now.
    AttRecordSearch SearchOfFilter() const;
    // Every user of every department (department by department), then the combo.
    void LoadAllPersons();
    // The person search of Enter and Esc.
    void RunPersonSearch();
    void FillPersonCombo();

    // The rows of the search shown (0 while it is counted), and whether a count runs.
    int RowCount() const { return total_; }
    bool Searching() const { return countRunning_; }
    bool BatchRunning() const { return batchRunning_; }
    // The line beside Stop: a job's progress, then what it wrote.
    CColorStatic* BatchLine() const { return line_; }
    // Tests: runs on the worker after each group of a job was written (done: the targets settled).
    void SetGroupHook(std::function<void(int done)> hook) { groupHook_ = std::move(hook); }

    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void PaintPage(QPainter& p) override;
    void InstallKeys() override;
    void OnAction(ui::ListAction action, int id) override;
    void OnOpenRow(int row) override { ModifyRow(row); }

    // Cells 2-5 of a person's record over a time range: the person's id and name, the start and the end.
    static QString PersonRangeCell(int column, const std::string& userId, const std::string& name,
                                   const std::string& start, const std::string& end);

    // The typed side (AttRecordPage<Row>). Search: the filter's search, the list emptied at once and
    // filled once the count came. EmptyList: no rows and no selection until the next Search.
    virtual void Search() = 0;
    virtual void EmptyList() = 0;
    virtual void ModifyRow(int row) = 0;
    virtual void DeleteRow(int row) = 0;
    virtual void OnPageCommand(int id) {}
    // Add for one person: -1 when the dialog was cancelled, 0 stored, anything else failed.
    virtual int AddFor(const _stAttUser& person) { return -1; }
    // The message after Add's store answered result (not -1): added, the person gone, or addFailed,
    // unless a page tells its failures apart.
    virtual LangKey AddMessage(int result) const
    {
        return result == 0 ? spec_.added : result == kPersonGone ? PersonGoneText() : spec_.addFailed;
    }
    // The batch dialog: the persons and the store of each, or nothing when cancelled.
    virtual std::optional<AttBatchAdd> RunBatchDialog() { return std::nullopt; }
    // The messages after a batch: batchAdded when every person was stored, else batchFailed unless the
    // only ones not stored were deleted elsewhere, and then the person-gone text when any was; unless a
    // page tells its failures apart.
    virtual std::vector<LangKey> BatchMessages(const AttBulkOutcome& outcome) const;
    // A pop-up of the page, run modally over it: IDOK or IDCANCEL.
    int RunDialog(QWidget& dialog);

    void Add();
    void BatchAdd();
    // Starts a job for many on the worker (refused while one runs).
    bool RunBulk(AttBulkJob job);

    // The count of a search on the worker; Counted follows on the UI thread unless a later search
    // started meanwhile.
    void StartCount(std::function<int(int& total, AttCancel* cancel)> count, bool keepView, bool keepSelection);
    virtual void Counted(unsigned search, int rc, int total, bool keepView, bool keepSelection) = 0;
    unsigned CurrentSearch() const { return search_; }
    // The list over total rows (0: empty), at its first row or where it stood; the selection kept
    // only when asked.
    void ShowRows(int total, bool keepView, bool keepSelection);
    // The number the list shows for row r: r + 1, or its number in the search when rows before it
    // were deleted and the page does not number again.
    int NumberOf(int row) const;
    // Row r's record was deleted: the rows after it move up.
    void RowGone(int row);
    // The person-gone text added to a job's messages when any target's person was gone.
    static void TellPersonsGone(const AttBulkOutcome& outcome, std::vector<LangKey>& messages);

private:
    struct CountRow {
        int total = 0;
        int rc = SQLITE_ERROR;  // until the count answered
    };
    struct BulkRow {
        AttBulkOutcome outcome;
    };
    void StartNextCount();
    void CountDone(unsigned search, bool keepView, bool keepSelection);
    void BulkProgress(const AttBulkOutcome& outcome);
    void BulkDone(const ui::BulkOutcome& task);
    QString BulkText(const AttBulkOutcome& outcome, bool running) const;

    AttRecordPageSpec spec_;
    PersonChoice* persons_ = nullptr;
    DateBoxPair* dates_ = nullptr;
    CColorStatic* line_ = nullptr;
    int total_ = 0;
    std::set<int> gone_;  // numbers of rows deleted since the search (pages that do not number again)

    unsigned search_ = 0;
    bool countRunning_ = false;
    std::shared_ptr<AttCancel> countCancel_;
    std::function<void()> nextCount_;  // a count asked for while another ran
    std::unique_ptr<ui::BulkTask<CountRow>> count_;

    bool batchRunning_ = false;
    AttBulkJob job_;
    std::unique_ptr<ui::BulkTask<BulkRow>> bulk_;
    std::function<void(int done)> groupHook_;
};

template <class Row>
class AttRecordPage : public AttRecordPageBase {
public:
    explicit AttRecordPage(const AttRecordPageSpec& spec) : AttRecordPageBase(spec)
    {
        window_.SetSource({[this](int& total) { return total = RowCount(), true; },
                           [this](int first, int n, AttBoundRows<Row>& out) { return rows_ && rows_->Read(first, n, out) == SQLITE_OK; }});
    }

    // The rows the page holds now (what the list costs it).
    int HeldRows() const { return window_.HeldRows(); }
    // A copy of row r's record; false outside the rows and for a record deleted since the search.
    bool RowAt(int row, Row& out)
    {
        const std::optional<Row>* r = window_.At(row);
        if (r && *r) out = **r;
        return r && *r;
    }

protected:
    // The rows of a search (counted on the worker, then read here).
    virtual std::unique_ptr<AttRecordRows<Row>> MakeRows(const AttRecordSearch& search) const = 0;
    virtual std::string UserUidOf(const Row& record) const = 0;
    // Cell `column` (2 on: column 1 is the row's number) of a row.
    virtual QString Cell(const Row& record, int column) const = 0;
    // The edit of a stored record: the record `held` names (what its row read, with its identity)
    // as stored now into out, with its stamp (store::ReadAsRead's answers; by default the row as
    // read, for a page without an editor); the editor on it for its person (none: the page edits no
    // record); what the editor holds after OK, as a record (shown: the record it opened on); and the
    // write of the record as it was read (store::WriteAsRead's answers; kFailed with kPersonGone for
    // a person no longer stored).
    virtual store::AsReadAnswer ReadRecord(const Row& held, Row& out, std::string& stamp)
    {
        out = held;
        return {};
    }
    virtual std::unique_ptr<ui::EditorFrame> MakeEditor(const Row& record, const _stAttUser& person) { return nullptr; }
    virtual void Collected(ui::EditorFrame& editor, const Row& shown, Row& out) {}
    virtual store::AsReadAnswer WriteRecord(const Row& edited, const Row& shown, const std::string& stamp)
    {
        return store::AsReadAnswer::Failed(SQLITE_MISUSE);
    }
    // The delete: 0 on success, kRecordGone when no record was there to delete.
    virtual int DeleteRecord(const Row& record) { return -1; }

    void InitPage() override
    {
        AttRecordPageBase::InitPage();
        List()->SetRowCounter([this] { return window_.Count(); });
        List()->SetCellTextSource([this](int row, int column) {
            if (column == 1) return QString::number(NumberOf(row));
            const std::optional<Row>* r = window_.At(row);
            return r && *r && column > 1 ? Cell(**r, column) : QString();  // a record gone since: an empty row
        });
    }

    void Search() override
    {
        std::shared_ptr<AttRecordRows<Row>> rows(MakeRows(SearchOfFilter()));
        ForgetRows();
        ShowRows(0, false, false);
        const unsigned search = CurrentSearch() + 1;
        counted_[search] = rows;
        StartCount([rows](int& total, AttCancel* cancel) { return rows->Count(total, cancel); }, false, false);
    }
    void EmptyList() override
    {
        counted_.clear();  // a count still running shows nothing
        ForgetRows();
        ShowRows(0, false, false);
    }
    void Counted(unsigned search, int rc, int total, bool keepView, bool keepSelection) override
    {
        auto it = counted_.find(search);
        if (it == counted_.end()) return;
        std::shared_ptr<AttRecordRows<Row>> rows = it->second;
        counted_.erase(counted_.begin(), std::next(it));  // this search's and any earlier one's
        if (search != CurrentSearch()) return;
        ForgetRows();
        rows_ = rc == SQLITE_OK ? rows : nullptr;
        ShowRows(rc == SQLITE_OK ? total : 0, keepView, keepSelection);
        if (rc != SQLITE_OK && !Spec().searchFailed.Empty()) Message(Spec().searchFailed);
    }

    // The row chosen is the record chosen: the rows are bound to the search's records (AttRecordRows),
    // and nothing moves them but this page's delete, which takes the choice away.
    void ModifyRow(int row) override
    {
        if (!ChosenRow(row)) return;
        Row held;
        if (!RowAt(row, held)) {  // its record was deleted by another hand: nothing to modify
            if (!Spec().chooseRecord.Empty()) Message(Spec().chooseRecord);
            return;
        }
        RowRecord record(*this, row, held);
        const ui::StoredEditEnd end = ui::EditStored(this, record, [this](ui::EditorFrame& e) { return RunDialog(e); });
        if (end.kind == ui::StoredEditEnd::kGone) {  // told by the edit: its row empties
            window_.Put(row, std::nullopt);
            List()->RepaintRows();
        } else if (end.kind == ui::StoredEditEnd::kFailed) {
            const LangKey failed = record.PersonGone() ? PersonGoneText() : Spec().modifyFailed;
            if (!failed.Empty()) Message(failed);
        } else if (end.kind == ui::StoredEditEnd::kWritten) {
            // The row shows what was stored, where it was, until the next Search.
            if (Spec().refillAfterModify) ClearSelection();
            window_.Forget();
            List()->RepaintRows();
        }
    }
    void DeleteRow(int row) override
    {
        if (!ChosenRow(row)) return;
        Row record;
        // A row left empty by a record deleted by another hand goes as the delete's would; a row that
        // shows a record deletes it as it is stored now.
        if (RowAt(row, record) &&
            (!ReadAgain(row, record, Spec().deleteFailed) || !Stored(row, DeleteRecord(record), Spec().deleteFailed)))
            return;
        if (rows_) rows_->Removed(row);
        RowGone(row);
        window_.Reset();
        ShowRows(RowCount() - 1, true, false);
    }

private:
    // The record of row r as its edit knows it: read by the row's identity as stored now (the row
    // shows it so), its editor for its person as stored, and its write as it was read.
    class RowRecord final : public ui::StoredRecord {
    public:
        RowRecord(AttRecordPage& page, int row, const Row& held) : page_(page), row_(row), held_(held) {}
        store::AsReadAnswer Read() override
        {
            std::optional<Row> fresh;
            const int rc = page_.rows_ ? page_.rows_->ReadAgain(row_, held_, fresh) : SQLITE_MISUSE;
            if (rc != SQLITE_OK) return store::AsReadAnswer::Failed(rc);
            if (!fresh) return {store::AsReadAnswer::kGone};
            const store::AsReadAnswer read = page_.ReadRecord(*fresh, stored_, stamp_);
            if (!read.Ok()) return read;
            held_ = stored_;
            page_.window_.Put(row_, stored_);
            page_.List()->RepaintRows();
            return read;
        }
        std::unique_ptr<ui::EditorFrame> Editor() override
        {
            _stAttUser person;
            if (!CAttDepartmentMng::GetInstance()->FindUserByUid(page_.UserUidOf(stored_).c_str(), person)) {
                page_.Message(PersonGoneText());
                return nullptr;
            }
            return page_.MakeEditor(stored_, person);
        }
        std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
        {
            Row edited = stored_;
            page_.Collected(editor, stored_, edited);
            const store::AsReadAnswer written = page_.WriteRecord(edited, stored_, stamp_);
            personGone_ = written.kind == store::AsReadAnswer::kFailed && written.code == kPersonGone;
            return written;
        }
        ui::StoredEditTexts Texts() const override { return {RecordChangedText(), RecordGoneText()}; }
        // The write was refused: the record's person is stored no more.
        bool PersonGone() const { return personGone_; }

    private:
        AttRecordPage& page_;
        const int row_;
        Row held_, stored_{};
        std::string stamp_;
        bool personGone_ = false;
    };

    bool ChosenRow(int row)
    {
        if (row >= 0 && row < RowCount() && window_.At(row)) return true;
        if (!Spec().chooseRecord.Empty()) Message(Spec().chooseRecord);
        return false;
    }
    // Row r's record (record: what the row held) read again by its identity into record: true when
    // it is still stored. When it went, its row empties and the operator is told; when it cannot be
    // read, `failed` is said.
    bool ReadAgain(int row, Row& record, LangKey failed)
    {
        std::optional<Row> fresh;
        if (!rows_ || rows_->ReadAgain(row, record, fresh) != SQLITE_OK) {
            if (!failed.Empty()) Message(failed);
            return false;
        }
        if (!fresh) {
            Gone(row);
            return false;
        }
        record = *fresh;
        window_.Put(row, std::move(fresh));
        List()->RepaintRows();
        return true;
    }
    // What the store of a modify or a delete of row r answered, told unless it is 0 (true then):
    // `failed`, or for a record no longer stored, as Gone.
    bool Stored(int row, int result, LangKey failed)
    {
        if (result == 0) return true;
        if (result == kRecordGone) Gone(row);
        else if (result == kPersonGone) Message(PersonGoneText());
        else if (!failed.Empty()) Message(failed);
        return false;
    }
    // Row r's record is no longer stored: its row empties, and the operator is told.
    void Gone(int row)
    {
        window_.Put(row, std::nullopt);
        List()->RepaintRows();
        Message(RecordGoneText());
    }
    void ForgetRows()
    {
        rows_.reset();
        window_.Reset();
    }

    std::shared_ptr<AttRecordRows<Row>> rows_;  // the search shown (read here only)
    std::map<unsigned, std::shared_ptr<AttRecordRows<Row>>> counted_;  // searches being counted
    ui::RowWindow<std::optional<Row>> window_;
};

}  // namespace att
