// The row view as a window: cells and pictures placed by its row type, fillers applied, the
// temperature column switched by the settings, double-clicks reported to the page, a person's picture
// shown under her limits and a pass's under those of a picture only shown, and a row rewritten in place.
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <vector>

#include "UiTestEnv.h"
#include "common/CraftedPictures.h"
#include "common/QtApp.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ImageWnd.h"

namespace {
class Parent : public plat::Window {
public:
    std::vector<std::pair<int, intptr_t>> messages;
    void OnMessage(int msg, intptr_t w, intptr_t l) override { messages.push_back({msg, w}); }
};

class RowView : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        parent.resize(1200, 800);
        parent.show();
    }
    CShowInfo* Make(int rowIndex, int rowType)
    {
        auto* row = new CShowInfo(rowIndex, rowType);
        row->Create(&parent);
        row->MoveWindow(0, 60 * rowIndex, 1000, 60);
        row->show();
        return row;
    }
    Parent parent;
};
}  // namespace

TEST_F(RowView, DoubleClickReportsTheRowIndexForActionRows)
{
    struct Case { int type; bool posts; } cases[] = {{4, true}, {5, true}, {6, true}, {12, true}, {14, true}, {2, false}, {7, false}, {11, false}};
    int index = 0;
    for (const auto& c : cases) {
        CShowInfo* row = Make(++index, c.type);
        parent.messages.clear();
        QTest::mouseDClick(row->Cell(1044), Qt::LeftButton);  // cells pass the mouse to the row
        QTest::mouseDClick(row, Qt::LeftButton);
        ASSERT_TRUE(PumpUntilIdle());
        std::vector<std::pair<int, intptr_t>> expected;
        if (c.posts) expected = {{WM_LBUTTONDBLCLK, index}, {WM_LBUTTONDBLCLK, index}};
        EXPECT_EQ(parent.messages, expected) << c.type;
    }
}

TEST_F(RowView, PlacesFillsAndClears)
{
    CShowInfo* row = Make(0, ROW_ACCOUNT);
    EXPECT_EQ(row->Cell(1045)->geometry(), QRect(99, 2, 213, 55));
    EXPECT_TRUE(row->Cell(1049)->isHidden());
    _stAccountRow a{};
    a.nItem = 3;
    std::strcpy(a.szAccount, "admin");
    a.dwRoleType = 1;
    row->ShowAccountRow(&a);
    EXPECT_EQ(row->CellText(1044), "3");
    EXPECT_EQ(row->CellText(1045), "admin");
    EXPECT_EQ(row->CellText(1047), "Super administrator");
    a.dwRoleType = 5;  // an unknown role leaves the cell as it was
    row->ShowAccountRow(&a);
    EXPECT_EQ(row->CellText(1047), "Super administrator");
    row->ClearRow();
    for (int id = 1044; id <= 1051; ++id) EXPECT_TRUE(row->CellText(id).isEmpty());
}

TEST_F(RowView, RecordRowFollowsTheTemperatureSwitch)
{
    CShowInfo* row = Make(0, ROW_RECORD);
    EXPECT_TRUE(row->Cell(1048)->isHidden());
    EXPECT_EQ(row->Cell(1044)->x(), 294);
    _stSysParam on{0, 0, 1, 0}, off{};
    row->SetSysParam(&on);
    EXPECT_FALSE(row->Cell(1048)->isHidden());
    EXPECT_EQ(row->Cell(1048)->geometry(), QRect(870, 2, 130, 55));
    EXPECT_EQ(row->Cell(1044)->x(), 253);
    row->MoveWindow(0, 0, 2000, 60);  // a resize keeps the column while the switch is on
    EXPECT_FALSE(row->Cell(1048)->isHidden());
    EXPECT_EQ(row->Cell(1048)->x(), 1740);

    // Pictures: the first goes to the left window, both shown; no picture hides both.
    _stRecordRow r{};
    r.nVerifyType = 769;
    r.nPicLen = 4;
    r.nPicLen2 = 4;
    r.nTemperature = 36510;
    row->ShowRecordRow(&r, "abcd", "efgh", &on);
    EXPECT_FALSE(row->MainPicture()->isHidden());
    EXPECT_FALSE(row->SecondPicture()->isHidden());
    EXPECT_LT(row->SecondPicture()->x(), row->MainPicture()->x());
    EXPECT_EQ(row->CellText(1049), "Mask +");
    EXPECT_EQ(row->CellText(1045), "Temperature +");
    EXPECT_EQ(row->CellText(1050), "Face list");
    EXPECT_EQ(row->CellText(1048), QString::fromUtf8("36.5°C"));
    r.nPicLen = 0;
    row->ShowRecordRow(&r, nullptr, nullptr, &on);
    EXPECT_TRUE(row->MainPicture()->isHidden());
    EXPECT_TRUE(row->SecondPicture()->isHidden());

    row->SetSysParam(&off);
    EXPECT_TRUE(row->Cell(1048)->isHidden());
    EXPECT_EQ(row->Cell(1044)->x(), 588);
}

