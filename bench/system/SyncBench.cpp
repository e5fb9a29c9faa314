// Record synchronisation and data clearance.
//  1. Ingest rate: one delivered page pulled from a simulated terminal on loopback by the
//     synchronisation controller (search, page request, page parsed, checked and stored with its
//     punches), from Start to the run's end: a 5 120-item page of type 18 (records without pictures),
//     an 8-item page of type 19 (records with pictures) and a 10-item page of type 20 (snapshots).
//     Baseline: the same items stored by bare code (bench/BareSql.h) on files of their own with the
//     store's tables and indexes: pictures appended and synced once, the rows in one synced
//     transaction, with their punches; no network, no checks.
//  2. A whole pull of N records with pictures (type 19, 8 a page) with the controller's pause after
//     each page request as built (50 ms) and without it, against the bare storing of the same items
//     in groups of 8; the time for 100 000 records follows from the per-page figure.
//  3. One transaction per delivered page (the link's grouped storing, as a pull stores a page)
//     against autocommit (each item stored and punched on its own), for the three page kinds.
//  4. Data clearance of pass records and snapshots over blob folders of S MB of picture files (and
//     the two database files), against a bare recursive delete of the same files.
// Every figure: min / median over the runs, the ratio of the medians, the absolute figures beside.
// Usage: bench_sync [records] [clearance MB] [runs]   (default 2000 1024 5)
#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "attendance/db/VXAttendanceDB.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "bench/FacePicture.h"
#include "common/SimTerminals.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/ProgramFolder.h"
#include "records/core/RecordServices.h"
#include "store/BlobStore.h"
#include "store/Redundance.h"
#include "system/core/DataClearanceControl.h"
#include "system/core/SystemParamControl.h"
#include "tools/terminal-sim/Simulator.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPersons = 50;

CDataBaseOperation* Store() { return CDataBaseOperation::GetInstance(); }
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void Line(const char* what, const std::vector<double>& subject, const std::vector<double>& base, double items,
          const char* subjectName, const char* baseName)
{
    const bench::Stats s = bench::Of(subject), b = bench::Of(base);
    std::printf("  %-34s %s %9.2f / %9.2f ms (%9.0f items/s)  %s %9.2f / %9.2f ms (%9.0f items/s)  ratio %.2f\n", what,
                subjectName, s.min, s.median, items * 1000 / s.median, baseName, b.min, b.median,
                items * 1000 / b.median, s.median / b.median);
}

// The items a terminal's stored history gives for a page: its persons in turn, pictures as it sends.
struct Items {
    std::vector<_stRecordItem> records;
    std::vector<_stSnapItem> snaps;
    std::string picture;
};

Items MakeItems(int type, int n, _stDateTime day, int firstPerson)
{
    Items items;
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(64, 48, "history");  // the simulator's history picture
    items.picture.assign(jpeg.begin(), jpeg.end());
    for (int i = 0; i < n; ++i) {
        _stDateTime t = day;
        const int s = 86399 * i / std::max(1, n - 1);
        t.byHour = uint8_t(s / 3600), t.byMinute = uint8_t(s / 60 % 60), t.bySecond = uint8_t(s % 60);
        if (type == 20) {
            _stSnapItem h{};
            h.stCreateTime = t;
            h.dwImageSize = uint32_t(items.picture.size());
            items.snaps.push_back(h);
            continue;
        }
        _stRecordItem r{};
        r.stCreateTime = t;
        const int person = 1 + (firstPerson + i) % kPersons;
        std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %d", person);
        r.stPersonItem.dwCustomizeID = uint32_t(person);
        r.dwStatus = 1;
        r.dwVerfyType = 1;
        r.fSimilarity1 = 0.93f;
        r.dwImageSize1 = type == 19 ? uint32_t(items.picture.size()) : 0;
        items.records.push_back(r);
    }
    return items;
}

