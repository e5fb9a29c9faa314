// The pass-record pages over a large record table, and the snapshot page's tiles.
//  1. Through the pass-record controller (the staff record page's list half, five cards a page, the
//     person of each card and two pictures read, the search's log line written): the search (count and
//     first page, until the status arrives), the count alone (until the count arrives) and the last
//     page, for all records (kind 32), a name (33, a LIKE), an advanced search over one week (36) and
//     abnormal temperatures (37), at each table size. Baseline, in the same run, alternating with it:
//     the same count and page in bare SQL (bench/BareSql.h: statements written by hand on a raw
//     connection to the same file, the whole list counted from the counter table the file's triggers
//     keep, the page by key, the last page the list's tail read backwards, each card's person by its id,
//     the pictures read with pread from files kept open, the log line one synced insert).
//     Goals: within 1.5x the bare SQL; at 1 000 000 records the first page within 200 ms, the count
//     within 1 s, a search's memory growth under 50 MB.
//     Before them, the first search right after a start:
//     - on a record file without its list indexes (as an older program left it): each kind searched
//       at once after the open, while the store makes the indexes on its own thread (goal: within 3 s
//       at 1 000 000 records), and the time the making took (the terminals' listener opens after it);
//     - after a plain restart (the indexes in the file): each kind's first search against its second
//       (goal <= 1.5), beside bare SQLite's first synced insert on a fresh connection against its
//       second (information: what a fresh log costs).
//     The same two through the pass-record page itself, as the operator clicks it (the whole list and
//     a name, until the cards are shown).
//  2. The snapshot page's search: 24 tiles with 30 KB JPEG pictures read, decoded and shown, against
//     reading the same 24 pictures' bytes alone with pread from the file kept open (goal: under 300 ms).
// Every figure: min / median over the runs (after one warm-up round), the ratio of the medians, the
// absolute times beside. Verdict lines begin with "VERDICT".
// Usage: bench_record_pages [rows,rows,...] [runs]   (default 100000,1000000 5)
#include <QApplication>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/AgedStore.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "bench/FacePicture.h"
#include "bench/PageBench.h"
#include "common/OldRecordFile.h"
#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "records/RecordInfoMngDlg.h"
#include "records/SnapInfoMngDlg.h"
#include "records/core/RecordInfoMngControl.h"
#include "store/BlobStore.h"
#include "store/Redundance.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPersons = 10000;
constexpr int kCards = 5;

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// ---- the controller's side ---------------------------------------------------------------------

// What the controller's callbacks reported for the query running now (its worker calls them).
struct Reports {
    std::mutex lock;
    std::condition_variable done;
    int status = 0, total = -1, rows = 0;
    Clock::time_point countAt;
} g_reports;

void OnRow(unsigned, int, const void*)
{
    std::lock_guard l(g_reports.lock);
    ++g_reports.rows;
}
void OnCount(int total)
{
    std::lock_guard l(g_reports.lock);
    g_reports.total = total;
    g_reports.countAt = Clock::now();
}
void OnStatus(int status)
{
    std::lock_guard l(g_reports.lock);
    g_reports.status = status;
    g_reports.done.notify_all();
}
void OnResult(int) {}

struct Timed {
    double ms = 0, countMs = 0, growthKb = 0;
    int rows = 0, total = 0;
};

// Runs one query of the controller and waits for its status; the peak memory is measured from the
// resident size at its start.
template <class Start>
Timed RunQuery(Start start)
{
    {
        std::lock_guard l(g_reports.lock);
        g_reports.status = 0, g_reports.total = -1, g_reports.rows = 0;
    }
    bench::ResetPeakMemory();
    const long rss = bench::StatusKb("VmRSS:");
    const auto t0 = Clock::now();
    start();
    std::unique_lock l(g_reports.lock);
    g_reports.done.wait(l, [] { return g_reports.status != 0; });
    Timed t;
    t.ms = MsSince(t0);
    t.countMs = g_reports.total >= 0 ? std::chrono::duration<double, std::milli>(g_reports.countAt - t0).count() : 0;
    t.growthKb = double(bench::StatusKb("VmHWM:") - rss);
    t.rows = g_reports.rows;
    t.total = std::max(0, g_reports.total);
    return t;
}

