// The window over a long list's rows: rows read a block at a time and only when asked for, at most
// kBlocks blocks held whatever the list's length, the least recently used block going first; a
// failed read leaves its rows empty until the next Reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/core/RowWindow.h"

namespace {

using Window = ui::RowWindow<std::string>;

// A source of `total` rows "r<n>" that counts what it is asked; fails the blocks in `failing`.
struct Source {
    int total = 100000;
    int counts = 0, fetches = 0;
    std::vector<int> failing;
    ui::RowSource<std::string> Make()
    {
        return {[this](int& n) { return ++counts, n = total, true; },
                [this](int first, int n, std::vector<std::string>& rows) {
                    ++fetches;
                    for (int f : failing)
                        if (f == first / Window::kBlockRows) return false;
                    for (int r = first; r < first + n && r < total; ++r) rows.push_back("r" + std::to_string(r));
                    return true;
                }};
    }
};

}  // namespace

TEST(RowWindow, ReadsABlockWhenARowIsAskedForAndHoldsAWindowWhateverTheLength)
{
    Source s;
    Window w(s.Make());
    EXPECT_EQ(s.counts + s.fetches, 0) << "nothing is read before it is needed";
    EXPECT_EQ(w.HeldRows(), 0);

    EXPECT_EQ(w.Count(), 100000);
    EXPECT_EQ(*w.At(70), "r70");
    EXPECT_EQ(*w.At(64), "r64");
    EXPECT_EQ(s.fetches, 1) << "rows of one block come with one read";
    EXPECT_EQ(w.At(100000), nullptr);
    EXPECT_EQ(w.At(-1), nullptr);

    // A walk through every row holds at most kBlocks blocks at any time.
    int most = 0;
    for (int r = 0; r < 100000; r += 7) {
        ASSERT_EQ(*w.At(r), "r" + std::to_string(r));
        most = std::max(most, w.HeldRows());
    }
    EXPECT_EQ(most, Window::kBlocks * Window::kBlockRows);
    EXPECT_EQ(*w.At(99999), "r99999");
    EXPECT_EQ(s.counts, 1) << "the number is read once";

    // The block used last stays; the least recently used goes.
    const int reads = s.fetches;
    w.At(0);                                              // block 0 again: read
    for (int b = 1; b < Window::kBlocks; ++b) w.At(b * Window::kBlockRows);  // fills the window
    w.At(5);                                              // block 0 used last
    w.At(Window::kBlocks * Window::kBlockRows);           // one more: block 1 goes, not block 0
    const int afterFill = s.fetches;
    w.At(10);
    EXPECT_EQ(s.fetches, afterFill) << "block 0 was kept";
    w.At(Window::kBlockRows);
    EXPECT_EQ(s.fetches, afterFill + 1) << "block 1 went";
    EXPECT_GT(afterFill, reads);
}

TEST(RowWindow, ResetForgetsTheNumberAndTheRowsAFailedBlockStaysEmpty)
{
    Source s;
    s.failing = {1};
    Window w(s.Make());
    EXPECT_EQ(w.At(Window::kBlockRows), nullptr) << "a block that could not be read";
    EXPECT_EQ(w.At(Window::kBlockRows + 1), nullptr);
    EXPECT_EQ(s.fetches, 1) << "and is not read again on every paint";

    s.total = 3;
    s.failing.clear();
    w.Forget();
    EXPECT_EQ(w.Count(), 100000) << "Forget keeps the number";
    w.Reset();
    EXPECT_EQ(w.HeldRows(), 0);
    EXPECT_EQ(w.Count(), 3);
    EXPECT_EQ(*w.At(2), "r2");
    EXPECT_EQ(w.At(3), nullptr);
}
