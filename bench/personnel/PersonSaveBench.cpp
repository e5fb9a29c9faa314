// The person save end to end over loopback, in two measurements:
//  1. A new person with a 500 KB picture saved to 3 simulated terminals (picture and terminal list in
//     the blob files, the row, the log lines, the three terminal calls). Baseline in the same run: the
//     three ORVANTIS_AddPerson calls of the same record and picture alone.
//  2. A new person with a 4 KB picture and without terminals on a person table of 100 000 rows (the
//     next customize id and the insert). Baseline in the same run, alternating: the same by bare code
//     (bench/BareSql.h) on a file of its own with the same table, indexes and 100 000 rows: the picture
//     appended to an open file and synced, the next id by MAX, the row by a prepared INSERT, a synced
//     commit, and one log line.
// Prints min and median of each side and the ratio of the medians.
// Usage: bench_person_save [runs]   (default 20)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "bench/personnel/BenchLink.h"
#include "bench/BenchStats.h"
#include "bench/BareSql.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/ProgramFolder.h"
#include "tools/terminal-sim/Simulator.h"

#include "common/SimTerminals.h"
#include "common/TestNet.h"

namespace {

double Ms(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

void Print(const char* what, const bench::Series& measured, const bench::Series& base)
{
    std::printf("%-36s min %8.2f median %8.2f ms | baseline min %8.2f median %8.2f ms | ratio %.2f\n", what,
                measured.Min(), measured.Median(), base.Min(), base.Median(), measured.Median() / base.Median());
}

personnel::PersonSaveTask NewPerson(const std::string& picture)
{
    personnel::PersonSaveTask t;
    std::strcpy(t.person.szName, "Bench Person");
    t.person.dwPicSize = int32_t(picture.size());
    t.picture = picture;
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    CPersonInfoMngControl* persons = CPersonInfoMngControl::GetInstance();

    // 1. Three terminals.
    std::unique_ptr<sim::Simulator> terminals;
    const std::vector<_stDeviceInfo> online = StartSimulatedLink(control, 3, terminals);
    if (online.empty()) return 1;
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(320, 400, "bench", 500 * 1024);
    const std::string picture(jpeg.begin(), jpeg.end());
    std::printf("picture: %zu bytes, terminals: 3 over loopback, runs: %d\n", picture.size(), runs);
    std::printf("baseline 1: ORVANTIS_AddPerson of the same record and picture to the 3 terminals\n");
    std::printf("baseline 2: the same save by bare code on a file with the same table, indexes and 100 000 rows "
                "(picture appended and synced, next id by MAX, prepared INSERT, synced commit, one log line)\n");

    bench::Series save, calls;
    uint32_t direct = 900000;
    for (int i = 0; i < runs; ++i) {
        personnel::PersonSaveTask t = NewPerson(picture);
        t.targets = online;
        save.ms.push_back(Ms([&] {
            if (persons->SavePerson(t) != 1) std::fprintf(stderr, "a save failed\n");
        }));
        _stPersonItem p = t.person;
        p.dwCustomizeID = ++direct;
        calls.ms.push_back(Ms([&] {
            for (const _stDeviceInfo& d : online)
                if (ORVANTIS_AddPerson(d.hHandle, &p, picture.data()) != 1) std::fprintf(stderr, "a call failed\n");
        }));
    }
    Print("save to 3 terminals", save, calls);

    // 2. On 100 000 persons, against the same by bare code on the same table.
    const std::string small(jpeg.begin(), jpeg.begin() + 4096);
    const std::string file = CDataBaseOperation::DataFolder() + "/" +
                             CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    FillPersons(file, 100000);
    const std::string bareFile = dir.Path() + "/bare-persons.db";
    {
        bare::Db db(bareFile);
        bare::CopySchema(db, file, "PersonItemTable");
    }
    FillPersons(bareFile, 100000);
    bare::Db db(bareFile);
    db.Exec("PRAGMA journal_mode = WAL");
    db.Exec("PRAGMA synchronous = FULL");
    bare::LogFile log(dir.Path() + "/bare-log.db");
    const int fd = ::open((dir.Path() + "/bare-pictures.data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bench::Series store, bareSave;
    for (int i = 0; i < runs; ++i) {
        store.ms.push_back(Ms([&] {
            if (persons->SavePerson(NewPerson(small)) != 1) std::fprintf(stderr, "a save failed\n");
        }));
        bareSave.ms.push_back(Ms([&] {
            const uint32_t length = uint32_t(small.size());
            if (::write(fd, &length, 4) != 4 || ::write(fd, small.data(), small.size()) != ssize_t(small.size()) ||
                ::fdatasync(fd) != 0)
                std::fprintf(stderr, "a bare append failed\n");
            const int64_t id = db.Scalar(db.Stmt("SELECT COALESCE(MAX(dwCustomizeID), 0) + 1 FROM PersonItemTable"));
            sqlite3_stmt* ins = db.Stmt(
                "INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, szTelNum1, szNative, szAddress, szNotes, "
                "dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, szPicPath, szDevPath, "
                "szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay) VALUES('Bench person', '', '1990-01-01', '', '', "
                "'', '', ?1, '2024-01-01 00:00:00', '2030-01-01 00:00:00', datetime('now'), datetime('now'), '1_0', "
                "'', '', 'Sales', '', '2024-01-01')");
            sqlite3_bind_int64(ins, 1, id);
            if (sqlite3_step(ins) != SQLITE_DONE) std::fprintf(stderr, "a bare insert failed\n");
            sqlite3_reset(ins);
            log.Write(50, "Add person");
        }));
    }
    ::close(fd);
    Print("save on 100 000 persons", store, bareSave);

    control.SetClosing(true);
    control.Close();
    return 0;
}
