// The leave page's search of 2.25 million rows (50 000 persons in 1 000 departments, 45 leave records
// each in the range), offscreen, min / median of 3 runs each: the search counted on the page's
// worker (from Search pressed to the count shown), the memory the search adds to the page (heap in
// use and resident size, its first rows shown), and a block of rows read on the UI thread at the
// middle and at the end of the list (a jump of the scroll bar), and the slowest of 200 jumps to random
// places. The same with a person added since the department cache's load (the cache's order then
// puts her last in her department). No baseline: run it on two builds to compare their windows.
//   bench_att_search [PERSONS [PER_PERSON]]
#include <QApplication>
#include <QScrollBar>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "bench/BenchStats.h"
#include "bench/att-records/MayLeavePage.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"

namespace {

void Sql(const std::string& text)
{
    if (att::Exec(CVXAttendanceDB::GetInstance()->Connection(), text.c_str()) != SQLITE_OK) {
        std::fprintf(stderr, "failed: %s\n", text.c_str());
        std::exit(1);
    }
}

// The heap in use, blocks of their own (mmap) too.
double HeapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return (m.uordblks + m.hblkhd) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int persons = argc > 1 ? std::atoi(argv[1]) : 50000, perPerson = argc > 2 ? std::atoi(argv[2]) : 45;
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open(dir.File("vxattendance.db").c_str()) != 0) return 1;
    const auto made = bench::Ms([&] {
        Sql("BEGIN");
        Sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) "
            "INSERT INTO tb_DEPARTMENTS SELECT printf('D%031d', i), i, printf('Dept-%04d', i), '' FROM k");
        Sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(persons) +
            ") INSERT INTO tb_USERINFO SELECT printf('U%031d', i), i, 'Person ' || i, (i % 1000) + 1, 0, 'P' FROM k");
        Sql("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(perPerson - 1) +
            ") INSERT INTO tb_USER_SPEDAY SELECT printf('L%08d%02d', u.rowid, k.i), u.UID, "
            "datetime('2024-05-01 00:00:00', '+' || (k.i * 16) || ' hours'), datetime('2024-05-01 08:00:00', '+' || (k.i * 16) || ' hours'), "
            "'2', 'Leave ' || k.i FROM tb_USERINFO u, k");
        Sql("COMMIT");
    });
    std::printf("site: %d persons, %d leave records each, made in %.1f s\n", persons, perPerson, made / 1000);
    CAttAskForLeaveDlg page;
    bench::ShowMayLeavePage(page);
    CMyListCtrl* list = page.List();
    const int rows = persons * perPerson;

    for (const char* when : {"after the start", "after a person was added"}) {
        if (std::string(when) != "after the start") {
            _stAttUser late{"", "7", "Late", "7", 0, ""};
            if (CAttDepartmentMng::GetInstance()->AddUser(late) != 0) return 1;
            Sql("INSERT INTO tb_USER_SPEDAY VALUES('LATE', '" + late.UID + "', '2024-05-02 09:00:00', '2024-05-02 18:00:00', '2', 'Late')");
        }
        bench::Series count, middle, end, slowest;
        double heap = 0, rss = 0;
        int shown = 0;
        for (int run = 0; run < 3; ++run) {
            // One person's search first: what the last search of everybody held goes.
            page.PersonCombo()->SetCurSel(1);
            page.OnCommand(1013, 0);
            PumpUntil([&] { return !page.Searching(); }, 600000);
            page.PersonCombo()->SetCurSel(0);
            list->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
            malloc_trim(0);
            const double heapBefore = HeapMb(), rssBefore = bench::StatusKb("VmRSS:") / 1024.0;
            count.ms.push_back(bench::Ms([&] {
                page.OnCommand(1013, 0);
                PumpUntil([&] { return !page.Searching(); }, 600000);
                list->viewport()->repaint();
            }));
            shown = list->GetItemCount();
            heap = HeapMb() - heapBefore;
            rss = bench::StatusKb("VmRSS:") / 1024.0 - rssBefore;
            // A jump of the scroll bar: the rows in view read (a block), painted.
            auto jump = [&](int row) {
                return bench::Ms([&] {
                    list->verticalScrollBar()->setValue(row);
                    list->viewport()->repaint();
                });
            };
            middle.ms.push_back(jump(shown / 2));
            end.ms.push_back(jump(shown - 1));
            std::mt19937 rng(run);
            double worst = 0;
            for (int k = 0; k < 200; ++k) worst = std::max(worst, jump(std::uniform_int_distribution<int>(0, shown - 1)(rng)));
            slowest.ms.push_back(worst);
        }
        std::printf("%s: %d rows shown (%d stored)\n", when, shown, rows);
        std::printf("  search counted on the worker, first rows shown: %.1f / %.1f ms\n", count.Min(), count.Median());
        std::printf("  memory the search added (last run): heap %.1f MB, resident %.1f MB\n", heap, rss);
        std::printf("  a block read on the UI thread: middle %.2f / %.2f ms, end %.2f / %.2f ms, slowest of 200 jumps %.2f / %.2f ms\n",
                    middle.Min(), middle.Median(), end.Min(), end.Median(), slowest.Min(), slowest.Median());
        std::fflush(stdout);
    }
    return 0;
}
