#pragma once
// att::AttRecordPage<Row>: the attendance page over a manager's search results (leave,
// replenishment, overtime). On the filter row: the person combo ("All", then every person as
// "%s  %s" of USERID and NAME, by numeric USERID), the search edit, and the date pair of the page
// (DateBoxPair, PageRange: a picked date is the shared attendance range at once); below, the
// buttons and the list. Enter or Esc anywhere on the page runs the person search: the persons whose
// number, initials or name start with the edit's text fill the combo, whose drop-down opens.
//
// Search empties the list and asks the page's manager for the records of the chosen person, or of
// every person of every department for "All", between the two box dates. The manager posts each
// record it finds (rowMessage, wParam: the message's own copy of the record); the page appends a
// row for it when the department cache knows its person, and keeps the record with its row, so
// Modify and Delete act on that record. A change of the users (WM_ATT_DEPT_USER_CHANGED, wParam 1)
// rebuilds the person list and combo ("All" again).
//
// A page describes its texts, buttons, columns and flags (AttRecordPageSpec) and gives the members
// that differ: how its manager searches and hands back its results, the cells of a row, and the
// dialogs and stores of Add, Batch add, Modify and Delete. Batch add stores one record per chosen
// person on a worker (ui::BulkTask): a failure does not stop the others, and one message ends it.
//
// A search's rows are listed as they arrive, for at most kRowBudgetMs of one turn of the event loop;
// the rest wait for the next turns, so a search of many thousand rows never freezes the page.
//
// UI thread only; the manager's posted rows arrive on it after the Search handler returned.
#include <QElapsedTimer>
#include <QString>

#include <deque>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttPageFrame.h"
#include "attendance/kit/DateBoxPair.h"
#include "attendance/kit/PersonChoice.h"
#include "ui/core/BulkTask.h"
#include "ui/widgets/ListCtrl.h"

class CComboboxEx;
class ColorEdit;

namespace att {

struct AttRecordPageSpec {
    // Buttons at (X + 100 i, b + 40), the list at (0.071 W, b + 80), 0.851 W x 0.72 H, where
    // X = 0.072 W and b = 0.086 H - 29 (the buttons' own x and y in `page` are ignored).
    AttPageSpec page{};
    int rowMessage = 0;  // the manager's posted record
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
    bool refillAfterModify = false;  // else the modified row is rewritten in place
    bool renumberAfterDelete = true;  // refill from the manager; else only the row goes
};

// "%04d-%02d-%02d" of a date box's date.
std::string DateText(plat::Date d);

// What Batch add stores: one call per chosen person on a worker, 0 on success.
struct AttBatchAdd {
    std::vector<_stAttUser> persons;
    std::function<int(const _stAttUser& person)> store;
};

class AttRecordPageBase : public AttPageFrame {
public:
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
    // The UIDs to search: the chosen person's, or every user of every department for "All".
    std::vector<std::string> UsersToSearch() const;
    // Every user of every department (department by department), then the combo.
    void LoadAllPersons();
    // The person search of Enter and Esc.
    void RunPersonSearch();
    void FillPersonCombo();
    bool BatchRunning() const { return batchRunning_; }

    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void PaintPage(QPainter& p) override;
    void InstallKeys() override;
    void OnAction(ui::ListAction action, int id) override;

    // Cells 1-5 of a person's record over a time range: the row's number, the person's id and name,
    // the start and the end.
    void ShowPersonRange(int row, int number, const _stAttUser& person, const std::string& start,
                         const std::string& end);

    // The typed side (AttRecordPage<Row>).
    virtual void ClearRows() = 0;
    virtual void OnRecordMessage(intptr_t wParam) = 0;
    // Lists rows that waited for a turn of the event loop.
    virtual void ListWaitingRows() = 0;
    // True while this turn of the event loop may still list rows (the first call of a turn starts
    // its clock, and the next turn lists what waits).
    bool TurnHasTime();
    static constexpr int kRowBudgetMs = 50;
    virtual void RegisterWithManager() = 0;
    virtual void Search() = 0;
    virtual void ModifyRow(int row) = 0;
    virtual void DeleteRow(int row) = 0;
    virtual void OnPageCommand(int id) {}
    // Add for one person: -1 when the dialog was cancelled, 0 stored, anything else failed.
    virtual int AddFor(const _stAttUser& person) { return -1; }
    // The message after Add's store answered result (not -1): added or addFailed, unless a page
    // tells its failures apart.
    virtual LangKey AddMessage(int result) const { return result == 0 ? spec_.added : spec_.addFailed; }
    // The batch dialog: the persons and the store of each, or nothing when cancelled.
    virtual std::optional<AttBatchAdd> RunBatchDialog() { return std::nullopt; }
    // The messages after a batch: what each store answered (-1 for a person not reached), in the
    // dialog's order. Unless a page tells its failures apart: batchAdded when every store answered
    // 0, else batchFailed.
    virtual std::vector<LangKey> BatchMessages(const ui::BulkOutcome& outcome, const std::vector<int>& results) const;
    // A pop-up of the page, run modally over it: IDOK or IDCANCEL.
    int RunDialog(QWidget& dialog);

