#pragma once
// The table of editors of a stored record: one row per editor (or form) class, each driven as the
// operator drives it, against another writer on an SQLite connection of its own. Four cases run over
// every row:
//  - an OK (Save) without an edit over bytes the program would not write itself (a REAL, a number as
//    text, a trailing space, a character outside CP936) leaves every byte;
//  - a change made before the editor opens is what it shows;
//  - a change made while it is open is told, nothing is written, and the editor shows the record as
//    stored with the operator's edit kept, which her next OK writes beside the change;
//  - a record deleted while it is open is told and nothing is written.
// A subsystem's test gives its rows and how a row's record is stored anew (Seed).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/Wait.h"

namespace stored {

// What an opening of the editor showed: the field the other writer changes, the field the operator edits.
struct Opening {
    std::string changed, edited;
    bool operator==(const Opening&) const = default;
};
inline void PrintTo(const Opening& o, std::ostream* os) { *os << "{" << o.changed << ", " << o.edited << "}"; }

inline constexpr const char* kChanged = "The record was changed elsewhere";
inline constexpr const char* kDeleted = "The record was deleted elsewhere";

// The other writer: a connection of its own to file.
inline void Other(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, testwait::kBoundMs);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// The first column of the first row sql reads from file ("" when none).
inline std::string Read(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, testwait::kBoundMs);
    sqlite3_stmt* q = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW &&
        sqlite3_column_text(q, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// One editor or form of a stored record, as the operator drives it.
class EditorRow {
public:
    virtual ~EditorRow() = default;
    virtual const char* Name() const = 0;  // the editor's (form's) class
    virtual std::string File() const = 0;  // the record's database
    virtual std::string Table() const = 0;
    virtual std::string Seed() const = 0;  // the record stored (the table emptied first)
    virtual std::string Change() const = 0;
    virtual std::string Remove() const = 0;
    virtual std::string Bytes() const = 0;             // every row of the table, each column's type and bytes
    virtual std::string Written() const = 0;           // Bytes after the change and the operator's edit
    virtual Opening Seeded() const = 0;                // what the editor shows of the record as seeded
    virtual Opening ChangedAndEdited() const = 0;      // ... of the change, with her edit kept
    // Opens the editor on the record and OKs it: with typeEdit the operator makes her edit first;
    // meanwhile runs while the editor is open. An editor opened again after a change elsewhere is
    // OKed untouched. Every opening is recorded (Opened).
    virtual void Edit(bool typeEdit, const std::function<void()>& meanwhile) = 0;

    std::string StoredBytes() const { return stored::Read(File(), Bytes()); }
    void Opened(Opening shown)
    {
        openings.push_back(std::move(shown));
        bytesAtOpening.push_back(StoredBytes());
    }
    std::vector<Opening> openings;
    std::vector<std::string> bytesAtOpening;  // the record's bytes as each opening found them
};
using Rows = std::vector<std::unique_ptr<EditorRow>>;

// The four cases over rows. seed stores a row's record anew (and forgets what the operator was told);
// told gives what she was told of stored records since.
struct Table {
    std::function<void(EditorRow&)> seed;
    std::function<std::vector<std::string>()> told;

    void Seed(EditorRow& row)
    {
        Other(row.File(), "DELETE FROM " + row.Table());
        Other(row.File(), row.Seed());
        row.openings.clear();
        row.bytesAtOpening.clear();
        seed(row);
    }
    void AnOKWithoutAnEditKeepsEveryStoredByte(const Rows& rows)
    {
        for (auto& row : rows) {
            SCOPED_TRACE(row->Name());
            Seed(*row);
            const std::string seeded = row->StoredBytes();
            ASSERT_FALSE(seeded.empty());
            row->Edit(false, {});
            EXPECT_EQ(row->openings, std::vector<Opening>{row->Seeded()});
            EXPECT_EQ(row->StoredBytes(), seeded);
            EXPECT_EQ(told(), std::vector<std::string>{});
        }
    }
    void AnEditorOpensOnAChangeMadeBeforeIt(const Rows& rows)
    {
        for (auto& row : rows) {
            SCOPED_TRACE(row->Name());
            Seed(*row);
            row->Edit(false, {});  // shown once, as it was then
            row->openings.clear();
            Other(row->File(), row->Change());
            const std::string changed = row->StoredBytes();
            row->Edit(false, {});
            ASSERT_EQ(row->openings.size(), 1u);
            EXPECT_EQ(row->openings[0].changed, row->ChangedAndEdited().changed);
            EXPECT_EQ(row->StoredBytes(), changed);
            EXPECT_EQ(told(), std::vector<std::string>{});
        }
    }
    void AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept(const Rows& rows)
    {
        for (auto& row : rows) {
            SCOPED_TRACE(row->Name());
            Seed(*row);
            std::string changed;
            row->Edit(true, [&] {
                Other(row->File(), row->Change());
                changed = row->StoredBytes();
            });
            EXPECT_EQ(told(), std::vector<std::string>{kChanged});
            ASSERT_EQ(row->openings.size(), 2u);
            EXPECT_EQ(row->openings[1], row->ChangedAndEdited()) << "the record as stored, with her edit";
            EXPECT_EQ(row->bytesAtOpening[1], changed) << "nothing written over the change";
            EXPECT_EQ(row->StoredBytes(), row->Written()) << "her edit written beside the change";
        }
    }
    void ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten(const Rows& rows)
    {
        for (auto& row : rows) {
            SCOPED_TRACE(row->Name());
            Seed(*row);
            std::string removed;
            row->Edit(true, [&] {
                Other(row->File(), row->Remove());
                removed = row->StoredBytes();
            });
            EXPECT_EQ(told(), std::vector<std::string>{kDeleted});
            EXPECT_EQ(row->openings.size(), 1u);
            EXPECT_EQ(row->StoredBytes(), removed);
        }
    }
};

// What of messages tells of stored records (a page's own "Saved" aside).
inline std::vector<std::string> ToldOfStored(const std::vector<std::string>& messages)
{
    std::vector<std::string> told;
    for (const std::string& m : messages)
        if (m == kChanged || m == kDeleted) told.push_back(m);
    return told;
}

}  // namespace stored