// The baseline: the same items stored by bare code (bench/BareSql.h, EventGroups) on files of their own
// with the store's tables and indexes: pictures appended and synced once, the rows in one synced
// transaction, for records their punches and the terminal's newest time too.
void BatchedInsert(int type, const Items& items, int terminalId)
{
    static std::unique_ptr<bare::EventGroups> groups;
    if (!groups) {
        const std::string folder = CDataBaseOperation::DataFolder() + "/../bare";
        std::filesystem::create_directories(folder);
        groups = std::make_unique<bare::EventGroups>(CDataBaseOperation::DataFolder(), folder);
    }
    std::vector<bare::EventGroups::Event> events;
    const size_t n = type == 20 ? items.snaps.size() : items.records.size();
    for (size_t i = 0; i < n; ++i) {
        bare::EventGroups::Event& e = events.emplace_back();
        const _stDateTime& t = type == 20 ? items.snaps[i].stCreateTime : items.records[i].stCreateTime;
        char when[32];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.byMonth, t.byDay, t.byHour,
                      t.byMinute, t.bySecond);
        e.snap = type == 20;
        e.terminal = terminalId;
        e.person = e.snap ? 0 : items.records[i].stPersonItem.dwCustomizeID;
        e.when = when;
        e.timeNo = int64_t(bare::TimeNo(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond));
        e.picture = items.picture.data();
        e.size = type == 18 ? 0 : items.picture.size();
    }
    groups->Store(events);
}

