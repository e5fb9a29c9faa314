// Opening a list page of 16 rows over a store of 100 000 persons through the frames: the search (count
// and first page on the controller's worker, rows copied, posted and shown in the row views, until the
// status is applied), and a deep page (the last one) the same way.
// Baseline, in the same run (the goal's): the same count and page in bare SQL on the calling thread
// (bench/BareSql.h: hand-written statements on a raw connection to the same file; the count from the
// file's counter table, the first page by key, the deep page the list's tail read backwards), each row
// copied into a row record.
// Information beside it, none of it a baseline:
//  store calls: the same count and page calls the frame's controller makes (the store's
//     QueryPersonItemCount and QueryPersonItems) on the calling thread, with the same copy into the row
//     records: the frame's query without the frame;
//  B: the bare baseline on the UI thread, then the same 16 rows written into 16 row views of the same
//     kind (CShowInfo, same places) in a shown window of the same size without the frame, and painted:
//     the least any page must do to show them;
//  the frame's own work without painting: the same page, not shown, until its status is applied (the
//     rows written into its row views);
//  the hand-off alone: an empty job to a worker (plat::StartWorker, as the controller's queries go) and
//     a call back to the UI thread (plat::RunOnUi, as its results come), the UI thread idling in its
//     event loop meanwhile. A page that queries on a worker pays it on top of B, so B + hand-off is the
//     least such a page can take.
// Open and deep page alternate, on the frame and on B alike, so every step writes rows that differ
// from the ones shown.
// Prints min and median of each over several runs and the frame's ratio to each; the goal is the frame
// against the bare baseline (<= 1.2).
// Usage: bench_list_frame [persons] [runs]   (default 100000 15)
#include <QApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <vector>

#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "platform/post/Post.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"
#include "ui/ListPage.h"