// A call on this thread, timed, with the growth of the peak memory over it.
template <class Fn>
Timed Measure(Fn fn)
{
    bench::ResetPeakMemory();
    const long rss = bench::StatusKb("VmRSS:");
    const auto start = Clock::now();
    fn();
    Timed t;
    t.ms = MsSince(start);
    t.growthKb = double(bench::StatusKb("VmHWM:") - rss);
    return t;
}

// ---- the baseline: the same count and page in bare SQL -----------------------------------------

// What the bare side needs of a search: its condition in hand-written SQL and its first value.
struct BareSearch {
    const char* where;      // the list's rows
    bool newestFirst;       // by (createTimeNO, dwID) descending; else by dwID
    std::string text{};     // ?1 when not empty (a LIKE pattern)
    int64_t from = 0, to = 0;  // ?1 and ?2 when to > 0 (a span of createTimeNO)
    // The whole list's count, read from the counter table the file's triggers keep (live rows for each
    // user type and picture flag), as an engineer counts a list of a million rows; null: COUNT(*).
    const char* counter = nullptr;
};

class BareRecords {
public:
    BareRecords(const std::string& folder)
        : records_(folder + "/Data/data/RecordItemEx.db"), persons_(folder + "/Data/data/PersonItemEx.db"),
          log_(folder + "/bare-log.db"), recordPictures_(folder + "/Data/Picture/Record"),
          personPictures_(folder + "/Data/Picture/User")
    {
    }

    // The search as the operator's Search asks it: the log line, the count, the first page.
    size_t Search(const BareSearch& s, int64_t& total)
    {
        log_.Write(81, "Comparison record search");
        total = Count(s);
        return Page(s, 0, total);
    }

    // The count as the search reports it, after its log line.
    int64_t LogAndCount(const BareSearch& s)
    {
        log_.Write(81, "Comparison record search");
        return Count(s);
    }

    int64_t Count(const BareSearch& s)
    {
        const std::string sql = s.counter ? s.counter : std::string("SELECT COUNT(*) FROM RecordItemTable WHERE ") + s.where;
        sqlite3_stmt* st = records_.Stmt(Keep(sql));
        Bind(st, s);
        return records_.Scalar(st);
    }

    // The page from row `first` (0 or the last page's first row): its records, each card's person and
    // two pictures. Returns the bytes read, to keep the reads alive.
    size_t Page(const BareSearch& s, int64_t first, int64_t total)
    {
        const bool last = first > 0;
        const int64_t n = last ? total - first : kCards;
        const char* order = s.newestFirst ? (last ? "createTimeNO, dwID" : "createTimeNO DESC, dwID DESC")
                                          : (last ? "dwID DESC" : "dwID");
        const std::string sql = std::string("SELECT dwID, stCreateTime, fSimilarity1, fSimilarity2, dwStatus, "
                                            "dwVerfyType, dwChn, szPicPath1, dwDeviceID, dwCustomizeID, createTimeNO "
                                            "FROM RecordItemTable WHERE ") +
                                s.where + " ORDER BY " + order + " LIMIT ?9";
        sqlite3_stmt* st = records_.Stmt(Keep(sql));
        Bind(st, s);
        sqlite3_bind_int64(st, 9, n);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(st, 1);
            bytes += recordPictures_.Read(reinterpret_cast<const char*>(sqlite3_column_text(st, 7))).size();
            bytes += Person(sqlite3_column_int64(st, 9));
        }
        sqlite3_reset(st);
        return bytes;
    }

private:
    // The card's person: its live row, else its newest; and its photo.
    size_t Person(int64_t id)
    {
        sqlite3_stmt* st = persons_.Stmt(
            "SELECT dwID, szName, dwGender, szIDCard, szTelNum1, szGroupInfo, szPicPath FROM PersonItemTable "
            "WHERE dwCustomizeID = ?1 ORDER BY dwbDelete, dwID DESC LIMIT 1");
        sqlite3_bind_int64(st, 1, id);
        size_t bytes = 0;
        if (sqlite3_step(st) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(st, 1);
            bytes += personPictures_.Read(reinterpret_cast<const char*>(sqlite3_column_text(st, 6))).size();
        }
        sqlite3_reset(st);
        return bytes;
    }
    static void Bind(sqlite3_stmt* st, const BareSearch& s)
    {
        if (!s.text.empty()) sqlite3_bind_text(st, 1, s.text.c_str(), -1, SQLITE_TRANSIENT);
        if (s.to > 0) sqlite3_bind_int64(st, 1, s.from), sqlite3_bind_int64(st, 2, s.to);
    }
    // The statements' texts live as long as the connection caches them.
    const char* Keep(const std::string& sql)
    {
        for (const std::string& k : texts_)
            if (k == sql) return k.c_str();
        return texts_.emplace_back(sql).c_str();
    }

    std::deque<std::string> texts_;
    bare::Db records_, persons_;
    bare::LogFile log_;
    bare::Pictures recordPictures_, personPictures_;
};