class SyncBench {
public:
    explicit SyncBench(int totalTerminals) : terminals_(1 + totalTerminals)
    {
        plat::SetProgramFolder(dir_.Path());
        if (Store()->OpenDataBase() != 1 ||
            CVXAttendanceDB::GetInstance()->Open((dir_.Path() + "/Data/data/vxattendance.db").c_str()) != 0)
            std::exit(1);
        ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=5000");
        control_ = std::make_unique<COrvantisMngPlateformControl>();
        if (control_->Init() != 1) std::exit(1);
        plat::SetProgramFolder(dir_.Path());
        control_->Services().SetRecords(&records_);
        control_->Services().SetPassStored(&punch_);
        _stCenterLink address{};
        std::snprintf(address.szIPAddr, sizeof address.szIPAddr, "%s", centre_.c_str());
        address.dwPort = port_;
        Store()->SaveCenterLink(address);
        control_->StartSdk();
        sync_ = std::make_unique<CSystemParamControl>();
        sync_->Attach(control_.get());
        sync_->SetPageWaitMs(5000);
        simulator_ = std::make_unique<sim::Simulator>(
            LoopbackTerminals(terminals_, testnet::Get().Ip(30), centre_, port_), [](const std::string&) {});
        if (!simulator_->Start()) std::exit(1);
        for (int wait = 0; int(sync_->Devices().size()) < terminals_; ++wait) {
            if (wait > 1000) {
                std::fprintf(stderr, "the simulated terminals did not come online\n");
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sync_->ReloadOnlineDevices();
        }
        // Persons known to the platform and to every terminal, with 30 KB registered photos.
        const std::string photoFile = dir_.Path() + "/photo.jpg";
        std::ofstream(photoFile, std::ios::binary) << bench::FacePicture(30 * 1024);
        for (int id = 1; id <= kPersons; ++id) {
            _stPersonItem p{};
            _stPersonExtraItem e{};
            p.dwCustomizeID = uint32_t(id);
            std::snprintf(p.szName, sizeof p.szName, "Person %d", id);
            CRedundance::PersonToUTF8(p, e);
            Store()->InsertPersonItem("", "", p, e);
            for (int k = 1; k <= terminals_; ++k)
                Cmd("enroll " + std::to_string(k) + " id=" + std::to_string(id) + " photo=" + photoFile);
        }
        devices_ = sync_->Devices();
    }
    ~SyncBench()
    {
        sync_->StopSync();
        sync_->WaitIdle(10000);
        sync_.reset();
        control_->SetClosing(true);
        control_->Close();
        simulator_.reset();
        control_.reset();
        CVXAttendanceDB::GetInstance()->Close();
        Store()->CloseDataBase();
        plat::SetProgramFolder("");
    }

    std::string Cmd(const std::string& line) { return simulator_->Command(line); }
    static std::string Day(int month, int day, const char* time)
    {
        char text[32];
        std::snprintf(text, sizeof text, "2024-%02d-%02dT%s", month, day, time);
        return text;
    }
    // Stores history on terminal k: n items of a kind (18 records, 20 snapshots) over the days.
    void History(int k, int kind, int n, int month, int fromDay, int toDay)
    {
        Cmd("history " + std::to_string(k) + " " + std::to_string(kind) + " " + std::to_string(n) + " " +
            Day(month, fromDay, "00:00:00") + " " + Day(month, toDay, "23:59:59"));
    }
    // Pulls a kind over the days from terminals first..last; the time from Start to the run's end.
    double Pull(int type, int month, int fromDay, int toDay, int first, int last)
    {
        auto rows = std::make_shared<CSyncSelection>();
        std::vector<int> ids;
        for (int k = first; k <= last; ++k) ids.push_back(IdOf(k));
        rows->Choose(ids);
        _stSearchAllCond q{};
        q.nType = type;
        q.stBeginTime = {2024, uint8_t(month), uint8_t(fromDay), 0, 0, 0, 0};
        q.stEndTime = {2024, uint8_t(month), uint8_t(toDay), 0, 23, 59, 59};
        q.nParam60 = 2;
        q.nParam68 = 200;
        const auto t0 = Clock::now();
        if (!sync_->StartSync(q, rows) || !sync_->WaitIdle(3600 * 1000)) std::fprintf(stderr, "the pull failed\n");
        return MsSince(t0);
    }
    // The terminal id of terminal k.
    int IdOf(int k) const
    {
        const std::string ip = testnet::Get().Ip(30 + k - 1);
        for (const _stDeviceInfo& d : devices_)
            if (ip == d.szIPAddr) return d.dwDeviceID;
        return 0;
    }
    // The group as a pull hands a delivered page to the link.
    void StoreGrouped(int type, const Items& items, int terminalId)
    {
        const size_t n = type == 20 ? items.snaps.size() : items.records.size();
        std::vector<CLiveEvent> events(n);
        std::vector<CLiveEvent*> group;
        for (size_t i = 0; i < n; ++i) {
            CLiveEvent& e = events[i];
            e.nTerminalId = terminalId;
            e.pPicture = items.picture.data();
            if (type == 20) e.nType = kEventSnap, e.pSnap = &items.snaps[i];
            else e.nType = kEventPass, e.pRecord = &items.records[i], e.bWithPicture = type == 19;
            group.push_back(&e);
        }
        control_->StorePulledEvents(group);
    }
    // Each item on its own: stored (one transaction each) and punched.
    void StoreEach(int type, const Items& items, int terminalId)
    {
        for (const _stSnapItem& s : items.snaps) records_.SaveSnapshot(&s, items.picture.data(), terminalId);
        for (const _stRecordItem& r : items.records) {
            const int saved = records_.SavePassRecord(&r, items.picture.data(), terminalId, type == 19);
            punch_.OnPassStored(r, terminalId, saved);
        }
    }
    CSystemParamControl& Sync() { return *sync_; }

private:
    TempDir dir_;
    const int terminals_;
    const std::string centre_ = testnet::Get().Ip(1);
    const int port_ = testnet::Get().Port(centre_);
    CRecordServices records_;
    CAttPassPunch punch_;
    std::unique_ptr<COrvantisMngPlateformControl> control_;
    std::unique_ptr<CSystemParamControl> sync_;
    std::unique_ptr<sim::Simulator> simulator_;
    std::vector<_stDeviceInfo> devices_;
};

struct PageKind {
    const char* what;
    int type, items, historyKind, month;
};
const PageKind kPages[] = {{"type 18, 5 120 records", 18, 5120, 18, 3},
                           {"type 19, 8 records with pictures", 19, 8, 18, 4},
                           {"type 20, 10 snapshots", 20, 10, 20, 5}};

void BenchPages(SyncBench& b, int runs)
{
    std::printf("ingest of one delivered page from a simulated terminal (no pause after the request; a pass picture "
                "of %zu bytes stored with each type-19 record and snapshot, the person's %zu-byte photo also sent with "
                "each type-19 record); baseline: the same items stored by bare code with the store's tables and "
                "indexes (pictures appended and synced once, the rows and their punches in one synced transaction "
                "each)\n",
                sim::MakeJpeg(64, 48, "history").size(), bench::FacePicture(30 * 1024).size());
    b.Sync().SetPageDelayMs(0);
    for (const PageKind& k : kPages) {
        for (int day = 1; day <= runs + 1; ++day) b.History(1, k.historyKind, k.items, k.month, day, day);
        std::vector<double> pull, base;
        for (int day = 1; day <= runs + 1; ++day) {
            const double p = b.Pull(k.type, k.month, day, day, 1, 1);
            const Items items = MakeItems(k.type, k.items, {2024, uint8_t(k.month + 6), uint8_t(day), 0, 0, 0, 0}, 0);
            const auto t0 = Clock::now();
            BatchedInsert(k.type, items, 1);
            const double s = MsSince(t0);
            if (day == 1) continue;  // warm-up
            pull.push_back(p), base.push_back(s);
        }
        Line(k.what, pull, base, k.items, "pulled", "bare");
    }
}

void BenchTotal(SyncBench& b, int records, int terminals, int runs)
{
    std::printf("a pull of %d records with pictures (type 19, 8 a page) from %d simulated terminal(s); baseline: the "
                "same items stored by bare code in groups of 8\n",
                records, terminals);
    const int per = (records + terminals - 1) / terminals;
    for (int k = 2; k <= terminals + 1; ++k) {
        b.History(k, 18, per, 6, 1, 28);
        b.History(k, 18, per, 8, 1, 28);
    }
    b.Sync().SetPageDelayMs(50);
    const double paused = b.Pull(19, 6, 1, 28, 2, terminals + 1);
    b.Sync().SetPageDelayMs(0);
    const double unpaused = b.Pull(19, 8, 1, 28, 2, terminals + 1);
    std::vector<double> base;
    for (int run = 0; run < (records > 10000 ? 1 : std::min(runs, 3)); ++run) {
        const auto t0 = Clock::now();
        for (int first = 0; first < records; first += 8) {
            const Items items = MakeItems(19, std::min(8, records - first),
                                          {2024, uint8_t(9 + run), uint8_t(1 + first / 8 % 28), 0, 0, 0, 0}, first);
            BatchedInsert(19, items, 2);
        }
        base.push_back(MsSince(t0));
    }
    const int pages = (records + 7) / 8;
    const bench::Stats s = bench::Of(base);
    std::printf("  with the 50 ms pause as built: %.1f s (%.0f items/s, %.1f ms a page); without it: %.1f s (%.0f "
                "items/s, %.1f ms a page); bare storing %.2f / %.2f s (%.0f items/s); ratio %.2f / %.2f\n",
                paused / 1000, records * 1000 / paused, paused / pages, unpaused / 1000, records * 1000 / unpaused,
                unpaused / pages, s.min / 1000, s.median / 1000, records * 1000 / s.median, paused / s.median,
                unpaused / s.median);
    std::printf("  for 100 000 records (12 500 pages) at these rates: %.0f s with the pause (at least 625 s of it "
                "sleeping), %.0f s without\n",
                paused / pages * 12500 / 1000, unpaused / pages * 12500 / 1000);
}

void BenchTransactions(SyncBench& b, int runs)
{
    std::printf("storing a delivered page: one transaction for the page (as a pull stores it) against autocommit "
                "(each item stored and punched on its own)\n");
    int round = 0;
    for (const PageKind& k : kPages) {
        std::vector<double> grouped, each;
        for (int run = 0; run <= runs; ++run) {
            ++round;
            const _stDateTime day{2024, 12, uint8_t(1 + round % 28), 0, 0, 0, 0};
            const Items a = MakeItems(k.type, k.items, day, 0);
            const Items e = MakeItems(k.type, k.items, {2025, uint8_t(1 + round / 28), uint8_t(1 + round % 28), 0, 0, 0, 0}, 0);
            const auto t0 = Clock::now();
            b.StoreGrouped(k.type, a, 3);
            const double g = MsSince(t0);
            const auto t1 = Clock::now();
            b.StoreEach(k.type, e, 4);
            const double s = MsSince(t1);
            if (run == 0) continue;
            grouped.push_back(g), each.push_back(s);
        }
        Line(k.what, grouped, each, k.items, "page", "autocommit");
    }
}

// ---- data clearance ------------------------------------------------------------------------------

// Blob files of real bytes (as full as the store fills them) in the record and snapshot picture
// folders, `mb` MB in all, and the two database files; flushed to the disk before the clock starts.
std::vector<std::string> FillBlobs(int mb)
{
    std::vector<std::string> files;
    const std::string chunk(1 << 20, 'p');
    const int perFile = int(blob::kFileLimit >> 20);  // whole MB a blob file holds
    int left = mb;
    for (int n = 1; left > 0; ++n)
        for (int kind : {blob::kRecordPicture, blob::kSnapPicture}) {
            if (left <= 0) break;
            fs::create_directories(blob::Folder(kind));
            const std::string path = blob::Folder(kind) + "/pic_" + std::to_string(n) + ".data";
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < perFile && left > 0; ++i, --left) out.write(chunk.data(), std::streamsize(chunk.size()));
            files.push_back(path);
        }
    ::sync();
    return files;
}

