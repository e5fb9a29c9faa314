// The row view's layouts and fillers.
#include <gtest/gtest.h>

#include "common/DateTime.h"

#include <cstring>

#include "UiTestEnv.h"
#include "ui/core/ShowInfoModel.h"

using namespace rowview;

namespace {
// Covers the two independent halves of a list row. The fillers turn a data record into texts for
// cells 1044 to 1051 and orders for the picture windows; Layout turns a row type and a size into
// positions and visibility. Neither needs a window, so the tests compare plain values. Coded words
// come out in the chosen language, which is why the fixture selects English first.
class RowModel : public ::testing::Test {
protected:
    void SetUp() override { UseEnglishTexts(); }
};

// Keeps an absent text apart from an empty one: "-" means the filler leaves the cell alone, "[]"
// means it clears it.
std::string Opt(const std::optional<std::string>& s)
{
    return s ? "[" + *s + "]" : "-";
}

}  // namespace

TEST_F(RowModel, VerifyTypeLines)
{
    // Lines 1, 2, 3 (cells 1049, 1045, 1050); "-" = the cell keeps its text.
    struct Case { int code; const char* l1; const char* l2; const char* l3; } cases[] = {
        {1, "-", "[Face list]", "-"},
        {11, "-", "[QR code, face list or ID card]", "-"},
        {12, "-", "[]", "-"},
        {21, "-", "[RF card]", "-"},
        {23, "-", "[]", "-"},
        {256, "-", "[Mask]", "-"},
        {257, "-", "[Mask +]", "[Face list]"},
        {261, "-", "[]", "-"},
        {512, "-", "[Temperature]", "-"},
        {538, "-", "[Temperature +]", "[Wiegand or face list]"},
        {768, "-", "[Mask +]", "[Temperature]"},
        {769, "[Mask +]", "[Temperature +]", "[Face list]"},
        {794, "[Mask +]", "[Temperature +]", "[Wiegand or face list]"},
        {795, "-", "[]", "-"},
        {1025, "-", "[]", "-"},
        {0, "-", "[]", "-"},
        {-1, "-", "[]", "-"},
    };
    for (const auto& c : cases) {
        VerifyLines v = VerifyTypeLines(c.code);
        EXPECT_EQ(Opt(v.line1), c.l1) << c.code;
        EXPECT_EQ(Opt(v.line2), c.l2) << c.code;
        EXPECT_EQ(Opt(v.line3), c.l3) << c.code;
    }
}

TEST_F(RowModel, RecordRowTemperatureTimeAndPictures)
{
    _stRecordRow r{};
    std::strcpy(r.szName, "Ann");
    std::strcpy(r.szDeviceName, "Gate");
    r.nVerifyType = 257;
    r.stTime = DT(2024, 13, 2, 8, 7, 9);  // an invalid month is shown as given
    r.nPicLen = 10;
    r.nPicLen2 = 20;
    const char p1[] = "first", p2[] = "second";
    // 36510 and 36501 both read 36.5; their last two digits make the difference between C and F.
    // Zero, a negative word or the switch turned off leaves the cell untouched. The literals are
    // split before the unit because C and F are hex digits and would otherwise be taken into the
    // escape.
    struct Case { int word; bool on; const char* cell; } cases[] = {
        {36510, true, "[36.5\xA1\xE3" "C]"},  // the degree sign in CP936
        {36501, true, "[36.5\xA1\xE3" "F]"},
        {36510, false, "-"},
        {0, true, "-"},
        {-5, true, "-"},
    };
    for (const auto& c : cases) {
        r.nTemperature = c.word;
        RowFill f = FillRecordRow(r, p1, p2, c.on);
        EXPECT_EQ(Opt(f.Cell(1048)), c.cell) << c.word;
        EXPECT_EQ(Opt(f.Cell(1047)), "[2024/13/02]");
        EXPECT_EQ(Opt(f.Cell(1051)), "[08:07:09]");
        EXPECT_EQ(Opt(f.Cell(1045)), "[Mask +]");
        EXPECT_EQ(Opt(f.Cell(1050)), "[Face list]");
        // The first picture goes to the leftmost (second) window, the second to the main one.
        EXPECT_EQ(f.second.action, PictureFill::SET_AND_SHOW);
        // Compares addresses: the fill points at the caller's buffer, which must live until the
        // picture has been used. The length comes from the record and is not measured; here it
        // even exceeds these short buffers, so the test must not read the data by it.
        EXPECT_EQ(f.second.data, p1);
        EXPECT_EQ(f.second.length, 10);
        EXPECT_EQ(f.main.data, p2);
        EXPECT_EQ(f.main.length, 20);
    }
    // The second picture still has length 20, yet both windows are expected to hide: without the
    // first picture neither is shown.
    r.nPicLen = 0;
    RowFill f = FillRecordRow(r, p1, p2, true);
    EXPECT_EQ(f.main.action, PictureFill::HIDE);
    EXPECT_EQ(f.second.action, PictureFill::HIDE);
}