// ---- figures --------------------------------------------------------------------------------------

using Figure = std::vector<double>;

// One line of figures; its ratio of the medians.
double Print(const char* what, const Figure& subject, const Figure& base)
{
    const bench::Stats s = bench::Of(subject), b = bench::Of(base);
    std::printf("    %-20s controller %9.2f / %9.2f ms  bare SQL %9.2f / %9.2f ms  ratio %6.3f\n", what, s.min,
                s.median, b.min, b.median, s.median / b.median);
    return s.median / b.median;
}

struct Search {
    const char* what;
    int kind;
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    BareSearch bare{};
};

// The store of one size: persons, `rows` records (every 50th with an abnormal temperature), one
// 30 KB pass picture and one registered photo that every row names.
void MakeStore(const std::string& folder, int rows, const std::string& picture)
{
    if (Store()->OpenDataBase() != 1) std::exit(1);
    Store()->CloseDataBase();
    char ref[blob::kRefSize];
    if (blob::Append(blob::kRecordPicture, picture.data(), picture.size(), ref) != blob::kDone ||
        blob::Append(blob::kPersonPicture, picture.data(), picture.size(), ref) != blob::kDone)
        std::exit(1);
    aged::FillPersons(folder, kPersons, 50);
    sqlite3* h = aged::OpenRaw(folder + "/Data/data/RecordItemEx.db");
    aged::FillRecords(h, rows, kPersons);
    aged::Exec(h, "UPDATE RecordItemTable SET dwbAbnormal = 1 WHERE dwID % 50 = 0");
    sqlite3_close(h);
}

// The first search right after a start, `rounds` times, each with the store opened again (its
// connections fresh, as after a restart); search(k) runs search k once and gives its time.
// With `drop`, the file is opened without its list indexes each time (as an older program left it):
// every kind is searched at once after the open, while the store makes them, then once more after
// they are made. Without, each kind's first search is against its second. Gives, for each kind, the
// median of the first search (drop) or of the ratio first / second.
template <class SearchOnce>
std::vector<double> FirstSearches(const char* through, const std::string& folder, const std::vector<const char*>& names,
                                  int rounds, bool drop, const SearchOnce& search)
{
    std::vector<double> open, making;
    std::vector<Figure> first(names.size()), second(names.size()), ratio(names.size());
    std::vector<int> whileMaking(names.size());
    for (int r = 0; r < rounds; ++r) {
        Store()->CloseDataBase();
        if (drop && !oldfile::DropRecordIndexes(folder + "/Data/data/RecordItemEx.db")) std::exit(1);
        const auto t0 = Clock::now();
        if (Store()->OpenDataBase() != 1) std::exit(1);
        open.push_back(MsSince(t0));
        for (size_t k = 0; k < names.size(); ++k) {
            first[k].push_back(search(k));
            whileMaking[k] += Store()->MakingIndexes(CDataBaseOperation::TB_RECORDITEM);
            if (drop) continue;
            second[k].push_back(search(k));
            ratio[k].push_back(first[k].back() / std::max(second[k].back(), 1e-6));
        }
        Store()->WaitForListIndexes();
        making.push_back(MsSince(t0));
        if (drop)
            for (size_t k = 0; k < names.size(); ++k) second[k].push_back(search(k));
    }
    std::vector<double> out;
    if (drop) {
        std::printf("  %s, the record file opened without its list indexes, %d times: open %.1f / %.1f ms, indexes "
                    "made %.0f / %.0f ms after it began; each kind searched at once after the open (its indexes "
                    "being made), and again once they were made:\n",
                    through, rounds, bench::Of(open).min, bench::Of(open).median, bench::Of(making).min,
                    bench::Of(making).median);
        for (size_t k = 0; k < names.size(); ++k) {
            std::printf("    %-24s at once %8.2f / %8.2f ms (indexes still being made at its end in %d of %d)  "
                        "with the indexes %8.2f / %8.2f ms\n",
                        names[k], bench::Of(first[k]).min, bench::Of(first[k]).median, whileMaking[k], rounds,
                        bench::Of(second[k]).min, bench::Of(second[k]).median);
            out.push_back(bench::Of(first[k]).median);
        }
        out.push_back(bench::Of(making).median);
        return out;
    }
    std::printf("  %s, the record file opened with its indexes (a restart), %d times: open %.1f / %.1f ms; each "
                "search's first run against its second:\n",
                through, rounds, bench::Of(open).min, bench::Of(open).median);
    for (size_t k = 0; k < names.size(); ++k) {
        std::printf("    %-24s first %8.2f / %8.2f ms  second %8.2f / %8.2f ms  ratio %5.2f / %5.2f (goal <= 1.5)\n",
                    names[k], bench::Of(first[k]).min, bench::Of(first[k]).median, bench::Of(second[k]).min,
                    bench::Of(second[k]).median, bench::Of(ratio[k]).min, bench::Of(ratio[k]).median);
        out.push_back(bench::Of(ratio[k]).median);
    }
    return out;
}

