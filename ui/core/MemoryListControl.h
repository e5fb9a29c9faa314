#pragma once
// ui::MemoryListControl<Row, Key>: a list controller whose whole list lives in memory (the terminals a
// network search found, the terminals connected now, the known terminals). Pages stand on it as on a
// ui::ListControl: searches and page turns are queries on a worker that read the list. Beside the
// queries, the list changes by itself, and the derived controller says how:
//  - SetItems / WithItems: the list replaced or edited (status reports, reloads); NotifyListChanged
//    then asks the page to show it again from page 1.
//  - AppendItem: one more item arrives while the page shows the list (a discovery answer): the new
//    count goes to the page, and the item's row when it falls on the page shown.
//  - ShowItem: an item changed in place (a push result): its row again when it is on the page shown.
// Every item of the whole list is known, so IsItemValid and the selection work on any index, not only
// on the page shown. The selection is kept by key, once per key, in the order of ticking.
//
//   class CAccessInfoMngControl : public ui::MemoryListControl<_stDeviceInfo, int32_t> {
//       int32_t KeyOf(const _stDeviceInfo& d) const override { return d.dwDeviceID; }
//   };
//
// Threads: every operation may be called from any thread. The list, the selection and the page shown
// sit under data_, which is never held while a page callback runs; WithItems runs its function under
// it, so that function must not call back into the controller or out to other controllers.
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/core/ListControl.h"

namespace ui {

template <class Row, class Key>
class MemoryListControl : public ListControlBase {
public:
    // CMyControl, by index into the whole list.
    int IsItemValid(int index) override
    {
        std::lock_guard lock(data_);
        return Valid(index) ? 1 : 0;
    }
    int GetSelectedCount() override
    {
        std::lock_guard lock(data_);
        return static_cast<int>(selected_.size());
    }
    int GetItemCount() override
    {
        std::lock_guard lock(data_);
        return static_cast<int>(items_.size());
    }
    int SelectItem(int index) override
    {
        std::lock_guard lock(data_);
        if (!Valid(index)) return 0;
        Key key = KeyOf(items_[index]);
        if (std::find(selected_.begin(), selected_.end(), key) == selected_.end()) selected_.push_back(key);
        return 1;
    }
    int UnselectItem(int index) override
    {
        std::lock_guard lock(data_);
        if (!Valid(index)) return 0;
        auto it = std::find(selected_.begin(), selected_.end(), KeyOf(items_[index]));
        if (it == selected_.end()) return 0;
        selected_.erase(it);
        return 1;
    }
    int IsItemSelected(int index) override
    {
        std::lock_guard lock(data_);
        return Valid(index) && std::find(selected_.begin(), selected_.end(), KeyOf(items_[index])) != selected_.end();
    }

    void ClearSelection() override
    {
        std::lock_guard lock(data_);
        selected_.clear();
    }
    std::vector<Key> SelectedKeys() const
    {
        std::lock_guard lock(data_);
        return selected_;
    }
    // Copies of the selected items, in the order they were ticked.
    std::vector<Row> SelectedItems() const
    {
        std::lock_guard lock(data_);
        std::vector<Row> out;
        for (const Key& key : selected_)
            for (const Row& row : items_)
                if (KeyOf(row) == key) {
                    out.push_back(row);
                    break;
                }
        return out;
    }
    std::vector<Row> Items() const
    {
        std::lock_guard lock(data_);
        return items_;
    }
    bool ItemAt(int index, Row& out) const
    {
        std::lock_guard lock(data_);
        if (!Valid(index)) return false;
        out = items_[index];
        return true;
    }

    void RefreshPageRows() override
    {
        std::vector<Row> rows;
        int first;
        {
            std::lock_guard lock(data_);
            first = first_;
            for (int i = first_; i < first_ + perPage_ && Valid(i); ++i) rows.push_back(items_[i]);
        }
        DeliverRows(CurrentQuery(), first, rows);
    }

protected:
    virtual Key KeyOf(const Row& row) const = 0;

    // The list replaced; the selection stays.
    void SetItems(std::vector<Row> items)
    {
        std::lock_guard lock(data_);
        items_ = std::move(items);
    }
    // fn(list, selection) under the data lock.
    template <class Fn>
    decltype(auto) WithItems(Fn&& fn)
    {
        std::lock_guard lock(data_);
        return fn(items_, selected_);
    }
    // Appends an item; the page gets the new count and, when the item is on the page shown, its row.
    // Returns the item's index.
    int AppendItem(const Row& row)
    {
        int index, total, rowOnPage = -1;
        {
            std::lock_guard lock(data_);
            items_.push_back(row);
            total = static_cast<int>(items_.size());
            index = total - 1;
            if (OnPageShown(index)) rowOnPage = index - first_;
        }
        const unsigned query = CurrentQuery();
        if (rowOnPage >= 0) DeliverRow(query, static_cast<unsigned>(rowOnPage), index + 1, &row);
        DeliverCount(query, total);
        return index;
    }
    // The page the page shows now (a query that streams its items sets it before they come).
    void SetPageShown(int first, int perPage)
    {
        std::lock_guard lock(data_);
        first_ = first;
        perPage_ = perPage;
    }
    // The item's row again, when it is on the page shown.
    void ShowItem(int index)
    {
        Row copy;
        unsigned row;
        {
            std::lock_guard lock(data_);
            if (!Valid(index) || !OnPageShown(index)) return;
            copy = items_[index];
            row = static_cast<unsigned>(index - first_);
        }
        DeliverRow(CurrentQuery(), row, index + 1, &copy);
    }

    void ResetForQuery(bool) override {}

    void RunQuery(unsigned query, int first, int perPage, bool search) override
    {
        std::vector<Row> rows;
        int total;
        {
            std::lock_guard lock(data_);
            if (!IsCurrent(query)) return;
            first_ = first;
            perPage_ = perPage;
            total = static_cast<int>(items_.size());
            for (int i = first; i < first + perPage && Valid(i); ++i) rows.push_back(items_[i]);
        }
        if (search && total == 0) {
            DeliverStatus(query, PAGE_STATUS_NO_DATA);
            return;
        }
        if (search) DeliverCount(query, total);
        DeliverRows(query, first, rows);
        DeliverStatus(query, PAGE_STATUS_FINISHED);
    }

private:
    // Under data_.
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }
    bool OnPageShown(int index) const { return index >= first_ && index < first_ + perPage_; }

    std::vector<Row> items_;
    std::vector<Key> selected_;
    int first_ = 0;    // first item of the page shown
    int perPage_ = 16;
};

}  // namespace ui
