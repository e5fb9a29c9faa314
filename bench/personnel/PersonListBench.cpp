// The staff page over 100 000 staff: a search (count and first five cards on the controller's worker,
// pictures read, cards shown, until the status is applied) and its last page (page 20 000), for all
// staff (counted from the counter table, deep pages from anchors), a department every person has
// (a LIKE over every row, the last page by OFFSET) and a name only one person has. Baseline, in the
// same run: the same count and pages in bare SQL on the calling thread (bench/BareSql.h: hand-written
// statements on a raw connection to the same file, all staff counted from the counter table the file's
// triggers keep as the store counts them, the first page by key, the last page the list's tail read
// backwards, the five photos read with pread from the file kept open, and for a search the log line, one synced
// insert, as the page's search writes one).
// Prints min and median of each side over several runs and the ratio of the medians, and the verdict
// of the goal: count + first page within 100 ms.
// Usage: bench_person_list [persons] [runs]   (default 100000 9)
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench/BareSql.h"
#include "bench/PageBench.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/core/ListSearch.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

struct Query {
    const char* name;
    int item;
    const char* text;
    const char* where;  // the bare side's condition; ?1 the LIKE pattern when not empty
    std::string pattern;
    // The whole list's count from the counter table the file's triggers keep (live rows for each list
    // kind), as an engineer counts a long list; null: COUNT(*) over the condition.
    const char* counter = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    const int persons = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;
    // Every person's photo is the first picture of the user-picture store ("1_0").
    const std::vector<uint8_t> face = sim::MakeJpeg(106, 138, "Person", 20000);
    char ref[32] = {};
    if (CRedundance::AppendPicture(reinterpret_cast<const char*>(face.data()), ref, blob::kPersonPicture,
                                   int(face.size())) != 1 ||
        std::string(ref) != "1_0")
        return 1;
    Store()->CloseDataBase();
    FillPersons(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM),
                persons);
    if (Store()->OpenDataBase() != 1) return 1;

    CPersonInfoMngDlg* page = TSingleton<CPersonInfoMngDlg>::GetInstance();
    page->Create(nullptr);
    page->resize(1756, 906);
    page->show();

    std::printf("staff: %d, cards per page: 5\n", persons);
    std::printf("baseline: the same count and pages in bare SQL (hand-written statements on a raw sqlite3 connection "
                "to the same file; all staff counted from the file's counter table; first page by key, last page the tail "
                "read backwards; photos read with pread from the file kept open; "
                "a search's log line one synced insert) on the calling thread\n");
    const std::string lastName = "Person " + std::to_string(persons);
    const char* const live = "bUserValidList = 0 AND dwbDelete = 0";
    const Query queries[] = {
        {"all staff", personnel::SEARCH_ALL, "", live, "",
         "SELECT COALESCE(SUM(dwCount), 0) FROM PersonItemCountTable WHERE bUserValidList = 0"},
        {"a department all have (deep OFFSET)", personnel::SEARCH_GROUP_OR_HOST, "Sales",
         "szGroupInfo LIKE ?1 AND bUserValidList = 0 AND dwbDelete = 0", "%Sales%"},
        {"a name (every row looked at)", personnel::SEARCH_NAME, lastName.c_str(),
         "szName LIKE ?1 AND bUserValidList = 0 AND dwbDelete = 0", "%" + lastName + "%"}};
    bare::Db raw(CDataBaseOperation::DataFolder() + "/PersonItemEx.db");
    bare::LogFile bareLog(dir.Path() + "/bare-log.db");
    bare::Pictures photos(dir.Path() + "/Data/Picture/User");
    std::deque<std::string> texts;  // the bare statements' texts, as long as the connection keeps them
    for (const Query& q : queries) {
        page->OnMessage(widgets::CBEX_SELECT, 0, q.item);
        page->SearchCombo()->SetCurSel(q.item);
        page->SearchEdit()->setText(q.text);
        auto bind = [&](sqlite3_stmt* st) {
            if (!q.pattern.empty()) sqlite3_bind_text(st, 1, q.pattern.c_str(), -1, SQLITE_TRANSIENT);
        };
        const char* countSql =
            q.counter ? q.counter : texts.emplace_back(std::string("SELECT COUNT(*) FROM PersonItemTable WHERE ") + q.where).c_str();
        const std::string columns = "SELECT dwID, szName, dwGender, szIDCard, szTelNum1, szGroupInfo, dwCustomizeID, "
                                    "szPicPath, szDevPath FROM PersonItemTable WHERE ";
        const char* firstSql = texts.emplace_back(columns + q.where + " ORDER BY dwID LIMIT 5").c_str();
        const char* tailSql = texts.emplace_back(columns + q.where + " ORDER BY dwID DESC LIMIT ?9").c_str();
        auto count = [&] {
            sqlite3_stmt* st = raw.Stmt(countSql);
            bind(st);
            return raw.Scalar(st);
        };
        const int64_t total = count();
        const unsigned last = total == 0 ? 0 : unsigned(total - 1) / 5 * 5;
        size_t seen = 0;
        auto read = [&](unsigned first) {
            sqlite3_stmt* st = raw.Stmt(first == 0 ? firstSql : tailSql);
            bind(st);
            if (first > 0) sqlite3_bind_int64(st, 9, total - first);
            while (sqlite3_step(st) == SQLITE_ROW) {
                seen += sqlite3_column_bytes(st, 1);
                seen += photos.Read(reinterpret_cast<const char*>(sqlite3_column_text(st, 7))).size();
            }
            sqlite3_reset(st);
        };
        std::printf("%s: %lld found, last page from person %u (page %u)\n", q.name, (long long)total, last,
                    last / 5 + 1);
        const bench::PageFigures f = bench::MeasurePage(*page, 5, last, runs,
                                                        {.search =
                                                             [&] {
                                                                 bareLog.Write(LOG_LIST_SEARCH, "List search");
                                                                 seen += size_t(count());
                                                             },
                                                         .read = read});
        if (page->m_rows[0]->CellText(1044).isEmpty() || seen == 0) std::fprintf(stderr, "the page shows no cards\n");
        bench::Verdict(bench::Text("staff page %d: %s, count + first page", persons, q.name),
                       bench::Text("%.1f ms (median), %.2fx bare SQL", f.search.median, f.searchRatio), "< 100 ms",
                       f.search.median < 100);
    }
    Store()->CloseDataBase();
    return 0;
}