// The verdicts of the first searches: at once on a file without its indexes (within 3 s at 1 000 000
// records and proportionally below), and after a restart (<= 1.5x the second).
void FirstVerdicts(const char* through, int rows, const std::vector<const char*>& names,
                   const std::vector<double>& withoutIndexes, const std::vector<double>& restart)
{
    const double limitMs = 3000.0 * std::max(rows, 100000) / 1e6;
    for (size_t k = 0; k < names.size(); ++k) {
        bench::Verdict(bench::Text("record pages %d: %s, first search %s on a file without its indexes", rows,
                                   through, names[k]),
                       bench::Text("%.0f ms (median)", withoutIndexes[k]), bench::Text("<= %.0f ms", limitMs),
                       withoutIndexes[k] <= limitMs);
        bench::Verdict(bench::Text("record pages %d: %s, first search %s after a restart", rows, through, names[k]),
                       bench::Text("%.2fx the second (median of the ratios)", restart[k]), "<= 1.5x",
                       restart[k] <= 1.5);
    }
    std::printf("  information: the indexes of %d records made in %.0f ms (median); the terminals' listener opens "
                "after them\n",
                rows, withoutIndexes.back());
}

// Bare SQLite beside the store's first search: a fresh connection's first one-row insert into a file
// in write-ahead-log mode with synced commits (as the search's log line) against its second. The
// first starts the log: its header is written and synced, and its folder synced, before the row's
// own sync.
void FirstInserts(const std::string& folder, int rounds)
{
    const std::string path = folder + "/first-insert.db";
    {
        sqlite3* h = aged::OpenRaw(path);
        aged::Exec(h, "PRAGMA journal_mode = WAL");
        aged::Exec(h, "CREATE TABLE IF NOT EXISTS Lines(id INTEGER PRIMARY KEY, info TEXT, type INTEGER)");
        sqlite3_close(h);
    }
    Figure first, second, ratio;
    for (int r = 0; r < rounds; ++r) {
        sqlite3* h = aged::OpenRaw(path);
        aged::Exec(h, "PRAGMA synchronous = FULL");
        aged::Exec(h, "SELECT COUNT(*) FROM Lines");
        auto insert = [h] {
            return bench::Ms([h] { aged::Exec(h, "INSERT INTO Lines(info, type) VALUES('Comparison record search', 83)"); });
        };
        first.push_back(insert());
        second.push_back(insert());
        ratio.push_back(first.back() / std::max(second.back(), 1e-6));
        sqlite3_close(h);
    }
    std::printf("  bare SQLite, a fresh connection's first synced one-row insert against its second, %d rounds: "
                "first %.2f / %.2f ms  second %.2f / %.2f ms  ratio %.2f / %.2f\n",
                rounds, bench::Of(first).min, bench::Of(first).median, bench::Of(second).min, bench::Of(second).median,
                bench::Of(ratio).min, bench::Of(ratio).median);
}