namespace {

_stSearchCondition g_cond{};
_stSearchConditionEx g_condEx{};

// The row a 16-row person list shows, converted from the store's UTF-8 row.
_stAccountRow RowOf(const _stPersonItem& stored, const _stPersonExtraItem& storedExtra)
{
    _stPersonItem p = stored;
    _stPersonExtraItem e = storedExtra;
    CRedundance::PersonFromUTF8(p, e);
    _stAccountRow r{static_cast<int>(p.dwCustomizeID), {}, {}, 0, {}};
    std::memcpy(r.szAccount, p.szName, sizeof r.szAccount);
    std::memcpy(r.szName, e.szGroupInfo, sizeof r.szName - 1);
    std::memcpy(r.szPhone, p.szTelNum1, sizeof r.szPhone);
    return r;
}

int Count(CDataBaseOperation& db, int& total)
{
    _stPageInfo page{};
    int rc = db.QueryPersonItemCount(page, g_cond, g_condEx, ST_PERSON_ALL);
    total = static_cast<int>(page.dwFirstRow);
    return rc;
}

int Rows(CDataBaseOperation& db, int first, int perPage, std::vector<_stAccountRow>& rows)
{
    _stPageInfo page{0, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(perPage)};
    return db.QueryPersonItems(
        page, [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem& e, const char*, const char*) {
            rows.push_back(RowOf(p, e));
        },
        ST_PERSON_ALL, g_cond, g_condEx);
}

// The baseline: the same count and rows in bare SQL.
class BareRows {
public:
    explicit BareRows(const std::string& file) : db_(file) {}
    // The whole list's count from the counter table the file's triggers keep, as the store counts it.
    int Count()
    {
        return int(db_.Scalar(db_.Stmt("SELECT COALESCE(SUM(dwCount), 0) FROM PersonItemCountTable WHERE bUserValidList = 0")));
    }
    // The page from row first: the first page by key, a later one (the last) the tail read backwards.
    void Rows(int first, int total, std::vector<_stAccountRow>& rows)
    {
        sqlite3_stmt* st = db_.Stmt(first == 0 ? "SELECT dwCustomizeID, szName, szGroupInfo, szTelNum1 FROM "
                                                 "PersonItemTable WHERE bUserValidList = 0 AND dwbDelete = 0 ORDER BY "
                                                 "dwID LIMIT ?1"
                                               : "SELECT dwCustomizeID, szName, szGroupInfo, szTelNum1 FROM "
                                                 "PersonItemTable WHERE bUserValidList = 0 AND dwbDelete = 0 ORDER BY "
                                                 "dwID DESC LIMIT ?1");
        sqlite3_bind_int(st, 1, first == 0 ? 16 : total - first);
        while (sqlite3_step(st) == SQLITE_ROW) {
            _stAccountRow& r = rows.emplace_back();
            std::memset(&r, 0, sizeof r);
            r.nItem = sqlite3_column_int(st, 0);
            auto text = [st](int c) { return reinterpret_cast<const char*>(sqlite3_column_text(st, c)); };
            std::snprintf(r.szAccount, sizeof r.szAccount, "%s", text(1));
            std::snprintf(r.szName, sizeof r.szName, "%s", text(2));
            std::snprintf(r.szPhone, sizeof r.szPhone, "%s", text(3));
        }
        sqlite3_reset(st);
        if (first > 0) std::reverse(rows.begin(), rows.end());
    }

private:
    bare::Db db_;
};

class Persons : public ui::ListControl<_stAccountRow, int> {
public:
    explicit Persons(CDataBaseOperation& db) : db_(db) {}
    ~Persons() override { WaitIdle(); }

protected:
    int Count(int& total) override { return ::Count(db_, total); }
    int Page(int first, int perPage, std::vector<_stAccountRow>& rows) override { return Rows(db_, first, perPage, rows); }
    int KeyOf(const _stAccountRow& r) const override { return r.nItem; }

private:
    CDataBaseOperation& db_;
};

const ui::ListPageSpec kSpec{.rowType = ROW_ACCOUNT, .checkBoxes = {.layout = 11}};

// B's page: the row views and the page background, nothing else.
class PlainPage : public plat::Window {
public:
    void OnInitDialog() override
    {
        for (int i = 0; i < kRowsPerPage; ++i) {
            rows_[i] = new CShowInfo(i, kSpec.rowType);
            rows_[i]->Create(this);
            rows_[i]->show();
        }
    }
    void OnSize(int w, int h) override
    {
        for (int i = 0; i < kRowsPerPage; ++i)
            if (rows_[i])
                rows_[i]->MoveWindow(kSpec.rowX.Of(w), kSpec.rowY.Step(kSpec.rowPitch, i).Of(h), kSpec.rowW.Of(w),
                                     kSpec.rowH.Of(h));
    }
    void OnPaint(QPainter& p) override { ui::PaintPageBackground(p, *this, kSpec.background, QColor(19, 60, 91)); }
    // The rows of a page whose first item is item first (0-based), row r numbered first + r + 1.
    void Show(const std::vector<_stAccountRow>& rows, int first)
    {
        for (size_t r = 0; r < rows.size() && r < kRowsPerPage; ++r) {
            _stAccountRow row = rows[r];
            row.nItem = first + static_cast<int>(r) + 1;
            rows_[r]->ShowAccountRow(&row);
        }
    }
    CShowInfo* rows_[kRowsPerPage] = {};

private:
};

// A page's callbacks reach the one page of its type: the page not shown is a type of its own (N = 1).
template <int N>
class PersonPage : public ui::ListPage<PersonPage<N>, _stAccountRow> {
public:
    explicit PersonPage(Persons& control) : ui::ListPage<PersonPage<N>, _stAccountRow>(kSpec, control) {}

protected:
    void ShowRow(CShowInfo& view, const _stAccountRow& row, int itemNumber) override
    {
        _stAccountRow r = row;
        r.nItem = itemNumber;
        view.ShowAccountRow(&r);
    }
};

double Ms(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

struct Figures {
    std::vector<double> v;
    double Min() const { return *std::min_element(v.begin(), v.end()); }
    double Median() const
    {
        auto s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

void Report(const char* what, const Figures& frame, const Figures& bare, const Figures& store, const Figures& b)
{
    std::printf("%-26s frame min %5.3f median %5.3f ms | baseline (bare SQL) min %5.3f median %5.3f ms | frame / "
                "baseline: min %5.2f median %5.2f\n",
                what, frame.Min(), frame.Median(), bare.Min(), bare.Median(), frame.Min() / bare.Min(),
                frame.Median() / bare.Median());
    std::printf("%-26s information: store calls min %5.3f median %5.3f ms (%5.2fx the baseline, median), frame / "
                "store calls: min %5.2f median %5.2f | B min %5.2f median %5.2f ms, frame / B: min %5.2f median %5.2f\n",
                "", store.Min(), store.Median(), store.Median() / bare.Median(), frame.Min() / store.Min(),
                frame.Median() / store.Median(), b.Min(), b.Median(), frame.Min() / b.Min(), frame.Median() / b.Median());
}

}  // namespace

int main(int argc, char** argv)
{
    const int persons = argc > 1 ? std::max(32, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) return 1;
    db.CloseDataBase();
    FillPersons(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM),
                persons);
    if (db.OpenDataBase() != 1) return 1;

    Persons control(db);
    PersonPage<0> page(control);
    page.Create(nullptr);
    page.resize(1756, 906);
    page.show();
    Persons hiddenControl(db);
    PersonPage<1> hidden(hiddenControl);  // never shown: nothing of it is painted
    hidden.Create(nullptr);
    hidden.resize(1756, 906);
    PlainPage plain;
    plain.Create(nullptr);
    plain.resize(1756, 906);
    plain.show();
    // The UI thread idles in its event loop (as a shown page does) until the status has been applied.
    auto applied = [](ui::ListPageFrame& p) {
        while (p.QueryPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    auto shown = [&] {
        applied(page);
        QCoreApplication::processEvents();
    };
    int total = 0;
    Count(db, total);
    BareRows bare(CDataBaseOperation::DataFolder() + "/PersonItemEx.db");
    const int deep = (total - 1) / 16 * 16;
    std::printf("baseline (the goal's): the same count and 16 rows in bare SQL (hand-written statements on a raw "
                "sqlite3 connection to the same file, the count from its counter table, first page by key, deep page "
                "the tail read backwards), copied into row records, on the calling thread. Information, not "
                "baselines: store calls, the store's QueryPersonItemCount and QueryPersonItems (the same 16 rows, "
                "copied and converted) on the calling thread; B, the baseline on the UI thread, then the 16 rows "
                "written into 16 CShowInfo row views of a shown 1756x906 window without the frame and painted; frame, "
                "no paint: the frame's page not shown, until its status is applied; hand-off alone: an empty job to a "
                "worker and a call back to the UI thread\n");
    std::printf("persons: %d, rows per page: 16, deep page starts at row %d\n", total, deep);

    Figures openBare, deepBare, openStore, deepStore;
    Figures openFrame, openPlain, deepFrame, deepPlain, openHidden, deepHidden, hop;
    std::vector<_stAccountRow> rows;
    for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
        double f = Ms([&] {
            page.Search();
            shown();
        });
        double b = Ms([&] {
            rows.clear();
            int n = 0;
            Count(db, n);
            Rows(db, 0, 16, rows);
        });
        double s = Ms([&] {
            rows.clear();
            bare.Count();
            bare.Rows(0, total, rows);
        });
        double p = Ms([&] {
            rows.clear();
            bare.Count();
            bare.Rows(0, total, rows);
            plain.Show(rows, 0);
            QCoreApplication::processEvents();
        });
        double h = Ms([&] {
            hidden.Search();
            applied(hidden);
        });
        double fd = Ms([&] {
            page.m_pager.currentPage = deep / 16 + 1;
            page.LoadCurrentPage();
            shown();
        });
        double bd = Ms([&] {
            rows.clear();
            Rows(db, deep, 16, rows);
        });
        double sd = Ms([&] {
            rows.clear();
            bare.Rows(deep, total, rows);
        });
        double pd = Ms([&] {
            rows.clear();
            bare.Rows(deep, total, rows);
            plain.Show(rows, deep);
            QCoreApplication::processEvents();
        });
        double hd = Ms([&] {
            hidden.m_pager.currentPage = deep / 16 + 1;
            hidden.LoadCurrentPage();
            applied(hidden);
        });
        double ho = Ms([&] {
            bool back = false;
            if (!plat::StartWorker("bench hand-off", [&back] { plat::RunOnUi(nullptr, [&back] { back = true; }); }))
                return;
            while (!back) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        if (i == 0) continue;
        hop.v.push_back(ho);
        openHidden.v.push_back(h), deepHidden.v.push_back(hd);
        openFrame.v.push_back(f), openStore.v.push_back(b), openPlain.v.push_back(p);
        openBare.v.push_back(s), deepBare.v.push_back(sd);
        deepFrame.v.push_back(fd), deepStore.v.push_back(bd), deepPlain.v.push_back(pd);
    }
    if (page.m_rows[0]->CellText(1045) != plain.rows_[0]->CellText(1045) || plain.rows_[0]->CellText(1045).isEmpty() ||
        hidden.m_rows[0]->CellText(1045) != plain.rows_[0]->CellText(1045))
        std::fprintf(stderr, "the pages do not show the same rows\n");
    Report("open (count + first page)", openFrame, openBare, openStore, openPlain);
    Report("deep page", deepFrame, deepBare, deepStore, deepPlain);
    auto noPaint = [](const char* what, const Figures& frame, const Figures& bare) {
        std::printf("%-26s information: frame, no paint, min %5.2f median %5.2f ms | frame, no paint / baseline: min "
                    "%5.2f median %5.2f\n",
                    what, frame.Min(), frame.Median(), frame.Min() / bare.Min(), frame.Median() / bare.Median());
    };
    noPaint("open (count + first page)", openHidden, openBare);
    noPaint("deep page", deepHidden, deepBare);
    // The least a page that queries on a worker can take: B plus the hand-off, run by run.
    auto floorOf = [&hop](const Figures& b) {
        Figures f;
        for (size_t k = 0; k < b.v.size(); ++k) f.v.push_back(b.v[k] + hop.v[k]);
        return f;
    };
    const Figures openFloor = floorOf(openPlain), deepFloor = floorOf(deepPlain);
    std::printf("%-26s information: min %5.3f median %5.3f ms | hand-off / baseline: open, min %5.2f median %5.2f; "
                "deep, min %5.2f median %5.2f\n",
                "hand-off alone", hop.Min(), hop.Median(), hop.Min() / openBare.Min(), hop.Median() / openBare.Median(),
                hop.Min() / deepBare.Min(), hop.Median() / deepBare.Median());
    std::printf("%-26s information: frame / (B + hand-off): open, min %5.2f median %5.2f; deep, min %5.2f median "
                "%5.2f\n",
                "", openFrame.Min() / openFloor.Min(), openFrame.Median() / openFloor.Median(),
                deepFrame.Min() / deepFloor.Min(), deepFrame.Median() / deepFloor.Median());
    for (const auto& [what, frame, bareSql] : {std::tuple{"open (count + first page)", &openFrame, &openBare},
                                               std::tuple{"deep page", &deepFrame, &deepBare}}) {
        const double ratio = frame->Median() / bareSql->Median();
        bench::Verdict(bench::Text("list frame %d persons: %s", persons, what),
                       bench::Text("%.2f ms against the bare SQL baseline %.3f ms, %.2fx (medians)", frame->Median(),
                                   bareSql->Median(), ratio),
                       "<= 1.2x", ratio <= 1.2);
    }
    db.CloseDataBase();
    return 0;
}
