#pragma once
// ui::ListControl<Row, Key>: the headless list controller a paged list stands on. A concrete
// controller (the Parts' C...Control) says how to count and how to read one page from the store; the
// template does the rest: the queries on a worker, the page's callbacks, the rows of the page shown
// and the selection by key across pages.
//
//   class CGroupInfoMngControl : public ui::ListControl<_stGroupItem, uint32_t> {
//       int Count(int& total) override;                                   // the number found
//       int Page(int first, int perPage, std::vector<_stGroupItem>& rows) override;  // copies, converted
//       uint32_t KeyOf(const _stGroupItem& g) const override { return g.dwID; }
//   };
//
// A search (StartSearch) counts, reads the first page and reports count, rows and status 6; a page
// query (StartPage) reads one page and reports its rows and status 6. Every query ends with a status
// callback: 3 when the count or the page fails or finds nothing, also when Count or Page throw or the
// worker cannot start. Jobs (StartJob: delete, save) end with the result callback (2 when they throw).
//
// Threads and ownership. The controller is owned by whoever made it (a singleton as a rule) and must
// outlive its workers: a controller that can be destroyed while a query runs calls WaitIdle() in its
// destructor. Start* are called on the UI thread; Count, Page and jobs run on plat::StartWorker
// threads without any lock of the controller held, so they may take the store's. The page rows, the
// total and the selection sit under one plain mutex; the callbacks are called under a second, the
// delivery lock, and only while the worker's query is the current one: once a new query has started,
// nothing of an older one reaches the page (CurrentQuery() read inside a callback names the query it
// belongs to). Callbacks never call back into Start*; they copy and post to the UI thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/core/MyControl.h"
#include "ui/core/PageCallbacks.h"

namespace ui {

class ListControlBase : public CMyControl {
public:
    ListControlBase() = default;
    ~ListControlBase() override = default;
    ListControlBase(const ListControlBase&) = delete;
    ListControlBase& operator=(const ListControlBase&) = delete;

    // UI thread, before the first query (a page's initialisation).
    void SetPageCallbacks(const PageCallbacks& callbacks);

    // UI thread. A new search (count and first page) or one page; returns the new query's number.
    unsigned StartSearch(int perPage);
    unsigned StartPage(int first, int perPage);
    // The query whose results may still reach the page.
    unsigned CurrentQuery() const;
    // The latest search (StartSearch) among the queries; page queries started since keep it.
    unsigned CurrentSearch() const;

    // UI thread. Runs job on a worker; its value goes to the result callback.
    bool StartJob(const std::string& name, std::function<int()> job);

    // The rows of the page shown, again, through the row callback on the calling thread (after a
    // window restore).
    virtual void RefreshPageRows() = 0;
    virtual void ClearSelection() = 0;
    // The delete of the page's DELETE button (on a worker): 1 deleted, anything else failed.
    virtual int DeleteSelected() { return 2; }

    // Waits until no worker of this controller runs and none of its callbacks can come any more.
    void WaitIdle();

protected:
    // Worker side of a query: fills the controller's rows and reports through Deliver*.
    virtual void RunQuery(unsigned query, int first, int perPage, bool search) = 0;
    // UI thread, under the data lock: a query starts (a search also forgets the total).
    virtual void ResetForQuery(bool search) = 0;

    // Any thread: the callbacks, called only while `query` is the current one. False when it is not.
    bool DeliverRow(unsigned query, unsigned row, int itemNumber, const void* item);
    bool DeliverCount(unsigned query, int total);
    bool DeliverStatus(unsigned query, int status);
    // The rows of a page whose first item is item `first`, row 0 upward.
    template <class Row>
    void DeliverRows(unsigned query, int first, const std::vector<Row>& rows)
    {
        for (size_t k = 0; k < rows.size(); ++k)
            DeliverRow(query, static_cast<unsigned>(k), first + static_cast<int>(k) + 1, &rows[k]);
    }
    bool IsCurrent(unsigned query) const;
    // Any thread: the changed callback (the page shows the list again).
    void NotifyListChanged();

    mutable std::mutex data_;  // rows, total, selection of the derived controller

    // Runs body on a worker that WaitIdle waits for (a controller's own long jobs).
    bool StartWorker(const std::string& name, std::function<void()> body);

private:
    unsigned BeginQuery(bool search);
    template <class Fn>
    bool Deliver(unsigned query, Fn fn);