// The operator's Search on the pass-record page (the cards' pictures decoded and the page painted), the
// first after the store opened the record file against the second: the whole list, and a name.
void FirstPageSearches(const std::string& folder, int rows, int rounds)
{
    CRecordInfoMngDlg* page = TSingleton<CRecordInfoMngDlg>::GetInstance();
    page->Create(nullptr);
    page->resize(1756, 906);
    page->show();
    const int items[] = {CRecordInfoMngDlg::PICK_ALL, CRecordInfoMngDlg::PICK_NAME};
    const char* const texts[] = {"", "Person 12"};
    auto search = [&](size_t k) {
        page->SearchCombo()->SetCurSel(items[k]);
        page->SearchEdit()->setText(QString::fromUtf8(texts[k]));
        const double ms = bench::Ms([&] {
            page->Search();
            bench::WaitShown(*page);
        });
        page->Control().WaitIdle();  // before the store closes
        return ms;
    };
    const std::vector<const char*> names{"all records", "name \"Person 12\""};
    const char* through = "the pass-record page's Search (until the cards are shown)";
    const std::vector<double> without = FirstSearches(through, folder, names, rounds, true, search);
    const std::vector<double> restart = FirstSearches(through, folder, names, rounds, false, search);
    FirstVerdicts("the page", rows, names, without, restart);
    page->hide();
}

