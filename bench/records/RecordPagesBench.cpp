// The pass-record pages over a large record table, and the snapshot page's tiles.
//  1. Through the pass-record controller (the staff record page's list half, five cards a page,
//     pictures read): the search (count and first page, until the status arrives), the count alone
//     (until the count arrives) and the last page, for all records (kind 32), a name (33, a LIKE),
//     an advanced search over one week (36) and abnormal temperatures (37), at each table size.
//     Baseline, in the same run: the approach that loads the whole matching result for every count
//     and every page (every column of every matching row into a record, no COUNT, no LIMIT), the
//     page's rows then taken from it with the same two picture reads a card. The times, and in
//     rounds of their own the growth of the process's peak resident memory over each call.
//     Before them, the record file opened without its list indexes (as an older program left it): the
//     open, the indexes made on their own thread, and each search's first run after them against its
//     second (as many rounds as runs, at least three, the store opened afresh each time); the same with
//     the indexes in the file (a restart), for the fixed cost of a fresh connection, beside bare
//     SQLite's first synced insert on a fresh connection against its second. Then the same first and
//     second Search through the pass-record page itself, as the operator clicks it (the whole list and
//     a name, until the cards are shown).
//  2. The snapshot page's search: 24 tiles with 30 KB JPEG pictures read, decoded and shown, against
//     reading the same 24 pictures' bytes alone.
// Every figure: min / median over the runs (after one warm-up round), the ratio of the medians, the
// absolute times beside.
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
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/AgedStore.h"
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
#include "store/SearchBuilder.h"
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

// ---- the baseline: the whole matching result for every count and every page ------------------

struct LoadedRow {
    _stRecordItem record;
    char picRef[blob::kRefSize];
    int deviceId;
};

class WholeResult {
public:
    explicit WholeResult(const std::string& file) : h_(aged::OpenRaw(file)) {}
    ~WholeResult() { sqlite3_close(h_); }

    // Every column of every row the search finds, in the list's order, each into a record.
    std::vector<LoadedRow> Load(int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx)
    {
        search::Params p;
        p.name = cond.szName;
        p.fromNo = SecondNO(cond.stBeginTime);
        p.toNo = SecondNO(cond.stEndTime);
        p.gender = cond.dwGender;
        p.birthFrom = search::BirthdayLowerBound(2024, cond.dwMaxAge);
        p.birthTo = search::BirthdayUpperBound(2024, cond.dwMinAge);
        search::Query q;
        search::Build(kind, p, q);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h_, search::AllSql(q, "*").c_str(), -1, &st, nullptr) != SQLITE_OK) std::exit(1);
        for (size_t i = 0; i < q.values.size(); ++i) {
            const search::Value& v = q.values[i];
            if (v.isText) sqlite3_bind_text(st, int(i + 1), v.text.c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_int64(st, int(i + 1), v.number);
        }
        std::vector<LoadedRow> rows;
        const int columns = sqlite3_column_count(st);
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(st, c));
        auto at = [&](const char* name) { return int(std::find(names.begin(), names.end(), name) - names.begin()); };
        const int cId = at("dwID"), cName = at("szName"), cPic = at("szPicPath1"), cDevice = at("dwDeviceID"),
                  cVerify = at("dwVerfyType"), cCustomize = at("dwCustomizeID"), cId2 = at("szIDCard");
        while (sqlite3_step(st) == SQLITE_ROW) {
            LoadedRow& r = rows.emplace_back();
            std::memset(&r, 0, sizeof r);
            for (int c = 0; c < columns; ++c) {  // a record set materialises every value
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                const int length = sqlite3_column_bytes(st, c);
                if (c == cName) std::snprintf(r.record.stPersonItem.szName, sizeof r.record.stPersonItem.szName, "%.*s",
                                              length, text ? text : "");
                else if (c == cId2)
                    std::snprintf(r.record.stPersonItem.szIDCard, sizeof r.record.stPersonItem.szIDCard, "%.*s", length,
                                  text ? text : "");
                else if (c == cPic) std::snprintf(r.picRef, sizeof r.picRef, "%.*s", length, text ? text : "");
            }
            r.record.dwID = uint32_t(sqlite3_column_int64(st, cId));
            r.deviceId = sqlite3_column_int(st, cDevice);
            r.record.dwVerfyType = sqlite3_column_int(st, cVerify);
            r.record.stPersonItem.dwCustomizeID = uint32_t(sqlite3_column_int64(st, cCustomize));
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* h_;
};

