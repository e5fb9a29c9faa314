// Pass-record storage and record-list paging, each against a baseline measured in the same run:
//  1. storing one pass record with a 20 KB picture (blob append + row) vs a bare prepared INSERT into
//     the same table layout plus a bare append to an open file;
//  2. count, page 1 and a deep page of the staff record list over N records (default 1 000 000) vs the
//     same SQL run directly on the file; the deep page is also read right after the page before it,
//     where the store continues from that page's last row.
// Usage: bench_store_records [records]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MedianMs(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto a = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void Report(const char* what, double ours, double base)
{
    std::printf("%-44s %10.3f ms  baseline %10.3f ms  ratio %.2f\n", what, ours, base, base > 0 ? ours / base : 0.0);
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

// Runs SQL with the values of a search query bound, then extra integers; steps every row.
int64_t RunRaw(sqlite3* h, const std::string& sql, const search::Query& q, std::vector<int64_t> extra)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    int i = 0;
    for (const search::Value& v : q.values) {
        if (v.isText) sqlite3_bind_text(st, ++i, v.text.c_str(), -1, SQLITE_TRANSIENT);
        else sqlite3_bind_int64(st, ++i, v.number);
    }
    for (int64_t x : extra) sqlite3_bind_int64(st, ++i, x);
    int64_t last = 0;
    while (sqlite3_step(st) == SQLITE_ROW) last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return last;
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

void BenchPaging(CDataBaseOperation& db, const std::string& folder, int records)
{
    // The big fixture, written straight into the record file in one transaction.
    db.CloseDataBase();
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
        sqlite3_bind_int(ins, 4, i % 5000 + 1);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    std::printf("fixture: %d records in %.1f s\n", records,
                std::chrono::duration<double>(Clock::now() - t0).count());

    db.OpenDataBase();
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    auto sink = [](unsigned, const _stRecordItem&, const _stPersonExtraItem&, const char*, const char*, int) {};
    _stPageInfo count{0, 0, 0, 5};
    db.QueryRecordItemCount(cond, condEx, ST_RECORD_ALL, count);  // first use builds the list indexes
    const uint32_t total = count.dwFirstRow;
    std::printf("staff records with pictures: %u\n", total);

    search::Query q;
    search::Build(ST_RECORD_ALL, search::Params{}, q);
    const std::string pageSql = search::PageSql(q, "dwID, stCreateTime, fSimilarity1, fSimilarity2, dwStatus, "
                                                   "dwVerfyType, dwChn, szPicPath1, dwDeviceID, dwCustomizeID, createTimeNO");
    const int runs = 5;

    Report("count", MedianMs(runs, [&] { db.QueryRecordItemCount(cond, condEx, ST_RECORD_ALL, count); }),
           MedianMs(runs, [&] { RunRaw(h, search::CountSql(q), q, {}); }));
    Report("page 1 (5 rows)", MedianMs(runs, [&] {
               _stPageInfo p{0, 0, 0, 5};
               db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
           }),
           MedianMs(runs, [&] { RunRaw(h, pageSql, q, {5, 0}); }));
    const uint32_t deep = total > 10 ? (total - 10) / 5 * 5 : 0;
    Report("deep page, jumped to", MedianMs(runs, [&] {
               _stPageInfo p{0, 0, deep, 5};
               db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
           }),
           MedianMs(runs, [&] { RunRaw(h, pageSql, q, {5, deep}); }));
    // The page before, untimed; then the deep page, which continues from its last row.
    std::vector<double> seek;
    for (int i = 0; i < runs; ++i) {
        _stPageInfo before{0, 0, deep - 5, 5};
        db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, before);
        seek.push_back(MedianMs(1, [&] {
            _stPageInfo p{0, 0, deep, 5};
            db.QueryRecordItems(sink, ST_RECORD_ALL, cond, condEx, p);
        }));
    }
    std::sort(seek.begin(), seek.end());
    Report("deep page, after the page before it", seek[seek.size() / 2],
           MedianMs(runs, [&] { RunRaw(h, pageSql, q, {5, deep}); }));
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
