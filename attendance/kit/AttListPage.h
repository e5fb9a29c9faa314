#pragma once
// att::AttListPage<Row>: the attendance page over a manager's cached table (time periods, holidays,
// schedules). The page lists a copy of the manager's records; each row keeps the record it shows, so
// Edit and Delete act on the record the operator selected even when the manager's order changed
// since. A page describes its columns and messages (AttListPageSpec) and gives the few members that
// differ: the manager's records, the cells of one row, its editor, and the manager's add, modify and
// delete. The frame runs the flows:
//  - Add: the editor (OK or nothing), the manager's add; then the list is refilled (refillAfterChange)
//    or the new row appended with the next number;
//  - Edit (button or a double-click on an open column): a selected row, the editor with its record,
//    the manager's modify; then a refill or the row rewritten in place (its number stays). A page
//    whose modify names the record as its editor read it is told of a record changed or deleted
//    since: the operator is told, the list refilled, and the editor opens again on the stored record
//    (AttListPageSpec::changedElsewhere);
//  - Delete: a selected row, the question when the page asks one, the manager's delete; then a refill,
//    and no selection once the list is empty (or the first row selected, selectFirstAfterDelete);
//  - Refresh: a refill.
// Every refill ends with Refilled() (a page that shows more than its list follows it there).
// A manager's result other than 0 shows the page's message for it (none when the key is empty) and
// leaves the list as it was. Refills keep the selected row number (it may then lie past the end;
// acting on such a row asks for a choice again).
//
// UI thread only.
#include <vector>

#include "attendance/kit/AttPageFrame.h"
#include "attendance/mng/AttChange.h"
#include "ui/widgets/ListCtrl.h"

namespace att {

struct AttListPageSpec {
    AttPageSpec page{};
    LangKey chooseAgain{};  // the selected row holds no record any more (empty: chooseFirst)
    LangKey addFailed{}, modifyFailed{}, deleteFailed{};
    LangKey deleteQuestion{};        // asked before a delete (empty: no question)
    // Set: a modify that finds its record changed since the editor opened (AttChange::kChangedCode)
    // says changedElsewhere and opens the editor again on the record as stored; one that finds it
    // deleted (-1) says goneElsewhere. Both refill the list.
    LangKey changedElsewhere{}, goneElsewhere{};
    bool refillAfterChange = true;   // false: an add appends its row, an edit rewrites its row
    bool selectFirstAfterDelete = false;  // a delete that leaves rows selects the first one
};

template <class Row>
class AttListPage : public AttPageFrame {
public:
    explicit AttListPage(const AttListPageSpec& spec) : AttPageFrame(spec.page), spec_(spec) {}

    const AttListPageSpec& Spec() const { return spec_; }
    // The manager's records again, numbered from 1.
    void Refill() { ShowRecords(Records()); }
    void AppendRow(const Row& record)
    {
        const int row = List()->GetItemCount();
        List()->InsertItem(row, QString());
        shown_.push_back(record);
        ShowCells(row, record, row + 1);
    }
    // The cells of row show record; the row's number stays.
    void RewriteRow(int row, const Row& record)
    {
        if (row < 0 || row >= static_cast<int>(shown_.size())) return;
        shown_[row] = record;
        ShowCells(row, record, row + 1);
    }
    int RowCount() const { return static_cast<int>(shown_.size()); }
    const std::vector<Row>& Shown() const { return shown_; }

    // The flows (also reached through the buttons).
    void Add()
    {
        Row record{};
        if (!EditRecord(nullptr, record)) return;
        if (Failed(AddRecord(record), spec_.addFailed)) return;
        spec_.refillAfterChange ? Refill() : AppendRow(record);
    }
    void Edit(int row)
    {
        Row old{};
        if (!ChosenRecord(row, old)) return;
        for (;;) {
            Row record = old;
            if (!EditRecord(&old, record)) return;
            const int rc = ModifyRecord(old, record);
            if (spec_.changedElsewhere.Empty() || (rc != AttChange::kChangedCode && rc != -1)) {
                if (Failed(rc, spec_.modifyFailed)) return;
                spec_.refillAfterChange ? Refill() : RewriteRow(row, record);
                return;
            }
            // Nothing was written: the list shows what is stored, and the editor opens on it.
            Message(rc == -1 ? spec_.goneElsewhere : spec_.changedElsewhere);
            Refill();
            if (rc == -1 || !StoredRecord(old, old)) return;
        }
    }
    void Delete(int row)
    {
        Row old{};
        if (!ChosenRecord(row, old)) return;
        if (!spec_.deleteQuestion.Empty() && !Confirm(spec_.deleteQuestion)) return;
        if (Failed(DeleteRecord(old), spec_.deleteFailed)) return;
        std::vector<Row> records = Records();
        if (records.empty()) ClearSelection();
        else if (spec_.selectFirstAfterDelete) List()->SelectRow(0);
        ShowRecords(records);
    }

protected:
    // A copy of the manager's records, in the order the list shows them.
    virtual std::vector<Row> Records() = 0;
    // The cells of one row (texts through List()->SetItemText, colours through the list's cells).
    virtual void ShowCells(int row, const Row& record, int number) = 0;
    // The editor: for a new record (old null) or for old; fills out and answers true on OK.
    virtual bool EditRecord(const Row* old, Row& out) { return false; }
    // The manager's operations: 0 on success.
    virtual int AddRecord(Row& record) { return -1; }
    virtual int ModifyRecord(const Row& old, Row& record) { return -1; }
    virtual int DeleteRecord(const Row& record) { return -1; }
    // The record old names as the manager holds it now; false when it holds none.
    virtual bool StoredRecord(const Row& old, Row& out) { return false; }
    // After every refill of the list.
    virtual void Refilled() {}

    void InitPage() override { Refill(); }
    void OnAction(ui::ListAction action, int id) override
    {
        switch (action) {
        case ui::ListAction::Add: Add(); break;
        case ui::ListAction::Edit: Edit(SelectedRow()); break;
        case ui::ListAction::Delete: Delete(SelectedRow()); break;
        case ui::ListAction::Refresh: Refill(); break;
        default: OnPageCommand(id); break;
        }
    }
    void OnOpenRow(int row) override { Edit(row); }
    virtual void OnPageCommand(int id) {}

    // The record of row for a page's own row action: false, after the page's message, when no row is
    // selected or the row holds no record any more.
    bool ChosenRecord(int row, Row& out)
    {
        if (row < 0) {
            Message(PageSpec().chooseFirst);
            return false;
        }
        if (row >= RowCount()) {
            Message(spec_.chooseAgain.Empty() ? PageSpec().chooseFirst : spec_.chooseAgain);
            return false;
        }
        out = shown_[row];
        return true;
    }

private:
    void ShowRecords(const std::vector<Row>& records)
    {
        List()->DeleteAllRows();
        shown_.clear();
        for (const Row& r : records) AppendRow(r);
        Refilled();
    }
    bool Failed(int result, LangKey message)
    {
        if (result == 0) return false;
        if (!message.Empty()) Message(message);
        return true;
    }

    AttListPageSpec spec_;
    std::vector<Row> shown_;
};

}  // namespace att