void BenchClearance(int mb, int runs)
{
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    std::printf("data clearance of pass records and snapshots over %d MB of picture files; baseline: a bare "
                "recursive delete of the same files and folders\n",
                mb);
    std::vector<double> clear, bare;
    size_t files = 0;
    for (int run = 0; run < runs; ++run) {
        if (Store()->OpenDataBase() != 1) std::exit(1);
        files = FillBlobs(mb).size();
        CDataClearanceControl* c = CDataClearanceControl::GetInstance();
        std::fill(std::begin(c->m_nFlags), std::end(c->m_nFlags), 0);
        c->m_nFlags[CDataClearanceControl::kRecord] = c->m_nFlags[CDataClearanceControl::kSnap] = 1;
        auto t0 = Clock::now();
        if (c->RunClearance() != 1) std::fprintf(stderr, "the clearance reported a failure\n");
        clear.push_back(MsSince(t0));

        if (Store()->OpenDataBase() != 1) std::exit(1);
        Store()->CloseDataBase();
        FillBlobs(mb);
        t0 = Clock::now();
        for (int kind : {blob::kRecordPicture, blob::kSnapPicture}) fs::remove_all(blob::Folder(kind));
        for (auto t : {CDataBaseOperation::TB_RECORDITEM, CDataBaseOperation::TB_SNAPITEM})
            fs::remove(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(t));
        bare.push_back(MsSince(t0));
    }
    const bench::Stats s = bench::Of(clear), b = bench::Of(bare);
    std::printf("  %zu blob files: clearance %.1f / %.1f ms  bare delete %.1f / %.1f ms  ratio %.2f\n", files, s.min,
                s.median, b.min, b.median, s.median / b.median);
    plat::SetProgramFolder("");
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::max(8, std::atoi(argv[1])) : 2000;
    const int clearanceMb = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1024;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    QCoreApplication app(argc, argv);
    std::printf("records with pictures: %d (the goal names 100 000: run bench_sync 100000); clearance over %d MB; %d "
                "runs\n",
                records, clearanceMb, runs);
    {
        const int terminals = (records + 24999) / 25000;  // a terminal keeps 50 000 events: two months of 25 000
        SyncBench b(terminals);
        BenchPages(b, runs);
        BenchTransactions(b, runs);
        BenchTotal(b, records, terminals, runs);
    }
    BenchClearance(clearanceMb, std::min(runs, 3));
    return 0;
}