void BenchRecords(int rows, int runs, const std::string& picture)
{
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    const auto t0 = Clock::now();
    MakeStore(dir.Path(), rows, picture);
    const double fillS = MsSince(t0) / 1000;
    if (Store()->OpenDataBase() != 1) std::exit(1);
    std::printf("%d records (%d persons, 30 KB pictures), made in %.1f s\n", rows, kPersons, fillS);
    {
        // Every search writes a log line durably; alone, for the scale of the figures below.
        std::vector<double> log;
        for (int i = 0; i < 7; ++i)
            log.push_back(bench::Ms([] {
                CRedundance::WriteSystemLog(LANG_KEY("Comparison record search", "SYSTEM LOG"), LOG_RECORD_SEARCH, 0, 0);
            }));
        std::printf("  the search's log line written alone: %.2f / %.2f ms\n", bench::Of(log).min, bench::Of(log).median);
    }

    std::vector<Search> searches(4);
    const char* const staff = "dwUserType = 0 AND dwbExistPic = 1 AND dwbDelete = 0";
    searches[0] = {"all records (32)", ST_RECORD_ALL};
    searches[0].bare = {staff, true};
    searches[0].bare.counter =
        "SELECT COALESCE(SUM(dwCount), 0) FROM RecordItemCountTable WHERE dwUserType = 0 AND dwbExistPic = 1";
    searches[1] = {"name \"Person 12\" (33)", ST_RECORD_NAME};
    std::strcpy(searches[1].cond.szName, "Person 12");
    searches[1].bare = {"szName LIKE ?1 AND dwUserType = 0 AND dwbExistPic = 1 AND dwbDelete = 0", true,
                        "%Person 12%"};
    searches[2] = {"advanced, a week (36)", ST_RECORD_ADVANCED};
    searches[2].cond.stBeginTime = {2024, 1, 8, 0, 0, 0, 0};
    searches[2].cond.stEndTime = {2024, 1, 14, 0, 23, 59, 59};
    searches[2].cond.dwMaxAge = 200;
    searches[2].cond.dwGender = 2;
    // Ages 0 to 200 and either gender take every row: the bare query leaves them out.
    searches[2].bare = {"createTimeNO BETWEEN ?1 AND ?2 AND dwUserType = 0 AND dwbExistPic = 1 AND dwbDelete = 0",
                        true, "", bare::TimeNo(2024, 1, 8, 0, 0, 0), bare::TimeNo(2024, 1, 14, 23, 59, 59)};
    searches[3] = {"abnormal temp. (37)", ST_RECORD_ABNORMAL};
    searches[3].bare = {"dwUserType = 0 AND dwbAbnormal = 1 AND dwbDelete = 0", false};

    {
        CRecordInfoMngControl control;
        control.SetPageCallbacks({&OnRow, &OnCount, &OnStatus, &OnResult, nullptr});
        BareRecords bare(dir.Path());
        size_t seen = 0;
        // One round of a search: the controller's search and last page, then the baseline's three calls.
        struct Round {
            Timed search, last, bSearch, bCount, bLast;
        };
        auto round = [&](const Search& s) {
            control.SetQuery(s.cond, s.condEx, s.kind);
            Round r;
            r.search = RunQuery([&] { control.StartSearch(kCards); });
            const unsigned lastFirst = r.search.total > 0 ? unsigned(r.search.total - 1) / kCards * kCards : 0;
            r.last = RunQuery([&] { control.StartPage(int(lastFirst), kCards); });
            if (r.search.rows == 0 && r.search.total > 0) std::fprintf(stderr, "the controller showed no cards\n");
            int64_t total = 0;
            r.bSearch = Measure([&] { seen += bare.Search(s.bare, total); });
            if (total != r.search.total)
                std::fprintf(stderr, "%s: bare SQL counted %lld, the controller %d\n", s.what, (long long)total,
                             r.search.total);
            r.bCount = Measure([&] { seen += size_t(bare.LogAndCount(s.bare)); });
            r.bLast = Measure([&] { seen += bare.Page(s.bare, lastFirst, total); });
            return r;
        };
        auto searchOnce = [&](size_t k) {
            control.SetQuery(searches[k].cond, searches[k].condEx, searches[k].kind);
            return RunQuery([&] { control.StartSearch(kCards); }).ms;
        };
        std::vector<const char*> names;
        for (const Search& s : searches) names.push_back(s.what);
        const int rounds = std::max(3, runs);
        const std::vector<double> without =
            FirstSearches("through the controller", dir.Path(), names, rounds, true, searchOnce);
        const std::vector<double> restart =
            FirstSearches("through the controller", dir.Path(), names, rounds, false, searchOnce);
        FirstVerdicts("the controller", rows, names, without, restart);
        FirstInserts(dir.Path(), rounds);
        FirstPageSearches(dir.Path(), rows, rounds);
        for (const Search& s : searches) {
            Figure search, count, last, bSearch, bCount, bLast;
            Round cold;
            for (int run = 0; run <= runs; ++run) {
                const Round r = round(s);
                if (run == 0) {  // a warm-up round: shown apart
                    cold = r;
                    continue;
                }
                search.push_back(r.search.ms), count.push_back(r.search.countMs), last.push_back(r.last.ms);
                bSearch.push_back(r.bSearch.ms), bCount.push_back(r.bCount.ms), bLast.push_back(r.bLast.ms);
            }
            std::printf("  %s: %d found; warm-up round: search %.1f ms, last page %.1f ms\n", s.what,
                        cold.search.total, cold.search.ms, cold.last.ms);
            const double rs = Print("count + first page", search, bSearch);
            Print("count", count, bCount);
            const double rl = Print("last page", last, bLast);
            bench::Verdict(bench::Text("record pages %d: %s, count + first page", rows, s.what),
                           bench::Text("%.2f ms against bare SQL %.2f ms, %.2fx", bench::Of(search).median,
                                       bench::Of(bSearch).median, rs),
                           "<= 1.5x", rs <= 1.5);
            bench::Verdict(bench::Text("record pages %d: %s, last page", rows, s.what),
                           bench::Text("%.2f ms against bare SQL %.2f ms, %.2fx", bench::Of(last).median,
                                       bench::Of(bLast).median, rl),
                           "<= 1.5x", rl <= 1.5);
            if (rows >= 1000000) {
                bench::Verdict(bench::Text("record pages %d: %s, first page", rows, s.what),
                               bench::Text("%.1f ms (median)", bench::Of(search).median), "< 200 ms",
                               bench::Of(search).median < 200);
                bench::Verdict(bench::Text("record pages %d: %s, count", rows, s.what),
                               bench::Text("%.1f ms (median)", bench::Of(count).median), "< 1000 ms",
                               bench::Of(count).median < 1000);
            }
        }
        // Memory apart from the times: large blocks now come from the system and go back to it when
        // freed (glibc otherwise raises this bound after the first large free and keeps later blocks
        // resident), so that a call's peak shows what it allocates, not what an earlier call left.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        std::printf("  peak resident memory growth of one call, MB (the largest of 2 rounds): controller search "
                    "(count + first page) / last page | bare SQL search / count / last page\n");
        double most = 0;
        for (const Search& s : searches) {
            double m[5] = {};
            for (int run = 0; run < 2; ++run) {
                const Round r = round(s);
                const double kb[5] = {r.search.growthKb, r.last.growthKb, r.bSearch.growthKb, r.bCount.growthKb,
                                      r.bLast.growthKb};
                for (int i = 0; i < 5; ++i) m[i] = std::max(m[i], kb[i] / 1024);
            }
            most = std::max({most, m[0], m[1]});
            std::printf("    %-24s controller %6.1f / %6.1f | bare SQL %7.1f / %7.1f / %7.1f\n", s.what, m[0], m[1],
                        m[2], m[3], m[4]);
        }
        bench::Verdict(bench::Text("record pages %d: memory growth of a search or page", rows),
                       bench::Text("%.1f MB at most", most), "< 50 MB", most < 50);
        if (seen == 1) std::printf("\n");  // keeps the baseline's reads alive
    }
    Store()->CloseDataBase();
    plat::SetProgramFolder("");
}

