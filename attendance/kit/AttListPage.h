#pragma once
// att::AttListPage<Row>: the attendance page over a manager's cached table (time periods, holidays,
// schedules). The page lists a copy of the manager's records; each row keeps the record it shows, so
// Edit and Delete act on the record the operator selected even when the manager's order changed
// since. A page describes its columns and messages (AttListPageSpec) and gives the few members that
// differ: the manager's records, the cells of one row, its editor, and the manager's add, modify and
// delete. The frame runs the flows:
//  - Add: the editor (OK or nothing), the manager's add; then the list is refilled (refillAfterChange)
//    or the new row appended with the next number;
//  - Edit (button or a double-click on an open column): a selected row, then the edit of the record it
//    names as it is stored now (ui::EditStored: the record read again, its editor on what is stored,
//    the write of the record as read; a change or a delete made elsewhere told, the editor opened
//    again on what is stored); then a refill or the row rewritten in place (its number stays);
//  - Delete: a selected row, the question when the page asks one, the manager's delete; then a refill,
//    and no selection once the list is empty (or the first row selected, selectFirstAfterDelete);
//  - Refresh: a refill.
// Every refill ends with Refilled() (a page that shows more than its list follows it there).
// A manager's result other than 0 shows the page's message for it (none when the key is empty) and
// leaves the list as it was. Refills keep the selected row number (it may then lie past the end;
// acting on such a row asks for a choice again).
//
// UI thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attendance/kit/AttPageFrame.h"
#include "attendance/mng/AttChange.h"
#include "store/AsRead.h"
#include "ui/StoredEdit.h"
#include "ui/widgets/ListCtrl.h"

namespace att {

struct AttListPageSpec {
    AttPageSpec page{};
    LangKey chooseAgain{};  // the selected row holds no record any more (empty: chooseFirst)
    LangKey addFailed{}, modifyFailed{}, deleteFailed{};
    LangKey deleteQuestion{};        // asked before a delete (empty: no question)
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
        std::unique_ptr<ui::EditorFrame> editor = MakeEditor(nullptr);
        if (!editor || RunPopup(*editor) != plat::IDOK) return;
        Row record{};
        Collected(*editor, nullptr, record);
        if (Failed(AddRecord(record), spec_.addFailed)) return;
        spec_.refillAfterChange ? Refill() : AppendRow(record);
    }
    void Edit(int row)
    {
        Row chosen{};
        if (!ChosenRecord(row, chosen)) return;
        ListRecord record(*this, chosen);
        const ui::StoredEditEnd end = ui::EditStored(this, record, [this](ui::EditorFrame& e) { return RunPopup(e); });
        if (end.kind == ui::StoredEditEnd::kFailed) Message(spec_.modifyFailed);
        // The row shows what is stored now (read when the editor opened, or written).
        if (spec_.refillAfterChange || end.kind == ui::StoredEditEnd::kGone) Refill();
        else if (const Row* latest = record.Latest()) RewriteRow(row, *latest);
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
    // The editor of a new record (record null) or of the record as stored.
    virtual std::unique_ptr<ui::EditorFrame> MakeEditor(const Row* record) = 0;
    // What the editor holds after OK, as a record (old: the record it opened on; null: a new one).
    virtual void Collected(ui::EditorFrame& editor, const Row* old, Row& out) = 0;
    // The manager's add and delete: 0 on success.
    virtual int AddRecord(Row& record) { return -1; }
    virtual int DeleteRecord(const Row& record) { return -1; }
    // The record chosen names, as the manager reads it from the database now, with its stamp; and the
    // edit of a record as it was read (shown: as its editor was given it).
    virtual store::AsReadAnswer ReadRecord(const Row& chosen, Row& out, std::string& stamp) = 0;
    virtual store::AsReadAnswer WriteRecord(const Row& edited, const Row& shown, const std::string& stamp) = 0;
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
    // The record of a row as its edit knows it.
    class ListRecord final : public ui::StoredRecord {
    public:
        ListRecord(AttListPage& page, const Row& chosen) : page_(page), chosen_(chosen) {}
        store::AsReadAnswer Read() override
        {
            const store::AsReadAnswer read = page_.ReadRecord(chosen_, stored_, stamp_);
            if (read.Ok()) latest_ = stored_;
            return read;
        }
        std::unique_ptr<ui::EditorFrame> Editor() override { return page_.MakeEditor(&stored_); }
        std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
        {
            Row edited = stored_;
            page_.Collected(editor, &stored_, edited);
            const store::AsReadAnswer written = page_.WriteRecord(edited, stored_, stamp_);
            if (written.Ok()) latest_ = edited;
            return written;
        }
        const Row* Latest() const { return latest_ ? &*latest_ : nullptr; }

    private:
        AttListPage& page_;
        const Row chosen_;
        Row stored_{};
        std::string stamp_;
        std::optional<Row> latest_;
    };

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
