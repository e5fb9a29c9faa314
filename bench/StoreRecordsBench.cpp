// Pass-record storage and record-list paging, each against a baseline measured in the same run.
//  1. Storing a pass record with a 20 KB picture (blob append + row, as the controller does) against
//     a bare prepared INSERT into a file of the same table and indexes (a write-ahead log with synced
//     commits, as the store's files) plus a bare append to an open file, alternating one by one; on an empty store and on an aged one (2 000 picture files and
//     N records, default 1 000 000, in both the store and the baseline's file). Each store age runs
//     in a process of its own, so nothing one finds is kept for the other.
//  2. The staff record list over the N records: count plus first page, count plus a page jumped to
//     in the middle and at the end, and the page after the one before, against a bare keyset page of
//     the same rows (the rows located by their key, nothing counted), in milliseconds and as ratios.
//  3. Filtered record searches (name, terminal, door-opening mode, one day of the advanced search):
//     count plus first page and count plus the last page, against the same count and page in bare
//     SQL written by hand (the first page by key, the last page the list's tail read backwards).
//  4. The record file of N records opened without its list indexes (an older program's file): the
//     open, the indexes made on their own thread, the longest wait of a log line stored meanwhile.
// Goals: storing >= 0.8x the bare speed; the whole list < 5 ms at any depth; a filtered search within
// 1.2x the bare SQL. Every figure: min / median over several alternating runs.
// Usage: bench_store_records [records]
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/AgedStore.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/OldRecordFile.h"
#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/BlobStore.h"
#include "store/Db.h"
#include "store/Redundance.h"
#include "store/DataBaseOperation.h"

namespace {

using aged::Exec;
using aged::OpenRaw;
using bench::Of;
using bench::Stats;

using Clock = std::chrono::steady_clock;
constexpr int kPersons = 5000;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

template <class F>
double TimeMs(F f)
{
    const auto a = Clock::now();
    f();
    return Ms(a);
}

// Runs the store's side and the baseline alternately; prints both times and the time ratio
// (store / baseline) as min / median.
struct Compared {
    Stats store, base, ratio;
};
template <class Ours, class Base>
Compared Compare(const char* what, int runs, Ours ours, Base base)
{
    std::vector<double> a, b, r;
    for (int i = 0; i < runs; ++i) {
        a.push_back(TimeMs(ours));
        b.push_back(TimeMs(base));
        r.push_back(a.back() / std::max(b.back(), 1e-6));
    }
    const Stats sa = Of(a), sb = Of(b), sr = Of(r);
    std::printf("  %-40s store %8.3f / %8.3f ms  baseline %8.3f / %8.3f ms  ratio %5.2f / %5.2f\n", what, sa.min,
                sa.median, sb.min, sb.median, sr.min, sr.median);
    return {sa, sb, sr};
}

_stRecordItem PassRecord(int i)
{
    _stRecordItem r{};
    std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %d", i % kPersons);
    r.stPersonItem.dwCustomizeID = static_cast<uint32_t>(i % kPersons + 1);
    r.stPersonItem.stBirthday = {1990, 1, 1};
    r.stCreateTime = {2024, 5, static_cast<uint8_t>(1 + i % 28), 0, static_cast<uint8_t>(i % 24),
                      static_cast<uint8_t>(i % 60), static_cast<uint8_t>(i % 60)};
    r.dwVerfyType = 1;
    r.dwImageSize1 = 20480;
    return r;
}

// ---- 1. Storing pass records -------------------------------------------------------------------------

// The baseline's file: the record table with the indexes the store's file has now (no counter, no
// triggers: a bare table), and `rows` records like the store's; its commits are synced the way the
// store's are.
sqlite3* BaselineFile(const std::string& folder, int rows)
{
    sqlite3* h = OpenRaw(folder + "/baseline.db");
    Exec(h, "PRAGMA journal_mode = WAL");
    Exec(h, "PRAGMA synchronous = FULL");
    sqlite3* src = OpenRaw(folder + "/Data/data/RecordItemEx.db");
    sqlite3_stmt* ddl = nullptr;
    sqlite3_prepare_v2(src,
                       "SELECT sql FROM sqlite_master WHERE tbl_name = 'RecordItemTable' AND type IN ('table', "
                       "'index') AND sql IS NOT NULL ORDER BY type DESC",
                       -1, &ddl, nullptr);
    while (sqlite3_step(ddl) == SQLITE_ROW) Exec(h, reinterpret_cast<const char*>(sqlite3_column_text(ddl, 0)));
    sqlite3_finalize(ddl);
    sqlite3_close(src);
    if (rows > 0) aged::FillRecords(h, rows, kPersons);
    return h;
}

// One store age: `records` rows already in the store's file (and as many in the baseline's), the
// picture folder holding `files` blob files. Prints the speed of the store relative to the bare pair.
void BenchIngest(const char* age, const std::string& folder, int records, int files)
{
    // A round spans a few checkpoints of either file (one per about a thousand log pages, some ten
    // pages a pass): shorter rounds time where a checkpoint happened to fall, not the storing.
    const int rounds = 7, perRound = 250;
    const std::string picture(20480, 'p');
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) std::exit(1);
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    std::strcpy(cond.szName, "x");
    _stPageInfo count{0, 0, 0, 5};
    db.QueryRecordItemCount(cond, condEx, ST_RECORD_NAME, count);  // the list indexes, as a used store has them