TEST_F(RowModel, CodedWordsOfTheOtherRows)
{
    // Each case: a filled row, the cell that carries the coded word, and what it shows.
    auto log = [](int type) { _stLogRow r{}; r.nLogType = type; return FillLogRow(r); };
    // The records are locals of these lambdas. The returned fill holds its texts as strings of its
    // own, so it can be kept in the table after the record is gone.
    auto account = [](int role) { _stAccountRow r{}; r.dwRoleType = role; return FillAccountRow(r); };
    auto discovery = [](int result) { DiscoveryRow r; r.pushResult = result; return FillSearchDeviceRow(r, 1); };
    auto access = [](int type) { _stAccessRow r{}; r.nAccessType = type; return FillAccessRow(r); };
    auto person = [](int gender) { _stPersonCard r{}; r.nGender = gender; r.nPicLen = 3; return FillPersonCard(r, "abc"); };
    // The log types are tested at the edges of their groups: 1 and 9 are parameters, 10 already
    // has no word, 177 and 179 are other types, 180 is not. A push result of 0 leaves the cell
    // alone, 1 is success and the other values tested, -1 included, are failures. Unknown roles,
    // access types and genders leave the cell as it was.
    struct Case { const char* what; RowFill fill; int cell; const char* text; } cases[] = {
        {"log 1", log(1), 1046, "[Parameters]"},
        {"log 9", log(9), 1046, "[Parameters]"},
        {"log 10", log(10), 1046, "-"},
        {"log 11", log(11), 1046, "-"},
        {"log 49", log(49), 1046, "[Lists]"},
        {"log 177", log(177), 1046, "[Other types]"},
        {"log 179", log(179), 1046, "[Other types]"},
        {"log 180", log(180), 1046, "-"},
        {"role 0", account(0), 1047, "[Administrator]"},
        {"role 1", account(1), 1047, "[Super administrator]"},
        {"role 2", account(2), 1047, "-"},
        {"push 0", discovery(0), 1048, "-"},
        {"push 1", discovery(1), 1048, "[Success]"},
        {"push 2", discovery(2), 1048, "[Failed]"},
        {"push 500", discovery(500), 1048, "[Failed]"},
        {"push 84", discovery(84), 1048, "[Failed]"},
        {"push 106 (logon refused)", discovery(106), 1048, "[Failed]"},
        {"push -1", discovery(-1), 1048, "[Failed]"},
        {"access 1", access(1), 1047, "[Entrance]"},
        {"access 2", access(2), 1047, "[Exit]"},
        {"access 3", access(3), 1047, "-"},
        {"gender 1", person(1), 1045, "[Female]"},
        {"gender 7", person(7), 1045, "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(Opt(c.fill.Cell(c.cell)), c.text) << c.what;
}

TEST_F(RowModel, NumbersCountersAndCardsWithoutPictures)
{
    _stAccessRow a{};
    a.nItem = 1;
    EXPECT_EQ(Opt(FillAccessRow(a).Cell(1044)), "[1]");
    _stLinkDeviceRow l{};
    l.nItem = 2147483647;
    l.nPort = 6666;
    RowFill lf = FillLinkDeviceRow(l);
    EXPECT_EQ(Opt(lf.Cell(1044)), "[2147483647]");
    EXPECT_EQ(Opt(lf.Cell(1047)), "[6666]");
    // No status was set in the record: a row of this list reads as online by itself.
    EXPECT_EQ(Opt(lf.Cell(1049)), "[Online]");
    EXPECT_EQ(Opt(lf.Cell(1048)), "-");

    _stProgressRow p{};
    std::strcpy(p.szDeviceName, "T1");
    p.dwCount = 5;
    // A success count of zero leaves its cell alone instead of writing 0. The failure count is the
    // largest 32-bit unsigned value and would show as -1 if it were formatted as signed.
    p.dwSuccess = 0;
    p.dwFailed = 4294967295u;
    RowFill d = FillDistributeRow(p);
    EXPECT_EQ(Opt(d.Cell(1046)), "[5]");
    EXPECT_EQ(Opt(d.Cell(1047)), "-");
    EXPECT_EQ(Opt(d.Cell(1048)), "[4294967295]");
    // The same record fills different cells: here the word Database takes the first cell and the
    // count stands in 1045, while the device import below has the count in 1046.
    RowFill db = FillImportDatabaseRow(p);
    EXPECT_EQ(Opt(db.Cell(1044)), "[Database]");
    EXPECT_EQ(Opt(db.Cell(1045)), "[5]");
    EXPECT_EQ(Opt(db.Cell(1046)), "-");
    RowFill dev = FillImportDeviceRow(p);
    EXPECT_EQ(Opt(dev.Cell(1046)), "[5]");
    EXPECT_EQ(Opt(dev.Cell(1047)), "-");

    // A card without a picture hides the picture window and still shows the person.
    _stPersonCard pc{};
    std::strcpy(pc.szName, "Bo");
    RowFill pf = FillPersonCard(pc, nullptr);
    EXPECT_EQ(pf.main.action, PictureFill::HIDE);
    EXPECT_EQ(Opt(pf.Cell(1044)), "[Bo]");
    // Male is gender 0, so a zeroed record shows it too, although nothing was entered.
    EXPECT_EQ(Opt(pf.Cell(1045)), "[Male]");
    _stVisitorCard vc{};
    vc.nPicLen = 7;
    vc.stVisitTime = DT(2023, 1, 2, 8, 7, 9);
    RowFill vf = FillVisitorCard(vc, "1234567");
    EXPECT_EQ(Opt(vf.Cell(1047)), "[2023/01/02]");
    EXPECT_EQ(Opt(vf.Cell(1049)), "[08:07:09]");
    vc.stVisitTime = {};  // counted by passes: no window
    vf = FillVisitorCard(vc, "1234567");
    // A zero time clears both cells. Leaving them alone would keep the date and time of the
    // visitor shown there before.
    EXPECT_EQ(Opt(vf.Cell(1047)), "[]");
    EXPECT_EQ(Opt(vf.Cell(1049)), "[]");

    // Texts that fill their whole field without a terminator are read within the field.
    _stLogRow lr{};
    // Fills the field to its last byte, leaving no terminator. Reading it as an ordinary C string
    // would run on into whatever follows, so the size must come out as exactly that of the field.
    std::memset(lr.szInfo, 'x', sizeof lr.szInfo);
    lr.nLogType = 1;
    EXPECT_EQ(FillLogRow(lr).Cell(1048)->size(), sizeof lr.szInfo);
}

TEST_F(RowModel, LayoutsAtThousandBySixty)
{
    // x, width of cells 1044-1049 (-1 = not placed) and the cells hidden, at W = 1000, H = 60.
    struct Case { int type; int main[2]; int cells[6][2]; std::vector<int> hidden; } cases[] = {
        {1, {50, 132}, {{234, 130}, {375, 173}, {557, 157}, {725, 275}, {725, 275}, {-1, -1}}, {1049, 1050, 1051}},
        {2, {-1, -1}, {{0, 121}, {131, 290}, {430, 290}, {729, 271}, {-1, -1}, {-1, -1}}, {1048, 1049, 1050, 1051}},
        {3, {-1, -1}, {{0, 340}, {354, 646}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, {1046, 1047, 1048, 1049, 1050, 1051}},
        {4, {-1, -1}, {{0, 107}, {117, 293}, {418, 218}, {646, 218}, {873, 127}, {-1, -1}}, {1049, 1050, 1051}},
        {5, {10, 85}, {{115, 114}, {239, 93}, {342, 235}, {587, 184}, {781, 219}, {-1, -1}}, {1049, 1050, 1051}},
        {6, {10, 85}, {{115, 137}, {261, 234}, {504, 165}, {679, 162}, {850, 150}, {679, 162}}, {1050, 1051}},
        {11, {-1, -1}, {{0, 73}, {83, 175}, {267, 118}, {395, 207}, {611, 389}, {-1, -1}}, {1049, 1050, 1051}},
        {12, {-1, -1}, {{0, 89}, {99, 213}, {322, 214}, {547, 214}, {771, 229}, {-1, -1}}, {1049, 1050, 1051}},
        {13, {40, 137}, {{229, 124}, {365, 181}, {555, 128}, {695, 305}, {-1, -1}, {-1, -1}}, {1048, 1049, 1050, 1051}},
        {14, {-1, -1}, {{0, 137}, {147, 279}, {434, 136}, {578, 136}, {722, 137}, {868, 132}}, {1050, 1051}},
        {15, {-1, -1}, {{0, 138}, {150, 127}, {289, 126}, {427, 126}, {565, 125}, {-1, -1}}, {1049, 1050, 1051}},
        {16, {-1, -1}, {{0, 277}, {289, 126}, {427, 126}, {565, 125}, {-1, -1}, {-1, -1}}, {1048, 1049, 1050, 1051}},
        {17, {-1, -1}, {{0, 138}, {150, 127}, {289, 126}, {427, 126}, {565, 125}, {-1, -1}}, {1049, 1050, 1051}},
    };
    for (const auto& c : cases) {
        // A width of 1000 makes each expected number readable as thousandths of the row. Cells
        // with the same x share a column, one above the other: 1047 and 1048 in type 1, 1047 and
        // 1049 in type 6.
        RowGeometry g = Layout(c.type, 1000, 60);
        const Placement& m = g.element[MAIN_PICTURE];
        EXPECT_EQ(m.placed ? m.x : -1, c.main[0]) << c.type;
        EXPECT_EQ(m.placed ? m.w : -1, c.main[1]) << c.type;
        if (m.placed) {
            // A placed picture starts hidden; it is the filler's SET_AND_SHOW that brings it up,
            // so a row without a picture shows no empty window.
            EXPECT_EQ(m.visibility, Placement::HIDE);
        }
        for (int i = 0; i < 6; ++i) {
            const Placement& p = g.Cell(1044 + i);
            EXPECT_EQ(p.placed ? p.x : -1, c.cells[i][0]) << c.type << " cell " << 1044 + i;
            EXPECT_EQ(p.placed ? p.w : -1, c.cells[i][1]) << c.type << " cell " << 1044 + i;
        }
        std::vector<int> hidden;
        // Runs on to 1051, two cells further than the position table, because 1050 and 1051 appear
        // there only as hidden.
        for (int id = 1044; id <= 1051; ++id)
            if (g.Cell(id).visibility == Placement::HIDE) hidden.push_back(id);
        EXPECT_EQ(hidden, c.hidden) << c.type;
    }
    // Vertical placements: full = 0.041H / 0.919H, upper and lower halves of 20 pixels.
    RowGeometry g = Layout(1, 1000, 60);
    // 0.041 * 60 = 2.46 and 0.919 * 60 = 55.14, both cut to whole pixels.
    EXPECT_EQ(g.Cell(1044).y, 2);
    EXPECT_EQ(g.Cell(1044).h, 55);
    // The upper half starts at 60 / 2 - 20 = 10 and the lower at 60 / 2 = 30. With a height of 3
    // the upper one gives 1.5 - 20 = -18.5, which becomes -18; rounding down would give -19.
    EXPECT_EQ(g.Cell(1047).y, 10);
    EXPECT_EQ(g.Cell(1048).y, 30);
    EXPECT_EQ(g.Cell(1048).h, 20);
    // A small row: H/2 - 20 goes negative and truncates toward zero.
    EXPECT_EQ(Layout(1, 1000, 3).Cell(1047).y, -18);
}

TEST_F(RowModel, RecordRowLayoutFollowsTheTemperatureSwitch)
{
    RowGeometry off = Layout(7, 1000, 60, false), on = Layout(7, 1000, 60, true);
    EXPECT_EQ(off.element[SECOND_PICTURE].x, 25);
    EXPECT_EQ(off.element[MAIN_PICTURE].x, 172);
    EXPECT_EQ(off.Cell(1044).x, 294);
    // The three verification lines are stacked 20 pixels apart in the order 1049, 1045, 1050, the
    // same order in which VerifyTypeLines numbers them.
    EXPECT_EQ(off.Cell(1049).y, 0);
    EXPECT_EQ(off.Cell(1045).y, 20);
    EXPECT_EQ(off.Cell(1050).y, 40);
    EXPECT_EQ(off.Cell(1046).x, 620);
    EXPECT_EQ(off.Cell(1051).x, 816);
    // With the switch off the temperature cell is both hidden and left without a position.
    EXPECT_EQ(off.Cell(1048).visibility, Placement::HIDE);
    EXPECT_FALSE(off.Cell(1048).placed);

    // The pictures move left, from 25 to 18 and from 172 to 142, because the row now has to hold
    // one more column.
    EXPECT_EQ(on.element[SECOND_PICTURE].x, 18);
    EXPECT_EQ(on.element[MAIN_PICTURE].x, 142);
    EXPECT_EQ(on.Cell(1045).x, 365);
    EXPECT_EQ(on.Cell(1045).w, 161);
    EXPECT_EQ(on.Cell(1047).x, 702);
    EXPECT_EQ(on.Cell(1048).x, 870);
    // 870 + 130 = 1000: the temperature column ends exactly at the right edge of the row.
    EXPECT_EQ(on.Cell(1048).w, 130);
    // KEEP, not a command to show: the layout places the cell and leaves its visibility as it is.
    EXPECT_EQ(on.Cell(1048).visibility, Placement::KEEP);

    EXPECT_TRUE(PostsDoubleClick(12));
    EXPECT_FALSE(PostsDoubleClick(7));
}