// The page from item `first` out of a whole result, with the pictures of its cards.
size_t PageOf(const std::vector<LoadedRow>& rows, size_t first)
{
    size_t bytes = 0;
    for (size_t i = first; i < rows.size() && i < first + kCards; ++i)
        bytes += CRedundance::ReadPicture(rows[i].picRef, blob::kRecordPicture).size() +
                 CRedundance::ReadPicture("1_0", blob::kPersonPicture).size();
    return bytes;
}

// ---- figures --------------------------------------------------------------------------------------

using Figure = std::vector<double>;

void Print(const char* what, const Figure& subject, const Figure& base)
{
    const bench::Stats s = bench::Of(subject), b = bench::Of(base);
    std::printf("    %-20s controller %9.2f / %9.2f ms  whole result %9.2f / %9.2f ms  ratio %6.3f\n", what, s.min,
                s.median, b.min, b.median, s.median / b.median);
}

struct Search {
    const char* what;
    int kind;
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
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

// Each search's first run after the store opened the record file, against its second; `rounds`
// times, each with the store opened again (its connections fresh, as after a restart). With `drop`,
// the file is opened without its list indexes each time (as an older program left it) and the
// searches begin once the store has made them. search(k) runs search k once and gives its time.
template <class SearchOnce>
void FirstSearches(const char* through, const std::string& folder, const std::vector<const char*>& names, int rounds,
                   bool drop, const SearchOnce& search)
{
    std::vector<double> open, making;
    std::vector<Figure> first(names.size()), second(names.size()), ratio(names.size());
    for (int r = 0; r < rounds; ++r) {
        Store()->CloseDataBase();
        if (drop && !oldfile::DropRecordIndexes(folder + "/Data/data/RecordItemEx.db")) std::exit(1);
        const auto t0 = Clock::now();
        if (Store()->OpenDataBase() != 1) std::exit(1);
        open.push_back(MsSince(t0));
        Store()->WaitForListIndexes();
        making.push_back(MsSince(t0));
        for (size_t k = 0; k < names.size(); ++k) {
            first[k].push_back(search(k));
            second[k].push_back(search(k));
            ratio[k].push_back(first[k].back() / std::max(second[k].back(), 1e-6));
        }
    }
    std::printf("  %s, the record file opened %s, %d times: open %.1f / %.1f ms, searches from %.0f / %.0f ms after it "
                "began; each search's first run against its second:\n",
                through, drop ? "without its list indexes (made on their own thread)" : "with its indexes (a restart)",
                rounds, bench::Of(open).min, bench::Of(open).median, bench::Of(making).min, bench::Of(making).median);
    for (size_t k = 0; k < names.size(); ++k)
        std::printf("    %-24s first %8.2f / %8.2f ms  second %8.2f / %8.2f ms  ratio %5.2f / %5.2f (goal <= 1.5)\n",
                    names[k], bench::Of(first[k]).min, bench::Of(first[k]).median, bench::Of(second[k]).min,
                    bench::Of(second[k]).median, bench::Of(ratio[k]).min, bench::Of(ratio[k]).median);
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
void FirstPageSearches(const std::string& folder, int rounds)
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
    FirstSearches(through, folder, names, rounds, true, search);
    FirstSearches(through, folder, names, rounds, false, search);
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
    searches[0] = {"all records (32)", ST_RECORD_ALL};
    searches[1] = {"name \"Person 12\" (33)", ST_RECORD_NAME};
    std::strcpy(searches[1].cond.szName, "Person 12");
    searches[2] = {"advanced, a week (36)", ST_RECORD_ADVANCED};
    searches[2].cond.stBeginTime = {2024, 1, 8, 0, 0, 0, 0};
    searches[2].cond.stEndTime = {2024, 1, 14, 0, 23, 59, 59};
    searches[2].cond.dwMaxAge = 200;
    searches[2].cond.dwGender = 2;
    searches[3] = {"abnormal temp. (37)", ST_RECORD_ABNORMAL};

    {
        CRecordInfoMngControl control;
        control.SetPageCallbacks({&OnRow, &OnCount, &OnStatus, &OnResult, nullptr});
        WholeResult whole(CDataBaseOperation::DataFolder() + "/RecordItemEx.db");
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
            r.bSearch = Measure([&] {
                const size_t n = whole.Load(s.kind, s.cond, s.condEx).size();  // the count
                seen += n + PageOf(whole.Load(s.kind, s.cond, s.condEx), 0);  // page 1, loaded again
            });
            r.bCount = Measure([&] { seen += whole.Load(s.kind, s.cond, s.condEx).size(); });
            r.bLast = Measure([&] { seen += PageOf(whole.Load(s.kind, s.cond, s.condEx), lastFirst); });
            return r;
        };
        auto searchOnce = [&](size_t k) {
            control.SetQuery(searches[k].cond, searches[k].condEx, searches[k].kind);
            return RunQuery([&] { control.StartSearch(kCards); }).ms;
        };
        std::vector<const char*> names;
        for (const Search& s : searches) names.push_back(s.what);
        const int rounds = std::max(3, runs);
        FirstSearches("through the controller", dir.Path(), names, rounds, true, searchOnce);
        FirstSearches("through the controller", dir.Path(), names, rounds, false, searchOnce);
        FirstInserts(dir.Path(), rounds);
        FirstPageSearches(dir.Path(), rounds);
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
            Print("count + first page", search, bSearch);
            Print("count", count, bCount);
            Print("last page", last, bLast);
        }
        // Memory apart from the times: large blocks now come from the system and go back to it when
        // freed (glibc otherwise raises this bound after the first large free and keeps later blocks
        // resident), so that a call's peak shows what it allocates, not what an earlier call left.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        std::printf("  peak resident memory growth of one call, MB (the largest of 2 rounds): controller search "
                    "(count + first page) / last page | whole result count + first page / count / last page\n");
        for (const Search& s : searches) {
            double m[5] = {};
            for (int run = 0; run < 2; ++run) {
                const Round r = round(s);
                const double kb[5] = {r.search.growthKb, r.last.growthKb, r.bSearch.growthKb, r.bCount.growthKb,
                                      r.bLast.growthKb};
                for (int i = 0; i < 5; ++i) m[i] = std::max(m[i], kb[i] / 1024);
            }
            std::printf("    %-24s controller %6.1f / %6.1f | whole result %7.1f / %7.1f / %7.1f\n", s.what, m[0], m[1],
                        m[2], m[3], m[4]);
        }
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
                "the same 24 pictures' bytes read from the blob files\n",
                kSnaps, bytes / kSnaps);
    std::vector<double> pageMs, readMs;
    size_t seen = 0;
    for (int run = 0; run <= runs; ++run) {
        const double p = bench::Ms([&] {
            page->Search();
            bench::WaitShown(*page);
        });
        const double r = bench::Ms([&] {
            for (const std::string& ref : refs) seen += CRedundance::ReadPicture(ref.c_str(), blob::kSnapPicture).size();
        });
        if (run == 0) continue;
        pageMs.push_back(p), readMs.push_back(r);
    }
    const bench::Stats p = bench::Of(pageMs), r = bench::Of(readMs);
    std::printf("  search, 24 tiles read, decoded and shown: page %.2f / %.2f ms  pictures read alone %.2f / %.2f ms  "
                "ratio %.2f (%zu bytes read a run)\n",
                p.min, p.median, r.min, r.median, p.median / r.median, seen / size_t(runs + 1));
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
    std::printf("baseline: the whole matching result loaded for every count and every page (every column of every "
                "row, no COUNT, no LIMIT), the page's cards taken from it with the same picture reads\n");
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
