// Pass-record storage and record-list paging, each against a baseline measured in the same run:
//  1. storing one pass record with a 20 KB picture (blob append + row) vs a bare prepared INSERT into
//     the same table layout plus a bare append to an open file;
//  2. count, page 1 and a deep page of the staff record list over N records (default 1 000 000) and
//     5 000 persons vs the same statements run directly on the files with prepared statements, every
//     column decoded; the deep page is also read right after the page before it, where both the store
//     and the baseline continue from that page's last row.
// Usage: bench_store_records [records]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/Db.h"
#include "store/Redundance.h"
#include "store/SearchBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

template <class F>
double MedianMs(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto a = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return Median(t);
}

void Report(const char* what, double ours, double base)
{
    std::printf("%-44s %10.3f ms  baseline %10.3f ms  ratio %.2f\n", what, ours, base, base > 0 ? ours / base : 0.0);
}

// Runs the store's way and the baseline alternately, `runs` times each, and reports both medians.
template <class Ours, class Base>
void Compare(const char* what, int runs, Ours ours, Base base)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(MedianMs(1, ours));
        b.push_back(MedianMs(1, base));
    }
    Report(what, Median(a), Median(b));
}

sqlite3* OpenRaw(const std::string& path)
{
    sqlite3* h = nullptr;
    if (sqlite3_open(path.c_str(), &h) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return h;
}

_stRecordItem PassRecord(int i)
{
    _stRecordItem r{};
    std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %d", i % 5000);
    r.stPersonItem.dwCustomizeID = static_cast<uint32_t>(i % 5000 + 1);
    r.stPersonItem.stBirthday = {1990, 1, 1};
    r.stCreateTime = {2024, 3, static_cast<uint8_t>(1 + i % 28), 0, static_cast<uint8_t>(i % 24),
                      static_cast<uint8_t>(i % 60), static_cast<uint8_t>(i % 60)};
    r.dwVerfyType = 1;
    r.dwImageSize1 = 20480;
    return r;
}

void BenchStore(CDataBaseOperation& db, const std::string& folder)
{
    const int n = 200;
    const std::string picture(20480, 'p');

    // Baseline: the same table layout in a file of its own, one prepared INSERT, one open file.
    sqlite3* h = OpenRaw(folder + "/baseline.db");
    sqlite3* src = OpenRaw(folder + "/Data/data/RecordItemEx.db");
    sqlite3_stmt* ddl = nullptr;
    sqlite3_prepare_v2(src, "SELECT sql FROM sqlite_master WHERE tbl_name = 'RecordItemTable' AND sql IS NOT NULL", -1,
                       &ddl, nullptr);
    while (sqlite3_step(ddl) == SQLITE_ROW)
        sqlite3_exec(h, reinterpret_cast<const char*>(sqlite3_column_text(ddl, 0)), nullptr, nullptr, nullptr);
    sqlite3_finalize(ddl);
    sqlite3_close(src);
    int fd = ::open((folder + "/baseline.data").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, "
                       "fSimilarity2, dwStatus, dwVerfyType, dwImageSize1, dwImageSize2, dwUserType, szPicPath1, "
                       "szPicPath2, szIDCard, szTelNum, birthdayNO, dwGender, dwMjCardNo, dwCustomizeID, dwbExistPic, "
                       "dwChn, dwbAbnormal, dwbFahrenheit, dwPersonType, szGroupInfo) VALUES(?1, 1, "
                       "'2024-03-01 00:00:00', ?2, 0, 0, 0, 1, 20480, 0, 0, ?3, '', '', '', 65701, 0, 0, ?4, 1, 0, 0, "
                       "0, 0, '')",
                       -1, &ins, nullptr);
    // Alternate the two, one record each, so that both see the same disk.
    double ours = 0, base = 0;
    for (int i = 0; i < n; ++i) {
        ours += MedianMs(1, [&] {
            char ref[32] = {};
            CRedundance::AppendPicture(picture.data(), ref, 1, static_cast<int>(picture.size()));
            db.InsertRecordItem(ref, "", PassRecord(i), 1, 1);
        });
        base += MedianMs(1, [&] {
            uint32_t len = static_cast<uint32_t>(picture.size());
            std::string rec(reinterpret_cast<const char*>(&len), 4);
            rec += picture;
            if (::write(fd, rec.data(), rec.size()) < 0) std::exit(1);
            sqlite3_bind_text(ins, 1, "Person", -1, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 2, 893845815 + i);
            sqlite3_bind_text(ins, 3, "1_0", -1, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 4, i % 5000 + 1);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        });
    }
    sqlite3_finalize(ins);
    sqlite3_close(h);
    ::close(fd);
    Report("store a pass record with a 20 KB picture", ours / n, base / n);
}

// A prepared statement of the baseline: prepared once, run many times, every column of every row
// decoded the way a bare client fills its own row (numbers read, texts copied into fixed fields,
// date texts split into their numbers).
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

    // Binds the search's values and then `extra`; returns the next free index.
    int Bind(const search::Query& q, const std::vector<int64_t>& extra)
    {
        sqlite3_reset(st_);
        int i = 0;
        for (const search::Value& v : q.values) {
            if (v.isText) sqlite3_bind_text(st_, ++i, v.text.c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_int64(st_, ++i, v.number);
        }
        for (int64_t x : extra) sqlite3_bind_int64(st_, ++i, x);
        return i + 1;
    }
    void BindText(int index, const std::string& text)
    {
        sqlite3_bind_text(st_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

    // Steps every row; `row(i)` is called after row i is decoded, with the decoded columns in ints/texts.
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

// Persons of the big fixture, written straight into the person file: customize ids 1..n, every 50th
// id reused (an older soft-deleted row under the same id).
void FillPersons(const std::string& folder, int n)
{
    sqlite3* h = OpenRaw(folder + "/Data/data/PersonItemEx.db");
    sqlite3_exec(h, "DELETE FROM PersonItemTable; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, birthdayNO, szTelNum1, szNative, "
                       "szAddress, szNotes, dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, "
                       "szPicPath, szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay, dwbDelete) "
                       "VALUES(?1, '110101199001010011', '1990-01-01', 65701, '13800000000', 'Somewhere', "
                       "'1 Main Street', 'R&D', ?2, '2019-01-01 00:00:00', '2019-01-01 00:00:00', "
                       "'2024-01-01 08:00:00', '2024-01-01 08:00:00', '1_0', '', '', 'R&D', '', '2024-01-01', ?3)",
                       -1, &ins, nullptr);
    auto add = [&](int id, int deleted) {
        std::string name = "Person " + std::to_string(id);
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 2, id);
        sqlite3_bind_int(ins, 3, deleted);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    };
    for (int id = 50; id <= n; id += 50) add(id, 1);
    for (int id = 1; id <= n; ++id) add(id, 0);
    sqlite3_finalize(ins);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void BenchPaging(CDataBaseOperation& db, const std::string& folder, int records)
{
    // The big fixture, written straight into the record file in one transaction.
    db.CloseDataBase();
    const int persons = 5000;
    FillPersons(folder, persons);
    sqlite3* h = OpenRaw(folder + "/Data/data/RecordItemEx.db");
    auto t0 = Clock::now();
    sqlite3_exec(h, "DELETE FROM RecordItemTable; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, dwVerfyType, "
                       "dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, szGroupInfo, dwCustomizeID, "
                       "dwbExistPic) VALUES('Person', ?1, '2024-03-01 00:00:00', ?2, 1, ?3, '1_0', '', '', '', '', ?4, 1)",
                       -1, &ins, nullptr);
    for (int i = 0; i < records; ++i) {
        sqlite3_bind_int(ins, 1, 1 + i % 8);
        sqlite3_bind_int64(ins, 2, 400000000 + i * 7);
        sqlite3_bind_int(ins, 3, i % 10 == 0 ? 1 : 0);
        // Mostly known persons; every 97th record has a customize id no person holds.
        sqlite3_bind_int(ins, 4, i % 97 == 0 ? persons + 1 + i % 100 : i % persons + 1);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    std::printf("fixture: %d records, %d persons in %.1f s\n", records, persons,
                std::chrono::duration<double>(Clock::now() - t0).count());

    db.OpenDataBase();
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    // The store's side decodes into its structs and hands them to the sink; the sink keeps a little.
    int64_t seen = 0;
    auto sink = [&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*, const char*, int) {
        seen += r.dwID + r.stPersonItem.dwCustomizeID;
    };
    _stPageInfo count{0, 0, 0, 5};
    db.QueryRecordItemCount(cond, condEx, ST_RECORD_ALL, count);  // first use builds the list indexes
    const uint32_t total = count.dwFirstRow;
    std::printf("staff records with pictures: %u\n", total);

    // The baseline runs the statements the store runs, on its own connection with the person file
    // opened alongside, and decodes every column of every row.
    sqlite3* hp = OpenRaw(folder + "/Data/data/PersonItemEx.db");
    search::Query q;
    search::Build(ST_RECORD_ALL, search::Params{}, q);
    RawQuery rawCount(h, search::CountSql(q));
    RawQuery rawPage(h, search::PageSql(q, search::kRecordColumns));
    RawQuery rawSeek(h, search::NewestFirstSeekSql(q, search::kRecordColumns));
    RawQuery rawPersons(hp, search::CurrentPersonsSql(search::kPersonColumns));
    // One page: the records, then the current person row of each.
    auto basePage = [&](RawQuery& page) {
        std::vector<int64_t> ids;
        page.Run([&](int) { ids.push_back(page.ints[search::kRecordCustomizeIdColumn]); });
        if (ids.empty()) return;
        rawPersons.BindText(1, store::JsonIdList(ids));
        rawPersons.Run([&](int) { seen += rawPersons.ints[0]; });
    };
    const int runs = 15;  // the count and the jumped-to page take tens of milliseconds each
    const int quick = 101;

    Compare("count", runs, [&] { db.QueryRecordItemCount(cond, condEx, ST_RECORD_ALL, count); },
            [&] {
                rawCount.Bind(q, {});
                rawCount.Run([&](int) { seen += rawCount.ints[0]; });
            });
    Compare("page 1 (5 rows)", quick,
            [&] {
                _stPageInfo p{0, 0, 0, 5};
                db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
            },
            [&] {
                rawPage.Bind(q, {5, 0});
                basePage(rawPage);
            });
    const uint32_t deep = total > 10 ? (total - 10) / 5 * 5 : 0;
    Compare("deep page, jumped to", runs,
            [&] {
                _stPageInfo p{0, 0, deep, 5};
                db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
            },
            [&] {
                rawPage.Bind(q, {5, deep});
                basePage(rawPage);
            });
    // The page before, untimed; then the deep page, which continues from its last row. The baseline
    // runs the same seek from the same key.
    int64_t lastTime = 0, lastId = 0;
    std::vector<double> seek, base;
    for (int i = 0; i < quick; ++i) {
        _stPageInfo before{0, 0, deep - 5, 5};
        db.QueryRecordItems(
            [&](unsigned, const _stRecordItem& r, const _stPersonExtraItem&, const char*, const char*, int) {
                lastId = r.dwID;
                lastTime = SecondNO(r.stCreateTime.wYear, r.stCreateTime.byMonth, r.stCreateTime.byDay,
                                    r.stCreateTime.byHour, r.stCreateTime.byMinute, r.stCreateTime.bySecond);
            },
            ST_RECORD_ALL, cond, condEx, before);
        seek.push_back(MedianMs(1, [&] {
            _stPageInfo p{0, 0, deep, 5};
            db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
        }));
        base.push_back(MedianMs(1, [&] {
            rawSeek.Bind(q, {lastTime, lastTime, lastId, 5});
            basePage(rawSeek);
        }));
    }
    Report("deep page, after the page before it", Median(seek), Median(base));
    if (seen == 42) std::printf("\n");  // keeps the decoded values alive
    sqlite3_close(hp);
    sqlite3_close(h);
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::max(20, std::atoi(argv[1])) : 1000000;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) return 1;
    BenchStore(db, dir.Path());
    BenchPaging(db, dir.Path(), records);
    db.CloseDataBase();
    return 0;
}