    if (files > 1) aged::FillPictureFiles(blob::kRecordPicture, files);
    sqlite3* h = BaselineFile(folder, records);
    const int fd = ::open((folder + "/baseline.data").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, "
                       "fSimilarity2, dwStatus, dwVerfyType, dwImageSize1, dwImageSize2, dwUserType, szPicPath1, "
                       "szPicPath2, szIDCard, szTelNum, birthdayNO, dwGender, dwMjCardNo, dwCustomizeID, dwbExistPic, "
                       "dwChn, dwbAbnormal, dwbFahrenheit, dwPersonType, szGroupInfo) VALUES(?1, 1, ?2, ?3, 0, 0, 0, "
                       "1, 20480, 0, 0, ?4, '', '', '', 65701, 0, 0, ?5, 1, 0, 0, 0, 0, '')",
                       -1, &ins, nullptr);
    std::vector<double> speed, ours, base;
    int i = 0, failed = 0;
    for (int r = 0; r < rounds; ++r) {
        double o = 0, b = 0;
        for (int k = 0; k < perRound; ++k, ++i) {
            const _stRecordItem rec = PassRecord(i);
            o += TimeMs([&] {
                char ref[32] = {};
                failed += CRedundance::AppendPicture(picture.data(), ref, 1, static_cast<int>(picture.size())) != 1;
                failed += db.InsertRecordItem(ref, "", rec, 1, 1) != 1;
            });
            b += TimeMs([&] {
                const uint32_t len = static_cast<uint32_t>(picture.size());
                std::string bytes(reinterpret_cast<const char*>(&len), 4);
                bytes += picture;
                failed += ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size());
                char when[32];
                const _stDateTime& t = rec.stCreateTime;
                std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.byMonth, t.byDay, t.byHour,
                              t.byMinute, t.bySecond);
                const std::string ref = "1_" + std::to_string(i * 20484);
                sqlite3_bind_text(ins, 1, rec.stPersonItem.szName, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 2, when, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(ins, 3, bare::TimeNo(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond));
                sqlite3_bind_text(ins, 4, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(ins, 5, rec.stPersonItem.dwCustomizeID);
                failed += sqlite3_step(ins) != SQLITE_DONE;
                sqlite3_reset(ins);
            });
        }
        ours.push_back(o / perRound);
        base.push_back(b / perRound);
        speed.push_back(b / o);
    }
    sqlite3_finalize(ins);
    sqlite3_close(h);
    ::close(fd);
    db.CloseDataBase();
    const Stats so = Of(ours), sb = Of(base), ss = Of(speed);
    std::printf("  %-40s store %6.3f / %6.3f ms  bare %6.3f / %6.3f ms  speed vs bare %.2f / %.2fx%s\n", age, so.min,
                so.median, sb.min, sb.median, ss.min, ss.median, failed ? "  (FAILURES)" : "");
    bench::Verdict(bench::Text("store records: storing a pass record, %s", age),
                   bench::Text("%.2fx the speed of a bare insert + append (median of the rounds)", ss.median),
                   ">= 0.8x", ss.median >= 0.8 && failed == 0);
}

