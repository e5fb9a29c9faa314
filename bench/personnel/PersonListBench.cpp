// The staff page over 100 000 staff: a search (count and first five cards on the controller's worker,
// pictures read, cards shown, until the status is applied) and its last page (page 20 000), for all
// staff (counted from the counter table, deep pages from anchors), a department every person has
// (a LIKE over every row, the last page by OFFSET) and a name only one person has. Baseline, in the same run: the store's
// own QueryPersonItemCount and QueryPersonItems calls for the same five persons on the calling
// thread, with the same picture reads and text conversion (and, for a search, the same system-log
// line the page's search writes).
// Prints min and median of each side over several runs and the ratio of the medians.
// Usage: bench_person_list [persons] [runs]   (default 100000 9)
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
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

double Ms(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

struct Query {
    const char* name;
    int item;
    const char* text;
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
    auto shown = [&] {
        while (page->IsTipShown(TIP_PLEASE_WAIT)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };

    std::printf("staff: %d, cards per page: 5\n", persons);
    std::printf("baseline: the store's QueryPersonItemCount and QueryPersonItems (the same 5 persons, pictures "
                "read, texts converted) on the calling thread; a search also writes its system-log line, as the "
                "page's search does\n");
    const std::string lastName = "Person " + std::to_string(persons);
    const Query queries[] = {{"all staff", personnel::SEARCH_ALL, ""},
                             {"a department all have (deep OFFSET)", personnel::SEARCH_GROUP_OR_HOST, "Sales"},
                             {"a name (every row looked at)", personnel::SEARCH_NAME, lastName.c_str()}};
    for (const Query& q : queries) {
        page->OnMessage(widgets::CBEX_SELECT, 0, q.item);
        page->SearchCombo()->SetCurSel(q.item);
        page->SearchEdit()->setText(q.text);
        personnel::PersonSearch search;
        personnel::BuildListSearch(false, q.item, q.text, search);
        personnel::PersonSearch held = search;
        CRedundance::SearchTextToUTF8(held.dwSearchType, held.stSearchCond, held.stSearchCondEx);
        _stPageInfo count{};
        Store()->QueryPersonItemCount(count, held.stSearchCond, held.stSearchCondEx, held.dwSearchType);
        const unsigned total = count.dwFirstRow;
        const unsigned last = total == 0 ? 0 : (total - 1) / 5 * 5;
        std::vector<personnel::PersonCard> cards;
        auto read = [&](unsigned first) {
            cards.clear();
            std::vector<std::pair<_stPersonItem, _stPersonExtraItem>> rows;
            std::vector<std::string> pictures, lists;
            Store()->QueryPersonItems({0, 0, first, 5},
                                      [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem& e,
                                          const char* picRef, const char* devRef) {
                                          rows.push_back({p, e});
                                          pictures.push_back(picRef);
                                          lists.push_back(devRef);
                                      },
                                      held.dwSearchType, held.stSearchCond, held.stSearchCondEx);
            for (size_t i = 0; i < rows.size(); ++i)
                cards.push_back(personnel::PersonListControl::FillPersonCard(rows[i].first, rows[i].second,
                                                                             pictures[i].c_str(), lists[i].c_str()));
        };
        std::vector<double> openPage, openBase, lastPage, lastBase;
        for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
            double f = Ms([&] {
                page->Search();
                shown();
            });
            double b = Ms([&] {
                CRedundance::WriteSystemLog("List search", LOG_LIST_SEARCH, 0, 0);
                _stPageInfo n{};
                Store()->QueryPersonItemCount(n, held.stSearchCond, held.stSearchCondEx, held.dwSearchType);
                read(0);
            });
            double fl = Ms([&] {
                page->m_pager.currentPage = static_cast<int>(last / 5) + 1;
                page->LoadCurrentPage();
                shown();
            });
            double bl = Ms([&] { read(last); });
            if (i == 0) continue;
            openPage.push_back(f), openBase.push_back(b), lastPage.push_back(fl), lastBase.push_back(bl);
        }
        if (page->m_rows[0]->CellText(1044).isEmpty() || cards.empty() || cards[0].picture.empty())
            std::fprintf(stderr, "the page shows no cards\n");
        std::printf("%s: %u found, last page from person %u (page %u)\n", q.name, total, last, last / 5 + 1);
        auto report = [](const char* what, const std::vector<double>& pageMs, const std::vector<double>& baseMs) {
            const bench::Stats p = bench::Of(pageMs), b = bench::Of(baseMs);
            std::printf("  %-26s page min %8.2f median %8.2f ms | store calls min %8.2f median %8.2f ms | ratio %.2f\n",
                        what, p.min, p.median, b.min, b.median, p.median / b.median);
        };
        report("search (count + page 1)", openPage, openBase);
        report("last page", lastPage, lastBase);
    }
    Store()->CloseDataBase();
    return 0;
}