    void Add();
    void BatchAdd();
    void BatchDone(const ui::BulkOutcome& outcome);

private:
    AttRecordPageSpec spec_;
    PersonChoice* persons_ = nullptr;
    DateBoxPair* dates_ = nullptr;
    struct BatchRow {
        _stAttUser person;
        int result = -1;
    };
    std::unique_ptr<ui::BulkTask<BatchRow>> batch_;
    bool batchRunning_ = false;
    QElapsedTimer turn_;
    bool turnOpen_ = false;
};

template <class Row>
class AttRecordPage : public AttRecordPageBase {
public:
    explicit AttRecordPage(const AttRecordPageSpec& spec) : AttRecordPageBase(spec) {}

    int RowCount() const { return static_cast<int>(shown_.size()); }
    const std::vector<Row>& Shown() const { return shown_; }
    // A row for the record when the department cache knows its person (false: no row).
    bool AppendRecord(const Row& record)
    {
        _stAttUser person;
        if (!CAttDepartmentMng::GetInstance()->FindUserByUid(UserUidOf(record).c_str(), person)) return false;
        const int row = List()->GetItemCount();
        List()->InsertItem(row, QString());
        shown_.push_back(record);
        ShowCells(row, record, person, row + 1);
        return true;
    }
    // The manager's results again, numbered from 1; no row selected.
    void RefillRows()
    {
        ClearRows();
        for (const Row& r : Results()) AppendRecord(r);
    }

protected:
    virtual std::string UserUidOf(const Row& record) const = 0;
    virtual void ShowCells(int row, const Row& record, const _stAttUser& person, int number) = 0;
    // The page's window joins the manager's list of windows told of every found record.
    virtual void RegisterWith(QObject* window) = 0;
    // The manager's search; rows arrive as posted records. Not 0: the search failed.
    virtual int SearchRecords(const std::vector<std::string>& users, plat::Date start, plat::Date end) = 0;
    // The same for "All": every user of the department cache, in its order (a page whose manager
    // searches them in one query says so; else they are searched one by one).
    virtual int SearchEverybody(plat::Date start, plat::Date end) { return SearchRecords(UsersToSearch(), start, end); }
    // The manager's results, for a refill.
    virtual std::vector<Row> Results() = 0;
    // The editor and the store of a modify: -1 cancelled, 0 stored (record holds what was stored),
    // anything else failed.
    virtual int ModifyRecord(Row& record, const _stAttUser& person) { return -1; }
    // The manager's delete: 0 on success.
    virtual int DeleteRecord(const Row& record) { return -1; }

    void ClearRows() override
    {
        List()->DeleteAllRows();
        shown_.clear();
        waiting_.clear();
        ClearSelection();
    }
    void OnRecordMessage(intptr_t wParam) override
    {
        if (!wParam) return;
        const Row& record = *reinterpret_cast<const Row*>(wParam);
        if (waiting_.empty() && TurnHasTime()) AppendRecord(record);
        else waiting_.push_back(record);
    }
    void ListWaitingRows() override
    {
        while (!waiting_.empty() && TurnHasTime()) {
            AppendRecord(waiting_.front());
            waiting_.pop_front();
        }
    }
    void RegisterWithManager() override { RegisterWith(this); }
    void Search() override
    {
        ClearRows();
        _stAttUser person;
        const int result = ChosenPerson(person) ? SearchRecords({person.UID}, Dates()->DateOf(0), Dates()->DateOf(1))
                                                : SearchEverybody(Dates()->DateOf(0), Dates()->DateOf(1));
        if (result != 0 && !Spec().searchFailed.Empty()) Message(Spec().searchFailed);
    }
    void ModifyRow(int row) override
    {
        if (!ChosenRow(row)) return;
        Row record = shown_[row];
        _stAttUser person;
        if (!CAttDepartmentMng::GetInstance()->FindUserByUid(UserUidOf(record).c_str(), person)) return;
        const int result = ModifyRecord(record, person);
        if (result == -1) return;
        if (result != 0) {
            if (!Spec().modifyFailed.Empty()) Message(Spec().modifyFailed);
            return;
        }
        if (Spec().refillAfterModify) {
            RefillRows();
        } else if (row < RowCount()) {
            shown_[row] = record;
            ShowCells(row, record, person, row + 1);
        }
    }
    void DeleteRow(int row) override
    {
        if (!ChosenRow(row)) return;
        if (DeleteRecord(shown_[row]) != 0) {
            if (!Spec().deleteFailed.Empty()) Message(Spec().deleteFailed);
            return;
        }
        if (Spec().renumberAfterDelete) {
            RefillRows();
        } else {
            List()->removeRow(row);
            shown_.erase(shown_.begin() + row);
            ClearSelection();
        }
    }
    void OnOpenRow(int row) override { ModifyRow(row); }

private:
    bool ChosenRow(int row)
    {
        if (row >= 0 && row < RowCount()) return true;
        if (!Spec().chooseRecord.Empty()) Message(Spec().chooseRecord);
        return false;
    }

    std::vector<Row> shown_;
    std::deque<Row> waiting_;  // posted rows not listed yet, in their order
};

}  // namespace att