// Runs one store age in a child process (a fresh process finds the store as a restarted program does).
void InChild(const std::function<void()>& body)
{
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// ---- 2 and 3. Counting and paging --------------------------------------------------------------------

// A prepared statement of the baselines: prepared once, every column of every row decoded the way a
// bare client fills its own row (numbers read, texts copied into fixed fields, date texts split).
class RawQuery {
public:
    RawQuery(sqlite3* h, const std::string& sql)
    {
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "baseline cannot prepare: %s\n%s\n", sqlite3_errmsg(h), sql.c_str());
            std::exit(1);
        }
    }
    ~RawQuery() { sqlite3_finalize(st_); }

    // Binds the search's values and then `extra`.
    void Bind(const struct BareWhere& w, const std::vector<int64_t>& extra);
    void BindText(int index, const std::string& text)
    {
        sqlite3_reset(st_);
        sqlite3_bind_text(st_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

    template <class F>
    int Run(F row)
    {
        int n = 0;
        while (sqlite3_step(st_) == SQLITE_ROW) {
            const int cols = sqlite3_column_count(st_);
            for (int c = 0; c < cols && c < kCols; ++c) {
                switch (sqlite3_column_type(st_, c)) {
                case SQLITE_INTEGER: ints[c] = sqlite3_column_int64(st_, c); break;
                case SQLITE_FLOAT: reals[c] = sqlite3_column_double(st_, c); break;
                case SQLITE_TEXT: {
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
                    const size_t len = std::min<size_t>(sqlite3_column_bytes(st_, c), sizeof texts[c] - 1);
                    std::memcpy(texts[c], t, len);
                    texts[c][len] = 0;
                    if (len >= 10 && t[4] == '-' && t[7] == '-') SplitDate(t, len, dates[c]);
                    break;
                }
                default: ints[c] = 0; texts[c][0] = 0; break;
                }
            }
            row(n++);
        }
        return n;
    }

    static constexpr int kCols = 48;
    int64_t ints[kCols] = {};
    double reals[kCols] = {};
    char texts[kCols][80] = {};
    int dates[kCols][6] = {};

private:
    static void SplitDate(const char* t, size_t len, int (&d)[6])
    {
        auto num = [&](size_t at, size_t n) {
            int v = 0;
            for (size_t i = at; i < at + n && i < len; ++i) v = v * 10 + (t[i] - '0');
            return v;
        };
        d[0] = num(0, 4), d[1] = num(5, 2), d[2] = num(8, 2);
        if (len >= 19) d[3] = num(11, 2), d[4] = num(14, 2), d[5] = num(17, 2);
    }

    sqlite3_stmt* st_ = nullptr;
};

// A search's condition as the bare side writes it by hand: the staff records with pictures, and the
// criterion's value (?1, a LIKE pattern or a number; ?1 and ?2 a span of times).
struct BareWhere {
    std::string where = "dwUserType = 0 AND dwbExistPic = 1 AND dwbDelete = 0";
    std::string text;
    std::vector<int64_t> numbers;
};

void RawQuery::Bind(const BareWhere& w, const std::vector<int64_t>& extra)
{
    sqlite3_reset(st_);
    int i = 0;
    if (!w.text.empty()) sqlite3_bind_text(st_, ++i, w.text.c_str(), -1, SQLITE_TRANSIENT);
    for (int64_t x : w.numbers) sqlite3_bind_int64(st_, ++i, x);
    for (int64_t x : extra) sqlite3_bind_int64(st_, ++i, x);
}

// The columns a record page reads; the person's customize id is column 9.
constexpr const char* kBareColumns = "dwID, stCreateTime, fSimilarity1, fSimilarity2, dwStatus, dwVerfyType, dwChn, "
                                     "szPicPath1, dwDeviceID, dwCustomizeID, createTimeNO";
constexpr int kBareCustomizeId = 9;

struct Search {
    const char* what;
    int kind;
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    BareWhere bare{};
};

class Paging {
public:
    Paging(CDataBaseOperation& db, const std::string& folder)
        : db_(db), h_(OpenRaw(folder + "/Data/data/RecordItemEx.db")), hp_(OpenRaw(folder + "/Data/data/PersonItemEx.db")),
          persons_(hp_, "SELECT dwID, szName, dwGender, szIDCard, szTelNum1, szGroupInfo, szPicPath FROM "
                        "PersonItemTable WHERE dwCustomizeID = ?1 ORDER BY dwbDelete, dwID DESC LIMIT 1")
    {
    }
    ~Paging()
    {
        sqlite3_close(hp_);
        sqlite3_close(h_);
    }

    uint32_t Count(const Search& s)
    {
        _stPageInfo p{0, 0, 0, 5};
        db_.QueryRecordItemCount(s.cond, s.condEx, s.kind, p);
        return p.dwFirstRow;
    }
    void Page(const Search& s, uint32_t first)
    {
        _stPageInfo p{0, 0, first, 5};
        db_.QueryRecordItems(sink_, s.kind, s.cond, s.condEx, p);
    }

    // The baseline of a whole-list page: the page's rows read from the key of its first row (found
    // beforehand), with their persons.
    class Keyset {
    public:
        Keyset(Paging& p, const Search& s, uint32_t first)
            : p_(p), w_(s.bare),
              page_(p.h_, std::string("SELECT ") + kBareColumns + " FROM RecordItemTable WHERE " + w_.where +
                              " AND createTimeNO <= ?1 AND (createTimeNO < ?1 OR dwID <= ?2) ORDER BY createTimeNO "
                              "DESC, dwID DESC LIMIT 5")
        {
            RawQuery locate(p.h_, "SELECT createTimeNO, dwID FROM RecordItemTable WHERE " + w_.where +
                                      " ORDER BY createTimeNO DESC, dwID DESC LIMIT 1 OFFSET ?");
            locate.Bind(w_, {first});
            locate.Run([&](int) { key_ = locate.ints[0], id_ = locate.ints[1]; });
        }
        void Read()
        {
            page_.Bind(BareWhere{}, {key_, id_});
            p_.PageWithPersons(page_);
        }

    private:
        Paging& p_;
        BareWhere w_;
        RawQuery page_;
        int64_t key_ = 0, id_ = 0;
    };

    // The whole staff list: count plus a page at `first`, against the bare keyset page of its rows.
    Compared Whole(const char* what, const Search& s, uint32_t first, int runs)
    {
        Keyset keyset(*this, s, first);
        return Compare(what, runs,
                [&] {
                    Count(s);
                    Page(s, first);
                },
                [&] { keyset.Read(); });
    }

    // The page after the one before it (untimed), against the same keyset page.
    void Continued(const Search& s, uint32_t first, int runs)
    {
        Keyset keyset(*this, s, first);
        std::vector<double> a, b, r;
        for (int i = 0; i < runs; ++i) {
            Page(s, first - 5);
            a.push_back(TimeMs([&] { Page(s, first); }));
            b.push_back(TimeMs([&] { keyset.Read(); }));
            r.push_back(a.back() / b.back());
        }
        const Stats sa = Of(a), sb = Of(b), sr = Of(r);
        std::printf("  %-40s store %8.3f / %8.3f ms  baseline %8.3f / %8.3f ms  ratio %5.2f / %5.2f\n",
                    "next page after the one before (no count)", sa.min, sa.median, sb.min, sb.median, sr.min,
                    sr.median);
    }

    // A filtered search: count plus the first page, or the last page, against the same in bare SQL
    // (the first page by key, the last page the tail read backwards). Gives the ratio of the medians.
    double Filtered(const Search& s, bool lastPage, int runs)
    {
        const BareWhere& w = s.bare;
        RawQuery count(h_, "SELECT COUNT(*) FROM RecordItemTable WHERE " + w.where);
        RawQuery head(h_, std::string("SELECT ") + kBareColumns + " FROM RecordItemTable WHERE " + w.where +
                              " ORDER BY createTimeNO DESC, dwID DESC LIMIT 5");
        RawQuery tail(h_, std::string("SELECT ") + kBareColumns + " FROM RecordItemTable WHERE " + w.where +
                              " ORDER BY createTimeNO, dwID LIMIT ?");
        const uint32_t total = Count(s);
        const uint32_t first = lastPage && total > 5 ? (total - 1) / 5 * 5 : 0;
        auto bare = [&] {
            count.Bind(w, {});
            count.Run([&](int) { seen_ += count.ints[0]; });
            if (lastPage) {
                tail.Bind(w, {int64_t(total - first)});
                PageWithPersons(tail);
            } else {
                head.Bind(w, {});
                PageWithPersons(head);
            }
        };
        char what[96];
        std::snprintf(what, sizeof what, "%s, %s (%u rows)", s.what, lastPage ? "last page" : "first page", total);
        return Compare(what, runs,
                       [&] {
                           Count(s);
                           Page(s, first);
                       },
                       bare)
            .ratio.median;
    }

    int64_t seen_ = 0;

private:
    // One page: the records, then the current person row of each.
    void PageWithPersons(RawQuery& page)
    {
        std::vector<int64_t> ids;
        page.Run([&](int) { ids.push_back(page.ints[kBareCustomizeId]); });
        for (int64_t id : ids) {
            persons_.Bind(BareWhere{"", "", {id}}, {});
            persons_.Run([&](int) { seen_ += persons_.ints[0]; });
        }
    }

    CDataBaseOperation& db_;
    sqlite3* h_;
    sqlite3* hp_;
    RawQuery persons_;
    CDataBaseOperation::RecordRowSink sink_ = [this](unsigned, const _stRecordItem& r, const _stPersonExtraItem&,
                                                     const char*, const char*,
                                                     int) { seen_ += r.dwID + r.stPersonItem.dwCustomizeID; };
};

void BenchPaging(const std::string& folder, int records)
{
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) std::exit(1);
    Paging bench(db, folder);
    Search all{"staff records", ST_RECORD_ALL};
    const uint32_t total = bench.Count(all);
    std::printf("paging: %u staff records with pictures of %d; baseline: a bare keyset page of the same rows "
                "(its first row's key known, nothing counted), with the page's persons\n",
                total, records);
    // The first deep page finds the list's anchors; pass records stored meanwhile wait for the store
    // only while a part of the list is read.
    std::atomic<bool> paging{true};
    std::vector<double> waits;
    std::thread passes([&] {
        for (int i = 0; paging; ++i) {
            const _stRecordItem rec = PassRecord(i);
            waits.push_back(TimeMs([&] { db.InsertRecordItem("1_0", "", rec, 1, 1); }));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto first = Clock::now();
    bench.Page(all, total / 2 / 5 * 5);
    const double firstMs = Ms(first);
    paging = false;
    passes.join();
    std::printf("  first deep page after opening (finds the list's anchors): %.1f ms; %zu passes stored meanwhile, "
                "longest %.1f ms\n",
                firstMs, waits.size(), *std::max_element(waits.begin(), waits.end()));
    const int runs = 31;
    const std::pair<const char*, uint32_t> depths[] = {{"count + first page", 0},
                                                       {"count + page in the middle, jumped to", total / 2 / 5 * 5},
                                                       {"count + last page, jumped to", (total - 1) / 5 * 5},
                                                       {"count + page 1000 rows from the end", total - 1000}};
    double slowest = 0;
    for (const auto& [what, first] : depths) slowest = std::max(slowest, bench.Whole(what, all, first, runs).store.median);
    bench::Verdict(bench::Text("store records %d: whole list, count + a page at any depth", records),
                   bench::Text("%.3f ms at the slowest depth (median)", slowest), "< 5 ms", slowest < 5);
    bench.Continued(all, total / 3 / 5 * 5, runs);

    // A new pass arrives between two deep pages: the anchors stay.
    _stRecordItem rec = PassRecord(1);
    rec.stCreateTime = {2024, 12, 31, 0, 23, 59, 59};
    db.InsertRecordItem("1_0", "", rec, 1, 1);
    const double afterPass = TimeMs([&] {
        bench.Count(all);
        bench.Page(all, total / 2 / 5 * 5);
    });
    std::printf("  count + middle page right after a new pass: %.3f ms\n", afterPass);

    std::printf("filtered searches; baseline: the same count and page in bare SQL (hand-written statements on a raw "
                "connection to the same file, the first page by key, the last page the tail read backwards), with "
                "the page's persons\n");
    std::vector<Search> searches(4);
    const std::string staff = " AND dwUserType = 0 AND dwbExistPic = 1 AND dwbDelete = 0";
    searches[0] = {"name \"Person 12\"", ST_RECORD_NAME};
    std::strcpy(searches[0].cond.szName, "Person 12");
    searches[0].bare = {"szName LIKE ?1" + staff, "%Person 12%", {}};
    searches[1] = {"terminal 3", ST_RECORD_DEVICE};
    searches[1].condEx.dwDeviceID = 3;
    searches[1].bare = {"dwDeviceID = ?1" + staff, "", {3}};
    searches[2] = {"door-opening mode 2", ST_RECORD_VERIFY};
    searches[2].condEx.dwVerfyType = 2;
    searches[2].bare = {"dwVerfyType = ?1" + staff, "", {2}};
    searches[3] = {"advanced, one day", ST_RECORD_ADVANCED};
    searches[3].cond.stBeginTime = {2024, 1, 3, 0, 0, 0, 0};
    searches[3].cond.stEndTime = {2024, 1, 3, 0, 23, 59, 59};
    searches[3].cond.dwMaxAge = 200;
    searches[3].cond.dwGender = 2;
    // Ages 0 to 200 and either gender take every row: the bare query leaves them out.
    searches[3].bare = {"createTimeNO BETWEEN ?1 AND ?2" + staff, "",
                        {bare::TimeNo(2024, 1, 3, 0, 0, 0), bare::TimeNo(2024, 1, 3, 23, 59, 59)}};
    for (const Search& s : searches)
        for (bool last : {false, true}) {
            const double ratio = bench.Filtered(s, last, 9);
            bench::Verdict(bench::Text("store records %d: %s, count + %s", records, s.what,
                                       last ? "last page" : "first page"),
                           bench::Text("%.2fx bare SQL (median of the ratios)", ratio), "<= 1.2x", ratio <= 1.2);
        }
    if (bench.seen_ == 42) std::printf("\n");  // keeps the decoded values alive
    db.CloseDataBase();
}

// ---- 4. A file opened without its list indexes ----------------------------------------------------------

// One round, in a process of its own (a restarted program): the open, the indexes made on their own
// thread (from the open's start until WaitForListIndexes returns), and the longest a log line (another
// file) waited for the store meanwhile.
struct LateRound {
    double open = 0, making = 0, logWait = 0;
};

LateRound LateIndexRound()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        LateRound r;
        CDataBaseOperation db;
        const auto t0 = Clock::now();
        if (db.OpenDataBase() != 1) std::_Exit(1);
        r.open = Ms(t0);
        std::atomic<bool> making{true};
        std::thread log([&] {
            _stLogItem line{};
            line.dwLogType = LOG_RECORD_SEARCH;
            std::strcpy(line.szInfo, "while the indexes are made");
            while (making) {
                r.logWait = std::max(r.logWait, TimeMs([&] { db.InsertLogItem(line, 0, 0); }));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        db.WaitForListIndexes();
        r.making = Ms(t0);
        making = false;
        log.join();
        db.CloseDataBase();
        std::_Exit(::write(pipeFds[1], &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    LateRound r;
    const bool ok = ::read(pipeFds[0], &r, sizeof r) == ssize_t(sizeof r);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ok) std::exit(1);
    return r;
}

void BenchLateIndexes(const std::string& folder, int records)
{
    std::printf("the record file of %d rows opened without its list indexes (as an older program left it), each "
                "round in a fresh process: the open, the indexes made on their own thread, the longest wait of a "
                "log line stored meanwhile (another file)\n",
                records);
    std::vector<double> open, making, log;
    for (int i = 0; i < 3; ++i) {
        if (!oldfile::DropRecordIndexes(folder + "/Data/data/RecordItemEx.db")) std::exit(1);
        const LateRound r = LateIndexRound();
        open.push_back(r.open), making.push_back(r.making), log.push_back(r.logWait);
    }
    std::printf("  open %.1f / %.1f ms; indexes made %.0f / %.0f ms after it began; longest log line meanwhile "
                "%.1f / %.1f ms\n",
                Of(open).min, Of(open).median, Of(making).min, Of(making).median, Of(log).min, Of(log).median);
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::max(2000, std::atoi(argv[1])) : 1000000;
    std::printf("storing a pass record with a 20 KB picture; baseline: a bare prepared INSERT into a file of the "
                "same table and indexes (write-ahead log, synced commits) plus a bare append to an open file\n");
    InChild([] {
        TempDir dir;
        plat::SetProgramFolder(dir.Path());
        BenchIngest("empty store", dir.Path(), 0, 0);
    });

    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    {
        CDataBaseOperation db;  // creates the files
        if (db.OpenDataBase() != 1) return 1;
        db.CloseDataBase();
    }
    const auto t0 = Clock::now();
    aged::FillPersons(dir.Path(), kPersons, 1);
    sqlite3* h = OpenRaw(dir.Path() + "/Data/data/RecordItemEx.db");
    aged::FillRecords(h, records, kPersons);
    sqlite3_close(h);
    const double fillS = Ms(t0) / 1000;
    InChild([&] {
        char what[64];
        std::snprintf(what, sizeof what, "aged store (%d rows, 2000 files)", records);
        BenchIngest(what, dir.Path(), records, 2000);
    });
    std::printf("fixture: %d records, %d persons in %.1f s\n", records, kPersons, fillS);
    BenchLateIndexes(dir.Path(), records);
    BenchPaging(dir.Path(), records);
    plat::SetProgramFolder("");
    return 0;
}
