// The leave page over 5,000 persons with 20,000 leave records in the range, offscreen: Search for
// "All" (5,000 queries, each row posted to the page), the listing of the posted rows, and the
// longest time the event loop stayed busy while they were listed. Baseline: the same 20,000 records
// appended to the page's list directly, without the search and the messages. Min / median of 5 runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open(dir.File("vxattendance.db").c_str()) != 0) return 1;
    constexpr int kPersons = 5000, kPerPerson = 4;
    {
        AttComputeFixture f;
        att::Transaction tx(db->Connection());
        for (int d = 1; d <= 50; ++d) f.Dept(std::to_string(d), "部门");
        for (int p = 0; p < kPersons; ++p) {
            const std::string uid = f.User(std::to_string(1000 + p), "员工", std::to_string(p % 50 + 1));
            for (int k = 0; k < kPerPerson; ++k) {
                const std::string day = "2024-05-" + std::to_string(10 + k) + " ";
                _stAttUserSpeday l{"", uid, day + "09:00:00", day + "12:00:00", "2", "reason"};
                db->InsertUserSpeday(l);
            }
        }
        tx.Commit();
        if (f.failures) return 1;
    }
    CAttDepartmentMng::GetInstance()->Load();
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    CAttAskForLeaveDlg page;
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.show();
    QCoreApplication::processEvents();
    const int rows = kPersons * kPerPerson;

    std::vector<double> search, listing, busiest, direct;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        page.OnCommand(1013, 0);
        search.push_back(t.nsecsElapsed() / 1e6);

        // A zero timer ticks whenever the event loop gets a turn: the widest gap is the longest freeze.
        QElapsedTimer gap;
        double widest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            widest = std::max(widest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start(0);
        t.restart();
        gap.start();
        while (page.RowCount() < rows) QCoreApplication::processEvents();
        listing.push_back(t.nsecsElapsed() / 1e6);
        widest = std::max(widest, gap.nsecsElapsed() / 1e6);
        tick.stop();
        busiest.push_back(widest);

        page.List()->DeleteAllRows();
        t.restart();
        page.RefillRows();  // the manager's 20,000 results appended in one loop
        direct.push_back(t.nsecsElapsed() / 1e6);
    }
    const bench::Stats s = bench::Of(search), l = bench::Of(listing), b = bench::Of(busiest), d = bench::Of(direct);
    std::printf("search All, %d persons              %9.1f / %9.1f ms\n", kPersons, s.min, s.median);
    std::printf("listing %d posted rows           %9.1f / %9.1f ms\n", rows, l.min, l.median);
    std::printf("longest busy event-loop turn          %9.1f / %9.1f ms\n", b.min, b.median);
    std::printf("baseline, the rows appended directly  %9.1f / %9.1f ms\n", d.min, d.median);
    std::printf("ratio listing / baseline              %9.2f / %9.2f\n", l.min / d.min, l.median / d.median);
    db->Close();
    return 0;
}