    mutable std::mutex deliver_;
    PageCallbacks callbacks_;
    std::atomic<unsigned> query_{0};  // changed under both deliver_ and data_
    std::atomic<unsigned> search_{0};  // the latest search's query number, changed with query_
    std::mutex workers_;
    std::condition_variable idle_;
    int live_ = 0;
};

template <class Row, class Key>
class ListControl : public ListControlBase {
public:
    // CMyControl, by index into the whole list; only items of the page shown are known.
    int IsItemValid(int index) override
    {
        std::lock_guard lock(data_);
        return RowIndex(index) >= 0 ? 1 : 0;
    }
    int GetSelectedCount() override
    {
        std::lock_guard lock(data_);
        return static_cast<int>(selected_.size());
    }
    int GetItemCount() override
    {
        std::lock_guard lock(data_);
        return total_;
    }
    int SelectItem(int index) override
    {
        std::lock_guard lock(data_);
        int i = RowIndex(index);
        if (i < 0) return 0;
        Key key = KeyOf(rows_[i]);
        if (std::find(selected_.begin(), selected_.end(), key) == selected_.end()) selected_.push_back(key);
        return 1;
    }
    int UnselectItem(int index) override
    {
        std::lock_guard lock(data_);
        int i = RowIndex(index);
        if (i < 0) return 0;
        auto it = std::find(selected_.begin(), selected_.end(), KeyOf(rows_[i]));
        if (it == selected_.end()) return 0;
        selected_.erase(it);
        return 1;
    }
    int IsItemSelected(int index) override
    {
        std::lock_guard lock(data_);
        int i = RowIndex(index);
        return i >= 0 && std::find(selected_.begin(), selected_.end(), KeyOf(rows_[i])) != selected_.end();
    }

    void ClearSelection() override
    {
        std::lock_guard lock(data_);
        selected_.clear();
    }
    // The selected keys in the order they were selected.
    std::vector<Key> SelectedKeys() const
    {
        std::lock_guard lock(data_);
        return selected_;
    }
    // A copy of the item at index when it is on the page shown.
    bool RowAt(int index, Row& out) const
    {
        std::lock_guard lock(data_);
        int i = RowIndex(index);
        if (i < 0) return false;
        out = rows_[i];
        return true;
    }

    // The item at index read again as stored now: the page's copy is replaced. False when it is not
    // on the page shown.
    bool PutRow(int index, const Row& row)
    {
        std::lock_guard lock(data_);
        const int i = RowIndex(index);
        if (i < 0) return false;
        rows_[i] = row;
        return true;
    }
    // The item at index is stored no more: until the next query its row holds nothing (no item, no
    // tick, not shown again), and its key leaves the selection. The rows after it keep their places.
    bool DropRow(int index)
    {
        std::lock_guard lock(data_);
        const int i = RowIndex(index);
        if (i < 0) return false;
        selected_.erase(std::remove(selected_.begin(), selected_.end(), KeyOf(rows_[i])), selected_.end());
        dropped_[i] = true;
        return true;
    }

    void RefreshPageRows() override
    {
        std::vector<Row> rows;
        std::vector<bool> dropped;
        int first;
        {
            std::lock_guard lock(data_);
            rows = rows_;
            dropped = dropped_;
            first = first_;
        }
        unsigned query = CurrentQuery();
        for (size_t k = 0; k < rows.size(); ++k)
            if (!dropped[k]) DeliverRow(query, static_cast<unsigned>(k), first + static_cast<int>(k) + 1, &rows[k]);
    }

protected:
    // Worker threads. Count: 1 with the number found, anything else failed. Page: 1 with copies of the
    // rows first .. first + perPage - 1 in the texts the page shows (ANSI), anything else failed.
    virtual int Count(int& total) = 0;
    virtual int Page(int first, int perPage, std::vector<Row>& rows) = 0;
    virtual Key KeyOf(const Row& row) const = 0;

    void ResetForQuery(bool search) override
    {
        rows_.clear();
        dropped_.clear();
        if (search) total_ = 0;
    }

    void RunQuery(unsigned query, int first, int perPage, bool search) override
    {
        int total = 0;
        std::vector<Row> rows;
        bool ok = true;
        try {
            if (search) ok = Count(total) == 1 && total > 0;
            ok = ok && Page(first, perPage, rows) == 1;
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            DeliverStatus(query, PAGE_STATUS_NO_DATA);
            return;
        }
        if (static_cast<int>(rows.size()) > perPage) rows.resize(perPage);
        {
            std::lock_guard lock(data_);
            if (!IsCurrent(query)) return;
            rows_ = rows;
            dropped_.assign(rows.size(), false);
            first_ = first;
            if (search) total_ = total;
        }
        if (search) DeliverCount(query, total);
        DeliverRows(query, first, rows);
        DeliverStatus(query, PAGE_STATUS_FINISHED);
    }

private:
    // Position of an index within the page rows, or -1 (also for a row dropped). Under data_.
    int RowIndex(int index) const
    {
        int i = index - first_;
        return index >= 0 && i >= 0 && i < static_cast<int>(rows_.size()) && !dropped_[i] ? i : -1;
    }

    std::vector<Row> rows_;
    std::vector<bool> dropped_;  // one a row: DropRow
    int first_ = 0;
    int total_ = 0;
    std::vector<Key> selected_;
};

}  // namespace ui
