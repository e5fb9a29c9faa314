// The time-period page's fill with 500 periods (Refill: the manager's copy, twelve cells and the
// colour of every row), offscreen, against the baseline of the same texts and colours, prepared
// beforehand, written straight into a list of the same columns and look. Min / median of 7 fills
// of each, and the ratio of each fill to its baseline (min / median).
#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "attendance/AttSchedulingPeriodDlg.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "bench/BenchStats.h"
#include "platform/text/Language.h"
#include "ui/widgets/ListCtrl.h"

namespace {

double Ms(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

_stAttSchClass Period(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Shift %03d", i);
    return {"", name, "09:00:00", "18:00:00", "08:30:00", "09:30:00", "17:30:00", "18:30:00", 1, 480,
            uint32_t(0x00102030 + i), i % 2, "12:00:00", "13:00:00"};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    const auto folder = std::filesystem::temp_directory_path() / ("att-pages-bench-" + std::to_string(::getpid()));
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open((folder / "vxattendance.db").string().c_str()) != 0) {
        std::fprintf(stderr, "cannot open the attendance database in %s\n", folder.c_str());
        return 1;
    }
    const int periods = 500;
    for (int i = 0; i < periods; ++i) {
        _stAttSchClass p = Period(i);
        CAttSchePeriodMng::GetInstance()->AddSchClass(p);
    }

    CAttSchedulingPeriodDlg page;
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.show();

    // The baseline: the same cells, prepared, into a list of the page's look.
    std::vector<_stAttSchClass> rows;
    CAttSchePeriodMng::GetInstance()->GetSchClasses(rows);
    std::vector<std::vector<QString>> texts;
    for (const auto& p : rows)
        texts.push_back({QString::fromStdString(p.SCHNAME), QString::fromStdString(p.STARTTIME), QString::fromStdString(p.ENDTIME),
                         QString::fromStdString(p.CHECKINTIME1), QString::fromStdString(p.CHECKINTIME2),
                         QString::fromStdString(p.CHECKOUTTIME1), QString::fromStdString(p.CHECKOUTTIME2),
                         p.USED_SLEEPTIME ? "On" : "Off", QString::fromStdString(p.SLEEPTIME1), QString::fromStdString(p.SLEEPTIME2)});
    CMyListCtrl plain;
    plain.resize(page.List()->size());
    att::StyleAttList(&plain, page.PageSpec().columns, {}, nullptr);
    plain.show();
    auto baseline = [&] {
        plain.DeleteAllRows();
        for (int r = 0; r < int(rows.size()); ++r) {
            plain.InsertItem(r, QString());
            for (int c = 0; c < 10; ++c) plain.SetItemText(r, c + 1, texts[r][c]);
            plain.SetItemInt(rows[r].WORKMINS, r, 11);
            plain.SetCellBkColor(r, 12, att::ColorOfRef(rows[r].COLOR));
        }
    };

    std::vector<double> a, b, ratio;
    for (int run = 0; run < 7; ++run) {
        a.push_back(Ms([&] { page.Refill(); }));
        b.push_back(Ms(baseline));
        ratio.push_back(a.back() / b.back());
    }
    const bench::Stats sa = bench::Of(a), sb = bench::Of(b), sr = bench::Of(ratio);
    std::printf("time-period page, %d periods filled    %.1f / %.1f ms\n", periods, sa.min, sa.median);
    std::printf("baseline, the same cells written       %.1f / %.1f ms\n", sb.min, sb.median);
    std::printf("ratio                                  %.2f / %.2f\n", sr.min, sr.median);
    db->Close();
    std::filesystem::remove_all(folder);
    return 0;
}
