#pragma once
// Counts and positions of the long lists, so that neither a count nor a page deep in a list steps
// over every row before it.
//
// Counter tables: PersonItemCountTable and RecordItemCountTable hold the number of live rows
// (dwbDelete = 0) of their table for each value of the columns that select its lists. Triggers
// stored in the file keep them in the same transaction as every write to the table, whoever makes
// it; a file without them (made by an older program, or a counter table dropped by hand) gets them
// at open, filled from the rows. Nothing of the platform's own tables changes.
//
// Anchors (ListAnchors): per whole list, the key of every kStep-th row in ascending order, kept in
// memory. A write reports the lowest key it touched (through temporary triggers of the store's own
// connection) and drops the anchors from there on; a write by another connection (seen through the
// file's data version) drops them all. The next deep page finds the missing anchors again, scanning
// the list's index on from the last row whose position is still known (in turns of about ten
// milliseconds, so that other operations of the store get in between), so pass records arriving at the
// newest end cost nothing. Used under the store's mutex only.
#include <cstdint>
#include <functional>
#include <vector>

#include "store/Db.h"
#include "store/SearchBuilder.h"

namespace store {

// Makes the counter table of the table and its triggers where any is missing, and then fills the
// counter from the rows, all in one transaction. Tables without a counter: nothing to do. True on
// success.
bool EnsureListCounter(Db& db, const char* table);

// The statement that reads a whole list's count from its counter (one row, one number), nullptr for
// Whole::None.
const char* WholeListCountSql(search::Whole whole);

// Calls `changed` with the lowest list key (createTimeNO of a pass record, dwID of a person) of every
// row the connection inserts, deletes or moves between lists. The connection keeps the function until
// it closes. Tables without lists: nothing to do. True on success.
bool WatchListChanges(Db& db, const char* table, std::function<void(int64_t key)> changed);

// The file's data version: it changes when another connection commits a change to the file.
int64_t DataVersion(Db& db);

class ListAnchors {
public:
    static constexpr int64_t kStep = 256;

    struct Key {
        int64_t key = 0, id = 0;
    };
    // Where a page starts: from `anchor` (inclusive) in the list's order, skipping `skip` rows; or,
    // with `fromAnchor` false, from the list's first row skipping `skip` rows.
    struct Start {
        bool fromAnchor = false;
        Key anchor;
        int64_t skip = 0;
    };

    // A row with this key was written: anchors at and after it no longer know their position.
    void Changed(int64_t key);
    void Clear();

    // Reads the keys of at most `limit` rows after `after` in ascending order (from the first row
    // when `after` is null), calling push for each; returns the rows read, -1 when the read failed.
    using Scan = std::function<int64_t(const Key* after, int64_t limit, const std::function<void(const Key&)>& push)>;
    // True when the page at `first` of a list of `total` rows lies beyond the rows scanned so far.
    bool Missing(int64_t first, int64_t total, bool descending) const;
    // Scans on from the last row scanned, at most `limit` rows; the rows read, -1 on failure.
    int64_t Extend(const Scan& scan, int64_t limit);
    // Where the row at `first` of a list of `total` rows starts (first < total), scanning the rest
    // of the list first when it has to.
    bool Locate(int64_t first, int64_t total, bool descending, const Scan& scan, Start& start);

    size_t Size() const { return anchors_.size(); }

private:
    // The anchor the page needs, counted from the list's oldest end.
    static int64_t AnchorIndex(int64_t first, int64_t total, bool descending);

    // anchors_[j] is the row at ascending position j * kStep.
    std::vector<Key> anchors_;
    // The last row scanned and its position (-1: none).
    Key scanned_;
    int64_t scannedAt_ = -1;
};

}  // namespace store