// ---- the snapshot page --------------------------------------------------------------------------

void BenchSnapshots(int runs)
{
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) std::exit(1);
    CSnapInfoMngControl* snaps = CSnapInfoMngControl::GetInstance();
    constexpr int kSnaps = 240;
    size_t bytes = 0;
    for (int i = 0; i < kSnaps; ++i) {
        const std::string picture = bench::FacePicture(30 * 1024, i % 24);
        bytes += picture.size();
        _stSnapItem h{};
        h.stCreateTime = {2024, 3, 1, 0, uint8_t(8 + i / 60), uint8_t(i % 60), 0};
        h.dwImageSize = uint32_t(picture.size());
        if (snaps->SaveSnapshot(&h, picture.data(), 1 + i % 4) != 1) std::exit(1);
    }
    bare::Pictures snapPictures(dir.Path() + "/Data/Picture/Snap");
    std::vector<std::string> refs;  // the pictures of the first page's 24 tiles, oldest first
    {
        sqlite3* h = aged::OpenRaw(CDataBaseOperation::DataFolder() + "/SnapItemEx.db");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT szPicPath FROM SnapItemTable ORDER BY dwID LIMIT 24", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) refs.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
    }

    CSnapInfoMngDlg* page = TSingleton<CSnapInfoMngDlg>::GetInstance();
    page->Create(nullptr);
    page->resize(1756, 906);
    page->show();
    page->BeginDate()->SetDate(2024, 3, 1);
    page->EndDate()->SetDate(2024, 3, 1);
    page->ConditionCombo()->SetCurSel(0);
    std::printf("snapshot page: %d snapshots, JPEG pictures of %zu bytes on average, 24 tiles a page; baseline: "
                "the same 24 pictures' bytes read with pread from the blob files, kept open\n",
                kSnaps, bytes / kSnaps);
    std::vector<double> pageMs, readMs;
    size_t seen = 0;
    for (int run = 0; run <= runs; ++run) {
        const double p = bench::Ms([&] {
            page->Search();
            bench::WaitShown(*page);
        });
        const double r = bench::Ms([&] {
            for (const std::string& ref : refs) seen += snapPictures.Read(ref.c_str()).size();
        });
        if (run == 0) continue;
        pageMs.push_back(p), readMs.push_back(r);
    }
    const bench::Stats p = bench::Of(pageMs), r = bench::Of(readMs);
    std::printf("  search, 24 tiles read, decoded and shown: page %.2f / %.2f ms  pictures read alone %.2f / %.2f ms  "
                "ratio %.2f (%zu bytes read a run)\n",
                p.min, p.median, r.min, r.median, p.median / r.median, seen / size_t(runs + 1));
    bench::Verdict("snapshot page: search, 24 tiles shown",
                   bench::Text("%.1f ms (median) against %.2f ms for the pictures' bytes alone", p.median, r.median),
                   "< 300 ms", p.median < 300);
    page->hide();
    Store()->CloseDataBase();
    plat::SetProgramFolder("");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        std::stringstream list(argv[1]);
        for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::max(1000, std::atoi(n.c_str())));
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string picture = bench::FacePicture(30 * 1024);
    std::printf("record pages: search kinds 32, 33, 36 and 37 through the pass-record controller (5 cards a page, "
                "two pictures a card), %d runs after a warm-up round\n",
                runs);
    std::printf("baseline: the same count and page in bare SQL (hand-written statements on a raw sqlite3 "
                "connection to the same file, same schema and indexes; the whole list counted from the file's counter table, "
                "the others by COUNT(*); the page by key, the last page the list's "
                "tail read backwards; each card's person by id and its two pictures read with pread from files kept open; "
                "the log line "
                "one synced insert), alternating with the controller\n");
    for (int rows : sizes) {  // each size in a process of its own: the memory rounds change the allocator
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            BenchRecords(rows, runs, picture);
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    BenchSnapshots(std::max(runs, 9));
    return 0;
}
