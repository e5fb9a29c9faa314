// A typed digit on a drawn time box, offscreen, in the overtime editor's pop-up (480 x 627, eight
// time boxes, two date boxes): the key through the pop-up's key hook, the value changed and the
// painting done, against the same key followed by a repaint of the whole pop-up (the baseline: what
// redrawing the page on every key would cost). Min / median of 7 runs of 200 keys, and the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchStats.h"
#include "attendance/kit/AttEditor.h"
#include "platform/text/Language.h"

namespace {

double MsPerKey(int keys, const std::function<void(int)>& key)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < keys; ++i) key(i);
    return double(t.nsecsElapsed()) / keys / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    const std::vector<QPoint> eight = {{240, 98}, {240, 138}, {137, 248}, {137, 288},
                                       {137, 348}, {137, 388}, {137, 448}, {137, 488}};
    att::AttEditor editor({.frame = att::AttEditorLook({.width = 480, .height = 627, .ok = {280, 580}, .cancel = {120, 580}, .close = {450, 15}}),
                           .dates = att::DatePairSpec{att::DateFamily::Stacked, {0.072, 105, 0.203}, {{138, 130}, {138, 170}}},
                           .times = eight});
    editor.EnsureInitialised();
    editor.show();
    QCoreApplication::processEvents();
    editor.Times()->Select(4, ui::TIME_MINUTE);  // break 2 start, the minute
    QWidget* focus = editor.Control(plat::IDOK);

    const int keys = 200;
    auto digit = [&](int i) { QTest::keyClick(focus, char('0' + i % 10)); };
    auto ours = [&](int i) {
        digit(i);
        QCoreApplication::processEvents();
    };
    auto whole = [&](int i) {
        digit(i);
        editor.update();
        QCoreApplication::processEvents();
    };
    ours(0);
    whole(0);
    std::vector<double> a, b, r;
    for (int run = 0; run < 7; ++run) {
        a.push_back(MsPerKey(keys, ours));
        b.push_back(MsPerKey(keys, whole));
        r.push_back(a.back() / b.back());
    }
    const bench::Stats sa = bench::Of(a), sb = bench::Of(b), sr = bench::Of(r);
    std::printf("digit on a time box     %.3f / %.3f ms per key\n", sa.min, sa.median);
    std::printf("baseline, pop-up redrawn %.3f / %.3f ms per key\n", sb.min, sb.median);
    std::printf("ratio                    %.2f / %.2f\n", sr.min, sr.median);
    return 0;
}