// A person's picture (on her card, and as the registered picture of her pass) is shown under the limits
// it was taken under, the pass's picture under those of a picture only shown: a progressive photo of
// 4 096 x 4 096 with its colour at every pixel shows as her picture, and as the pass's the background.
TEST_F(RowView, APersonsPictureIsShownUnderHerLimitsAndAPassesUnderAShownOnes)
{
    const std::string photo = crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true});
    const auto decoded = [](QWidget* picture) { return static_cast<CImageWnd*>(picture)->HasDecodedPicture(); };
    CShowInfo* record = Make(0, ROW_RECORD);
    _stRecordRow r{};
    r.nPicLen = r.nPicLen2 = int(photo.size());
    record->ShowRecordRow(&r, photo.data(), photo.data(), nullptr);
    CShowInfo* card = Make(1, ROW_PERSON);
    _stPersonCard p{};
    p.nPicLen = int(photo.size());
    card->ShowPersonCard(&p, photo.data());
    CShowInfo* panel = Make(2, ROW_PASS_PANEL_A);
    _stPassPanel pass{};
    pass.nPicLen = int(photo.size());
    panel->ShowPassPanel(&pass, photo.data());
    ASSERT_TRUE(CImageWnd::WaitForPictures(120000));
    EXPECT_TRUE(decoded(record->MainPicture()));     // hers
    EXPECT_FALSE(decoded(record->SecondPicture()));  // the pass's
    EXPECT_TRUE(decoded(card->MainPicture()));
    EXPECT_FALSE(decoded(panel->MainPicture()));
}

TEST_F(RowView, RewriteEmptiesWhatTheFillLeavesOutAndRepaintsOnlyChangedCells)
{
    CShowInfo* row = Make(0, ROW_RECORD);
    _stRecordRow r{};
    r.nPicLen = 4;
    r.nPicLen2 = 4;
    row->ShowRecordRow(&r, "abcd", "efgh", nullptr);
    _stAccountRow a{};
    a.nItem = 3;
    std::strcpy(a.szAccount, "admin");
    a.dwRoleType = 1;
    row->ShowAccountRow(&a);
    ASSERT_FALSE(row->MainPicture()->isHidden());
    ASSERT_EQ(row->CellText(1047), "Super administrator");

    // What the fill does not write ends as after ClearRow: cells empty, pictures hidden.
    a.dwRoleType = 5;  // the role cell is not written
    row->RewriteRow([&] { row->ShowAccountRow(&a); });
    EXPECT_EQ(row->CellText(1044), "3");
    EXPECT_EQ(row->CellText(1045), "admin");
    EXPECT_EQ(row->CellText(1047), "");
    EXPECT_TRUE(row->MainPicture()->isHidden());
    EXPECT_TRUE(row->SecondPicture()->isHidden());
    for (int id = 1048; id <= 1051; ++id) EXPECT_EQ(row->CellText(id), "") << id;

    // Written again: only the cell whose text changed is painted.
    struct Paints : QObject {
        std::vector<int> cells;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) cells.push_back(o->property("cell").toInt());
            return false;
        }
    } paints;
    for (int id = 1044; id <= 1051; ++id) {
        row->Cell(id)->setProperty("cell", id);
        row->Cell(id)->installEventFilter(&paints);
    }
    ASSERT_TRUE(PumpUntilIdle());
    paints.cells.clear();
    row->RewriteRow([&] { row->ShowAccountRow(&a); });
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_TRUE(paints.cells.empty());
    std::strcpy(a.szAccount, "operator");
    row->RewriteRow([&] { row->ShowAccountRow(&a); });
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(paints.cells, std::vector<int>{1045});
}
