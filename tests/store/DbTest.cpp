/*
 * Exercises the SQLite wrapper against a real database file in a temporary folder, then the
 * mapping of an open's error code and path to a reason for the operator. Each DbTest case starts
 * from a new file with one empty table, writes rows through Insert and reads them back through
 * prepared statements, so binding, stepping and column reading are checked together. Failures are
 * looked for in three places: the returned values, the thread's LastFailure and the lines written
 * to stderr. FileProblemTest opens no database; it hands over paths and codes directly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "common/TempDir.h"
#include "store/Db.h"
#include "store/FileProblem.h"

#include <filesystem>

namespace {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a database
        // that did not open.
        ASSERT_EQ(db.Open(dir.File("t.db")), SQLITE_OK);
        ASSERT_TRUE(db.Exec("CREATE TABLE T(id integer PRIMARY KEY, name varchar NOT NULL, n integer)"));
    }
    // SQLite numbers the rows 1, 2, 3 in the order of the calls, which later tests rely on. The
    // ASSERT leaves only this helper: the calling test is marked failed but goes on.
    void Insert(const std::string& name, int64_t n = 0)
    {
        store::Stmt s = db.Prepare("INSERT INTO T(name, n) VALUES(?1, ?2)");
        ASSERT_TRUE(s.Bind(1, name).Bind(2, n).Run()) << db.LastError();
    }
    std::vector<std::string> Like(const std::string& text)
    {
        // The C++ literal '\\' reaches SQL as a single backslash, which must be the same escape
        // character that LikeContains writes.
        store::Stmt s = db.Prepare("SELECT name FROM T WHERE name LIKE ?1 ESCAPE '\\' ORDER BY id");
        s.Bind(1, store::LikeContains(text));
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        // Next returns false at the end of the rows and on an error alike; only Failed tells a
        // short result from a complete one.
        EXPECT_FALSE(s.Failed());
        return out;
    }
    // Declared before db, so it is destroyed after it: the connection closes before its folder
    // goes.
    TempDir dir;
    store::Db db;
};

}  // namespace

TEST_F(DbTest, TextsTravelUnchanged)
{
    // The two-byte text ends in 0x5C, the backslash, and is not valid UTF-8, so it shows that
    // bytes are neither escaped nor converted. The empty text must be bound as text, since a NULL
    // would be refused by the NOT NULL column.
    const std::string texts[] = {"O'Brien", "x'); DROP TABLE T;--", "\"q\"", "%", "_", "\\", "a;--b",
                                 std::string("\x81\x5C", 2), ""};
    for (const auto& t : texts) Insert(t);
    store::Stmt s = db.Prepare("SELECT name FROM T ORDER BY id");
    for (const auto& t : texts) {
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(s.Text(0), t);
        EXPECT_EQ(s.Text("name"), t);
    }
    EXPECT_FALSE(s.Next());
    EXPECT_FALSE(s.Failed());
}

TEST_F(DbTest, LikePatternsMatchTheirTextLiterally)
{
    // Some rows are there to be found by mistake: with its % unescaped, "0%" would also find
    // "1000". A lone unescaped backslash would make the pattern's closing % literal and find
    // "100%" instead of "c:\dir".
    for (const char* t : {"O'Brien", "100%", "1000", "a_b", "axb", "c:\\dir", "c:dir"}) Insert(t);
    struct Case {
        const char* search;
        std::vector<std::string> found;
    } cases[] = {
        {"'", {"O'Brien"}},
        {"%", {"100%"}},
        {"_", {"a_b"}},
        {"\\", {"c:\\dir"}},
        {"0%", {"100%"}},
        {"", {"O'Brien", "100%", "1000", "a_b", "axb", "c:\\dir", "c:dir"}},
        {"o'b", {"O'Brien"}},  // ASCII letters match in any case
    };
    for (const auto& c : cases) EXPECT_EQ(Like(c.search), c.found) << c.search;
    EXPECT_EQ(store::EscapeLike("a%b_c\\d"), "a\\%b\\_c\\\\d");
}

TEST_F(DbTest, NumbersAndColumnsByName)
{
    // 4294967295 is the largest unsigned 32-bit value; cut to a signed 32-bit int on the way it
    // would come back as -1.
    Insert("big", int64_t(4294967295u));
    store::Stmt s = db.Prepare("SELECT n, name, NULL AS z FROM T");
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.Int64("n"), 4294967295);
    EXPECT_EQ(s.Text("z"), "");
    // An unknown column name reads as 0 and a NULL as empty text, so a misspelt name does not show
    // itself as an error.
    EXPECT_EQ(s.Int("missing"), 0);
    EXPECT_EQ(s.ColumnIndex("name"), 1);
}

TEST_F(DbTest, CachedStatementsResetAndNest)
{
    Insert("a");
    Insert("b");
    const std::string sql = "SELECT name FROM T ORDER BY id";
    store::Stmt outer = db.Prepare(sql);
    ASSERT_TRUE(outer.Next());
    {
        // The same SQL while the first is mid-way gets a statement of its own.
        store::Stmt inner = db.Prepare(sql);
        ASSERT_TRUE(inner.Next());
        EXPECT_EQ(inner.Text(0), "a");
    }
    ASSERT_TRUE(outer.Next());
    EXPECT_EQ(outer.Text(0), "b");
    // Ends the outer use first. While it is mid-way, the same SQL would get a separate statement
    // and the reset would not be tested.
    outer = store::Stmt();
    store::Stmt again = db.Prepare(sql);  // reset: starts from the first row
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.Text(0), "a");

    store::Stmt bad = db.Prepare("SELECT nope FROM T");
    EXPECT_FALSE(bad.Ok());
    EXPECT_FALSE(bad.Next());
    EXPECT_TRUE(bad.Failed());
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted)
{
    {
        // Insert uses the same connection, so its row belongs to this transaction and is undone
        // when tx leaves the block without Commit.
        store::Transaction tx(db);
        ASSERT_TRUE(tx.Ok());
        Insert("gone");
    }
    {
        store::Transaction tx(db);
        Insert("kept");
        EXPECT_TRUE(tx.Commit());
    }
    // One joined value checks both blocks at once: a failed rollback would give "gone,kept".
    store::Stmt s = db.Prepare("SELECT group_concat(name) FROM T");
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.Text(0), "kept");
}

TEST_F(DbTest, IdListsBindAsOneValue)
{
    for (int i = 0; i < 5; ++i) Insert("r" + std::to_string(i));
    store::Stmt s = db.Prepare("SELECT count(*) FROM T WHERE id IN (SELECT value FROM json_each(?1))");
    // The whole list is one bound value, so the SQL stays the same for any length. Ids 1 and 3
    // exist among the five rows and 4294967295 does not, hence a count of 2.
    s.Bind(1, store::JsonIdList(std::vector<unsigned>{1, 3, 4294967295u}));
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.Int(0), 2);
}

TEST_F(DbTest, EachFailureIsLoggedOnceWithSqlitesMessageAndNoValue)
{
    Insert("first");
    auto lines = [](const std::string& log, const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    testing::internal::CaptureStderr();
    store::Stmt bad = db.Prepare("SELECT nope FROM T");
    EXPECT_FALSE(bad.Next());
    EXPECT_EQ(bad.Code(), SQLITE_ERROR);

    // A step that fails keeps failing without another line; the value bound never reaches the log.
    store::Stmt dup = db.Prepare("INSERT INTO T(id, name) VALUES(?1, ?2)");
    // Id 1 was taken by the row inserted at the start, so this breaks the primary key.
    dup.Bind(1, 1).Bind(2, "s3cret-value");
    EXPECT_FALSE(dup.Run());
    EXPECT_FALSE(dup.Next());
    EXPECT_EQ(dup.Code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(store::LastFailure().code, SQLITE_CONSTRAINT);
    EXPECT_NE(store::LastFailure().text.find("UNIQUE"), std::string::npos);
    store::Failure elsewhere{-1, "x"};
    // Starting from -1 shows that the other thread really wrote the 0; the join makes it safe to
    // read here.
    std::thread([&] { elsewhere = store::LastFailure(); }).join();
    EXPECT_EQ(elsewhere.code, 0);  // kept per thread

    // Reset forgets the step failure: the statement runs again with new values.
    dup.Reset();
    EXPECT_TRUE(dup.Bind(1, 2).Bind(2, "second").Run());

    EXPECT_FALSE(db.Exec("DROP TABLE missing"));
    // A database that is not open (its open failed, and said so once) fails every statement without a line.
    EXPECT_FALSE(store::Stmt(nullptr, "SELECT 1").Next());
    EXPECT_EQ(store::LastFailure().code, SQLITE_MISUSE);
    EXPECT_EQ(store::LastFailure().text, "the database is not open");
    const std::string log = testing::internal::GetCapturedStderr();
    // One line each for the failed prepare, the failed step and the failed exec; the repeated Next
    // and the null database add none.
    EXPECT_EQ(lines(log, "\n"), 3u) << log;
    EXPECT_EQ(lines(log, "database t.db: prepare failed (1): no such column: nope [SELECT nope FROM T]"), 1u) << log;
    EXPECT_EQ(lines(log, "step failed (19): UNIQUE constraint failed: T.id [INSERT INTO T(id, name) VALUES(?1, ?2)]"), 1u)
        << log;
    EXPECT_EQ(lines(log, "exec failed (1): no such table: missing"), 1u) << log;
    EXPECT_EQ(lines(log, "the database is not open"), 0u) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);

    // The open that failed is the one line that tells it, naming the file.
    testing::internal::CaptureStderr();
    store::Db missing;
    const std::string path = dir.File("no-such-folder/x.db");
    EXPECT_NE(missing.OpenExisting(path), SQLITE_OK);
    EXPECT_FALSE(missing.Exec("SELECT 1"));
    const std::string opened = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(opened, "\n"), 1u) << opened;
    EXPECT_EQ(lines(opened, "open failed"), 1u) << opened;
    EXPECT_EQ(lines(opened, path), 1u) << opened;
}

TEST_F(DbTest, ImmediateTransactionTakesTheWriteLockFirst)
{
    store::Db other;
    ASSERT_EQ(other.Open(dir.File("t.db")), SQLITE_OK);
    // With no busy timeout the second connection is refused at once. A wait would be useless, as
    // this same thread holds the lock.
    sqlite3_busy_timeout(other.Handle(), 0);
    store::Transaction tx(db, store::Transaction::kImmediate);
    ASSERT_TRUE(tx.Ok());
    testing::internal::CaptureStderr();
    store::Transaction theirs(other, store::Transaction::kImmediate);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(theirs.Ok());
    EXPECT_EQ(theirs.Code(), SQLITE_BUSY);
    EXPECT_FALSE(theirs.Commit());
    EXPECT_TRUE(tx.Commit());
}

// Pages written and read stay in a connection's memory up to its bound, and no further; a smaller
// bound set later gives the rest back.
TEST_F(DbTest, AConnectionKeepsAtMostItsBoundOfPagesInMemory)
{
    const std::string row(1000, 'r');
    {
        store::Transaction tx(db);
        // About three times the bound in row text, so the cache cannot hold the table and has to
        // drop pages.
        for (int i = 0; i < 3 * store::kPageCacheKiB; ++i) Insert(row, i);
        ASSERT_TRUE(tx.Commit());
    }
    store::Stmt all = db.Prepare("SELECT SUM(LENGTH(name)) FROM T");
    ASSERT_TRUE(all.Next());
    EXPECT_EQ(all.Int64(0), 3000 * store::kPageCacheKiB);
    // Ends the read, so that no open cursor keeps pages in use while the memory is measured.
    all.Reset();
    auto kept = [&] {
        int used = 0, highest = 0;
        EXPECT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
        return used;
    };
    // The bound counts pages with their headers; the memory they take is a few per cent more, and
    // the connection keeps a page buffer of its own.
    auto bound = [](int kib) { return kib * 1024 / 20 * 21 + 8 * 1024; };
    // The lower limit keeps the test meaningful: a connection that cached almost nothing would
    // pass the upper one.
    EXPECT_GT(kept(), store::kPageCacheKiB * 1024 * 3 / 4);
    EXPECT_LE(kept(), bound(store::kPageCacheKiB));
    store::BoundPageCache(db.Handle(), 64);
    // Nothing runs between the call and this measurement, so the pages must be given back by the
    // call itself. For 64 KiB the limit is 65536 / 20 * 21 + 8192 = 76988 bytes.
    EXPECT_LE(kept(), bound(64));
}

TEST(FileProblemTest, TheReasonIsTheOneTheOperatorCanActOn)
{
    TempDir dir;
    const std::string junk = dir.Write("junk.db", std::string(4096, 'j'));
    const std::string good = dir.Write("good.db", "");
    std::filesystem::create_directories(dir.File("folder.db"));
    // The same good path under several codes shows the code deciding, while SQLITE_CANTOPEN on an
    // absent path and on a folder shows the path deciding. Extended codes carry the primary one in
    // their low byte: SQLITE_READONLY_DBMOVED is 1032, and 1032 & 255 = 8, SQLITE_READONLY.
    struct Case {
        std::string path;
        int code;
        store::FileProblem problem;
    } cases[] = {
        {good, SQLITE_OK, store::FileProblem::None},
        {dir.File("no/such/folder/x.db"), SQLITE_CANTOPEN, store::FileProblem::Missing},
        {junk, SQLITE_NOTADB, store::FileProblem::Damaged},
        {good, SQLITE_CORRUPT, store::FileProblem::Damaged},
        {dir.File("folder.db"), SQLITE_CANTOPEN, store::FileProblem::NotAFile},
        {good, SQLITE_READONLY, store::FileProblem::ReadOnly},
        {good, SQLITE_READONLY_DBMOVED, store::FileProblem::ReadOnly},
        {good, SQLITE_FULL, store::FileProblem::DiskFull},
        // An I/O error on a disk with room, under no file-size limit: neither damage nor want of room.
        {good, SQLITE_IOERR_SHMOPEN, store::FileProblem::IoError},
        {good, SQLITE_BUSY, store::FileProblem::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(store::DiagnoseOpen(c.path, c.code), c.problem) << c.path << " " << c.code;
    // None has no text key, so a caller must test for null before looking one up.
    EXPECT_EQ(store::FileProblemKey(store::FileProblem::None), nullptr);
}
