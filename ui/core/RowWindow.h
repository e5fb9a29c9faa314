#pragma once
// ui::RowWindow<Row>: the rows of a long list read on demand from a row source (its number of rows,
// and the rows of a range), holding only a window of them. Rows are read a block at a time; at most
// kBlocks blocks are held, and the block used least recently makes room for the next. The number of
// rows is read once, on first need; Reset forgets it with every row (the source's rows changed), so
// a window made for a page that is never shown reads and holds nothing.
//
// Every list, tree and picker of many rows stands on it: the list grid (CMyListCtrl's virtual rows),
// the check lists and the drop-down lists draw the rows in view from a window's rows.
//
// A source that fails (or gives fewer rows than it counted: rows went meanwhile) leaves the missing
// rows empty until the next Reset; it is not asked again for them on every paint.
// Single thread (the one that reads the rows: the UI thread for the lists).
#include <algorithm>
#include <functional>
#include <list>
#include <utility>
#include <vector>

namespace ui {

template <class Row>
struct RowSource {
    // The number of rows: true with total set, false when it could not be read.
    std::function<bool(int& total)> count;
    // Rows first .. first + n - 1 appended to rows (fewer at the end); false when they could not be read.
    std::function<bool(int first, int n, std::vector<Row>& rows)> fetch;
};

template <class Row>
class RowWindow {
public:
    static constexpr int kBlockRows = 64;
    static constexpr int kBlocks = 8;

    RowWindow() = default;
    explicit RowWindow(RowSource<Row> source) : source_(std::move(source)) {}

    // A new source: nothing of the old one is held.
    void SetSource(RowSource<Row> source)
    {
        source_ = std::move(source);
        Reset();
    }
    // Forgets the number and every row; the next use reads them again.
    void Reset()
    {
        blocks_.clear();
        counted_ = false;
        total_ = 0;
    }
    // Forgets the rows held but keeps the number (rows changed in place).
    void Forget() { blocks_.clear(); }

    // The number of rows (0 when it cannot be read).
    int Count()
    {
        if (!counted_) {
            counted_ = true;
            int total = 0;
            total_ = source_.count && source_.count(total) ? std::max(0, total) : 0;
        }
        return total_;
    }
    bool Counted() const { return counted_; }

    // Row r, read with its block when it is not held; nullptr outside the rows or when it could not
    // be read. The pointer holds until the next call of the window.
    const Row* At(int r)
    {
        if (r < 0 || r >= Count()) return nullptr;
        const int block = r / kBlockRows, offset = r % kBlockRows;
        Block& b = Fetched(block);
        return offset < static_cast<int>(b.rows.size()) ? &b.rows[offset] : nullptr;
    }

    // Row r read again on its own: the copy held is replaced (nothing happens when its block is not
    // held: the block's next read brings it).
    void Put(int r, Row row)
    {
        if (r < 0) return;
        const int block = r / kBlockRows, offset = r % kBlockRows;
        for (Block& b : blocks_)
            if (b.index == block && offset < static_cast<int>(b.rows.size())) b.rows[offset] = std::move(row);
    }

    // Rows held now (what the window costs), and blocks read since the last Reset (for tests and
    // benchmarks).
    int HeldRows() const
    {
        int n = 0;
        for (const Block& b : blocks_) n += static_cast<int>(b.rows.size());
        return n;
    }
    int Reads() const { return reads_; }

private:
    struct Block {
        int index = 0;
        std::vector<Row> rows;
    };

    Block& Fetched(int index)
    {
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->index == index) {
                blocks_.splice(blocks_.begin(), blocks_, it);  // used now: the last to go
                return blocks_.front();
            }
        if (static_cast<int>(blocks_.size()) >= kBlocks) blocks_.pop_back();
        Block b{index, {}};
        ++reads_;
        if (source_.fetch && !source_.fetch(index * kBlockRows, kBlockRows, b.rows)) b.rows.clear();
        if (static_cast<int>(b.rows.size()) > kBlockRows) b.rows.resize(kBlockRows);
        blocks_.push_front(std::move(b));
        return blocks_.front();
    }

    RowSource<Row> source_;
    std::list<Block> blocks_;  // most recently used first
    bool counted_ = false;
    int total_ = 0;
    int reads_ = 0;
};

}  // namespace ui
