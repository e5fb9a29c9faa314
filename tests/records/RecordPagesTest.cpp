// The pass-record, visitor-record and snapshot pages with their controllers and the advanced search
// dialog, over the platform's databases in a temporary program folder: the search kinds and their
// order, paging, the door-opening mode list, the dialog's checks, the tiles of the snapshot page and
// a snapshot made a person against simulated terminals, the temperature switch, the export seam, and
// the screenshots.
#include <QTest>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/DateTime.h"
#include "common/QtApp.h"
#include "personnel/PersonInfoWndDlg.h"
#include "records/RecordInfoMngDlg.h"
#include "records/SnapInfoMngDlg.h"
#include "records/TopSearchDlg.h"
#include "records/VisitorRecordMngDlg.h"
#include "records/core/DoorModes.h"
#include "records/core/TopSearchControl.h"
#include "tests/personnel/PersonnelFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/RecordExport.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/ImageWnd.h"

namespace {

// The pages and controllers are process-wide single instances, so what one test leaves in them (a
// chosen search, settings, a list of terminals) is still there for the next. Open and TearDown are
// written around that.
CRecordInfoMngDlg* StaffPage() { return TSingleton<CRecordInfoMngDlg>::GetInstance(); }
CVisitorRecordMngDlg* VisitorPage() { return TSingleton<CVisitorRecordMngDlg>::GetInstance(); }
CSnapInfoMngDlg* SnapPage() { return TSingleton<CSnapInfoMngDlg>::GetInstance(); }
CRecordInfoMngControl* StaffRecords() { return TSingleton<CRecordInfoMngControl>::GetInstance(); }
CVisitorRecordMngControl* VisitorRecords() { return TSingleton<CVisitorRecordMngControl>::GetInstance(); }
CSnapInfoMngControl* Snaps() { return TSingleton<CSnapInfoMngControl>::GetInstance(); }

// Returns the bytes of a generated picture as a string, so that they can be handed on with data()
// and size(). Different labels keep the pictures of different passes apart.
std::string Jpeg(const std::string& label, size_t minBytes = 0)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(106, 138, label, minBytes);
    return std::string(jpeg.begin(), jpeg.end());
}

// A time on 2 May 2024 counted in minutes from 08:00, with the minutes carried into the hour:
// At(5) is 08:05:00, At(61) is 09:01:00 and At(48, 48) is 08:48:48. The tests that fix the clock
// or fill in the date fields use the same day.
_stDateTime At(int minute, int second = 0) { return DT(2024, 5, 2, 8 + minute / 60, minute % 60, second); }

// Opens a combo's list with a click on its face: the rows wholly inside the pop-up's 2-pixel frame.
int RowsShownOpen(CComboboxEx* combo)
{
    // A real click rather than ShowDropDown, so the combo sizes and opens its pop-up on the path a
    // user takes. If the pop-up stays closed the function returns 0, which no caller expects.
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(10, 10));
    CComboListBox* popup = combo->DropDown();
    if (!popup->isVisible()) return 0;
    CMyListBox* list = popup->List();
    int rows = 0;
    for (int r = 0; r < list->count(); ++r) {
        // visualItemRect answers in the viewport's coordinates. They are mapped to the pop-up
        // because the frame is measured from the pop-up's edges.
        const QRect at = list->visualItemRect(list->item(r)).translated(list->viewport()->mapTo(popup, QPoint()));
        // QRect::bottom() is the last pixel inside the row, hence the 3 for a frame of 2. In a
        // pop-up 44 pixels high, two rows of 20 cover pixels 2 to 21 and 22 to 41, and 41 is 44 -
        // 3, so both count; a row cut by the frame does not.
        rows += at.top() >= 2 && at.bottom() <= popup->height() - 3;
    }
    return rows;
}

// Grows the table of known terminals to the wanted number and moves the caller's counter along:
// with known at 1 and terminals at 4 it adds ids 102, 103 and 104. It never removes a row. It
// writes to the database only, so a test must call ReloadDevices afterwards for the link to see
// the new terminals.
void SaveKnownTerminals(int& known, int terminals)
{
    for (; known < terminals; ++known) {
        _stDeviceInfo d{};
        d.dwDeviceID = 101 + known;
        std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate-%d", known + 1);
        std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "127.0.0.%d", 20 + known);
        ASSERT_EQ(CDataBaseOperation::GetInstance()->SaveDeviceInfo(d), 1);
    }
}

// Runs the real pages and controllers over the fixture's databases. A test calls Open first, adds
// persons, passes or snapshots, sends a page its commands, and calls Settle before it looks at the
// result. Modal windows never wait for a user: Answer fills them in through onDialog and onEditor
// and collects message texts in boxes.
class RecordPages : public PersonnelFixture {
protected:
    // Start is left to Open, because each test chooses its own number of simulated terminals.
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        // The responder holds this fixture's pointer, so it must be gone before the fixture is.
        plat::SetModalResponder({});
        // An export hook may refer to variables of the test body, which have already been
        // destroyed when TearDown runs.
        ui::InstallRecordExport(nullptr);
        // A search still running on a worker reads the databases, so all three controllers come to
        // rest before the base class takes its environment down.
        for (ui::ListControlBase* c : {static_cast<ui::ListControlBase*>(StaffRecords()),
                                       static_cast<ui::ListControlBase*>(VisitorRecords()),
                                       static_cast<ui::ListControlBase*>(Snaps())})
            c->WaitIdle();
        // The clock is shared by the whole process; a fixed one left in place would give the next
        // test a false today.
        store::SetClock(nullptr);
        PersonnelFixture::TearDown();
    }

    // The link (terminals simulated), the settings row and the three pages.
    void Open(int terminals, bool temperature = true)
    {
        // The databases must be up before the settings row can be saved, so Start comes first.
        Start(terminals);
        // The third value is the temperature switch. It is stored here and also applied to the
        // pages below, so the row and the pages agree.
        ASSERT_EQ(Db()->SaveSysParam({0, 0, temperature ? 1 : 0, 0}), 1);
        for (plat::Window* page : {static_cast<plat::Window*>(StaffPage()), static_cast<plat::Window*>(VisitorPage()),
                                   static_cast<plat::Window*>(SnapPage())}) {
            // Only the first test to come here creates the pages; later ones find them ready. The
            // fixed size makes positions given as shares of the page predictable, and the pages
            // are shown because many checks ask isVisible.
            if (!page->IsInitialised()) {
                page->Create(nullptr);
                page->resize(1756, 906);
                page->show();
            }
        }
        const _stSysParam settings{0, 0, temperature ? 1 : 0, 0};
        // Applied on each Open, also to pages made earlier, since a test may leave a page switched
        // the other way, as the temperature test does with the snapshot page.
        StaffPage()->ApplySysParam(settings);
        VisitorPage()->ApplySysParam(settings);
        SnapPage()->ApplySysParam(settings);
        // The controllers may still hold the terminals of an earlier test, so their lists are read
        // again now that this test's terminals are up.
        StaffRecords()->ReloadDevices();
        Snaps()->LoadDevices();
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    }

    // Stands in for the user at a modal window and returns the code the window ends with. The
    // window's type decides what happens: a message box is noted and confirmed, the search dialog
    // and the person editor are filled in by the test's hook and then sent a button command.
    int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            // Kept as UTF-8 and in the order shown, so a test can compare the whole list and
            // thereby also notice a box too many.
            boxes.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        }
        if (auto* dialog = dynamic_cast<CTopSearchDlg*>(w)) {
            // The dialog's lists are filled by a worker after it opens. A hook that picks a row by
            // position would find nothing to pick if it ran earlier.
            EXPECT_TRUE(PumpUntil([&] { return dialog->ListsLoaded(); }));
            if (onDialog) onDialog(*dialog);
            dialog->OnCommand(cancelDialog ? CTopSearchDlg::IDC_CANCEL : CTopSearchDlg::IDC_OK, plat::BN_CLICKED);
            return plat::IDCANCEL;  // what remains when OK was refused
        }
        if (auto* editor = dynamic_cast<CPersonInfoWndDlg*>(w)) {
            // The editor also examines its picture in the background; OK is pressed only when both
            // that and the lists are finished.
            EXPECT_TRUE(PumpUntil([&] { return editor->ListsLoaded() && !editor->PictureCheckRunning(); }));
            if (onEditor) onEditor(*editor);
            editor->OnCommand(CPersonInfoWndDlg::IDC_OK, plat::BN_CLICKED);
            return plat::IDCANCEL;
        }
        // A modal window no test expects is cancelled, so the run goes on instead of hanging.
        return plat::IDCANCEL;
    }

    // A live person (kind 0 staff, 1 visitor), its birthday in 1990.
    void AddPerson(unsigned customizeId, const std::string& utf8Name, int kind = 0)
    {
        // Writes the person straight to the database, without pictures and without going through
        // the terminals.
        _stPersonItem p{};
        _stPersonExtraItem e{};
        p.dwCustomizeID = customizeId;
        // Despite its name this field carries the kind: 0 puts the person among staff, 1 among
        // visitors.
        p.bUserValidList = kind;
        p.stBirthday = {1990, 1, 1};
        CopyToField(p.szName, sizeof p.szName, utf8Name, true);
        // Remembered so that AddPass can write the same name into the person's passes.
        names[customizeId] = utf8Name;
        ASSERT_EQ(Db()->InsertPersonItem("", "", p, e), 1);
    }
    // A pass of the person stored as the terminal link stores it; returns the row's id.
    int AddPass(unsigned customizeId, const _stDateTime& time, int verify, int deviceId, bool picture, int temperature = 0,
                int kind = 0)
    {
        // The picture goes to its file first, because the row has to hold the reference that
        // AppendPicture writes to ref. A pass without a picture gets an empty reference and a 0 as
        // the last argument of the insert. Call AddPerson for the id beforehand: for an id not in
        // names the pass would be stored with an empty name.
        _stRecordItem r{};
        r.stCreateTime = time;
        r.dwVerfyType = verify;
        r.dwTemperature = temperature;
        r.stPersonItem.dwCustomizeID = customizeId;
        r.stPersonItem.bUserValidList = kind;
        r.stPersonItem.stBirthday = {1990, 1, 1};
        CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, names[customizeId], true);
        char ref[32] = {};
        if (picture) {
            // The running number gives each pass its own picture bytes.
            const std::string jpeg = Jpeg("pass " + std::to_string(++passes));
            r.dwImageSize1 = uint32_t(jpeg.size());
            EXPECT_EQ(CRedundance::AppendPicture(jpeg.data(), ref, blob::kRecordPicture, int(jpeg.size())), 1);
        }
        EXPECT_EQ(Db()->InsertRecordItem(ref, "", r, deviceId, picture ? 1 : 0), 1);
        // The id is counted here, not read back: the first pass is 1, the second 2. That holds
        // only while passes enter the table through this method alone, and the expected ids in the
        // tests rest on it.
        return ++rows;
    }
    // Stores the picture and then the row pointing at it, in the same order as AddPass. The
    // picture may be any bytes: one test passes 600000 letters that are no picture at all.
    void AddSnap(const _stDateTime& time, int deviceId, const std::string& picture, int temperature = 0)
    {
        _stSnapItem s{};
        s.stCreateTime = time;
        s.dwImageSize = uint32_t(picture.size());
        s.dwTemperature = temperature;
        char ref[32] = {};
        ASSERT_EQ(CRedundance::AppendPicture(picture.data(), ref, blob::kSnapPicture, int(picture.size())), 1);
        ASSERT_EQ(Db()->InsertSnapItem(s, deviceId, ref), 1);
    }

    // The row ids a controller's search found on its first page, and its total.
    template <class Control>
    std::vector<int> Found(Control* c, int kind, _stSearchCondition cond = {}, _stSearchConditionEx condEx = {})
    {
        // Bypasses the page and drives the controller directly: the query is set, the search
        // started with five rows a page, and WaitIdle holds the test until the worker has
        // delivered.
        EXPECT_TRUE(c->SetQuery(cond, condEx, kind));
        c->StartSearch(5);
        c->WaitIdle();
        std::vector<int> ids;
        records::RecordCard card;
        // RowAt returns false past the last row it holds, which ends the loop.
        for (int i = 0; c->RowAt(i, card); ++i) ids.push_back(int(card.record.dwID));
        // The count is the total over all pages while ids holds one page, so the two agree only
        // for results of five rows or fewer. A case that finds six would fail here.
        EXPECT_EQ(c->GetItemCount(), int(ids.size()));
        return ids;
    }
    // Until the controller's workers and the page are done: a result may start the next query.
    static void Settle(ui::ListControlBase& control)
    {
        // Waiting for the workers is not enough, since the page takes up a result in its event
        // loop. Both are repeated until nothing new turns up, because handling one result may set
        // off another search.
        ASSERT_TRUE(PumpUntilSettled([&] {
            control.WaitIdle();
            return true;
        }));
    }
    // The names on the record page's cards, top first (empty cards left out).
    template <class Page>
    static std::vector<std::string> Cards(Page* page)
    {
        // Cell 1044 is the name. A card counts as empty when that cell is, so a pass stored
        // without a name would be left out as well.
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i)
            if (!page->m_rows[i]->CellText(1044).isEmpty()) out.push_back(page->m_rows[i]->CellText(1044).toStdString());
        return out;
    }
    static std::vector<int> ShownTiles()
    {
        // Returns positions rather than a number, so a test can also see that the tiles fill from
        // the first one on without gaps.
        std::vector<int> out;
        for (int i = 0; i < 24; ++i)
            if (SnapPage()->Tile(i)->isVisible()) out.push_back(i);
        return out;
    }

    // A pick in a chooser's drop-down, as the mouse makes it: opened, the row under the mouse, released.
    static void Pick(CComboboxEx* combo, int index)
    {
        // Picking this way sends the page its select message, which a bare SetCurSel is not relied
        // on to do in these tests.
        combo->ShowDropDown();
        CMyListBox* list = combo->DropDown()->List();
        // The release below is aimed at the row's rectangle. For a row scrolled out of view that
        // lies outside the viewport, and the click would miss it.
        list->scrollToItem(list->item(index));
        list->setCurrentRow(index);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
        // Lets whatever the pick has queued run before the caller looks at the page or makes the
        // next pick.
        QCoreApplication::processEvents();
    }

    // Message texts since the last clear. Tests that go through several cases empty it before each
    // one.
    std::vector<std::string> boxes;
    // Runs on the open dialog once its lists are loaded and before its button is pressed; empty
    // means the dialog is left as it opened.
    std::function<void(CTopSearchDlg&)> onDialog;
    bool cancelDialog = false;  // the advanced search dialog is cancelled instead of OK
    std::function<void(CPersonInfoWndDlg&)> onEditor;
    // Two counters because they drift apart: passes numbers the pictures, rows follows the ids of
    // the table. A pass without a picture moves only rows.
    int passes = 0, rows = 0;
    // Filled by AddPerson and read by AddPass.
    std::map<unsigned, std::string> names;  // UTF-8, by customize id
};

// The codes do not run on evenly with the positions, so the pairs sit at the jumps: 11 gives 11
// but 12 gives 21, 16 gives 26 but 17 gives 256, 26 gives 282 but 27 gives 512. Position 47 lies
// behind the last code, 794, and gives 0, the same as position 0.
TEST(DoorModes, EachPositionSearchesForItsCode)
{
    // Position first, code second.
    const std::pair<int, int> cases[] = {{0, 0},    {1, 1},    {11, 11},  {12, 21},  {16, 26},  {17, 256},
                                         {18, 257}, {21, 260}, {22, 277}, {26, 282}, {27, 512}, {28, 513},
                                         {36, 538}, {37, 768}, {38, 769}, {42, 789}, {46, 794}, {47, 0}};
    for (auto [position, code] : cases) EXPECT_EQ(records::DoorModeCode(position), code) << position;
}

// Reading stops at the first character the radix does not know. "1A" is 1 * 16 + 10 = 26 in
// hexadecimal but 1 in decimal, and "G1" is 0 in both. A sign is not accepted, a leading 0x is in
// radix 16, and FFFFFFFF is the largest 32-bit number; 123456789012 does not fit and gives 0
// rather than a cut-off value.
TEST(DoorModes, CardNumbersReadAsFarAsTheRadixAllows)
{
    struct Case {
        const char* text;
        int radix;
        uint32_t number;
    } cases[] = {{"1A", 16, 26},        {"1A", 10, 1},   {"G1", 16, 0},          {"G1", 10, 0},
                 {"0x1f", 16, 31},      {"-1", 10, 0},   {"+5", 10, 0},          {"", 16, 0},
                 {"FFFFFFFF", 16, 0xFFFFFFFFu}, {"99999999", 10, 99999999u}, {"123456789012", 10, 0}};
    for (const Case& c : cases) EXPECT_EQ(records::ParseSearchCardNumber(c.text, c.radix), c.number) << c.text;
}

// Staff 1-3, visitor 4; passes 1-6 (row ids) as the comments say.
TEST_F(RecordPages, EachKindFindsItsRowsNewestFirst)
{
    // No terminal is simulated, so the ids 1001, 1002 and 999 below belong to no known terminal.
    // That matters for the card checked at the end.
    Open(0);
    AddPerson(1, "O'Brien");
    AddPerson(2, "100% Li");
    AddPerson(3, "Li_Na");
    AddPerson(4, "Guest", 1);
    AddPass(1, At(1), 1, 1001, true, 36500);   // 1
    AddPass(2, At(2), 21, 1002, true, 37610);  // 2 abnormal
    AddPass(3, At(3), 1, 1001, false, 37810);  // 3 abnormal, stored without picture
    AddPass(4, At(4), 768, 1002, true, 37510, 1);  // 4 a visitor's, abnormal
    AddPass(1, At(2), 256, 999, true);         // 5 the same second as 2
    AddPass(2, At(5), 1, 1001, true);          // 6
    // Done after the passes are stored, so the searches below run over passes whose person is no
    // longer live.
    ASSERT_EQ(Db()->DeletePersonItems({2}), 1);  // a deleted person's passes still show

    // Builds a condition with only the name set, converted from UTF-8 to the ANSI code page first.
    auto name = [](const char* n) {
        _stSearchCondition c{};
        CopyToField(c.szName, sizeof c.szName, ToAnsi(n));
        return c;
    };
    // Builds the extended condition; 0 in either field means that it does not narrow the search.
    auto ex = [](int verify, int device) {
        _stSearchConditionEx x{};
        x.dwVerfyType = verify;
        x.dwDeviceID = device;
        return x;
    };
    // An advanced search also filters by age and gender. The upper age of 200 and gender 2 are
    // what an untouched dialog yields, so that here the time range alone decides.
    auto advanced = [](_stDateTime from, _stDateTime to) {
        _stSearchCondition c{};
        c.stBeginTime = from;
        c.stEndTime = to;
        c.dwMaxAge = 200;
        c.dwGender = 2;
        return c;
    };
    // The ids are expected in exactly this order. Passes 1, 2, 5 and 6 are staff passes with a
    // picture. 6 (08:05) comes first, then 5 before 2, which share 08:02 and are ordered by the
    // higher id, then 1. Pass 3 has no picture and appears only in the epidemic search, which
    // lists 2 before 3, the older one first. As a wildcard "_" would match every name; as a letter
    // it fits only "Li_Na", whose single pass is number 3. Both ends of a time range belong to it.
    struct Case {
        const char* what;
        int kind;
        _stSearchCondition cond;
        _stSearchConditionEx condEx;
        std::vector<int> ids;
    } cases[] = {
        {"all, ties by id", ST_RECORD_ALL, {}, {}, {6, 5, 2, 1}},
        {"a quote in the name", ST_RECORD_NAME, name("O'B"), {}, {5, 1}},
        {"a % is a letter", ST_RECORD_NAME, name("0%"), {}, {6, 2}},
        {"an _ is a letter", ST_RECORD_NAME, name("_"), {}, {}},
        {"RF card", ST_RECORD_VERIFY, {}, ex(21, 0), {2}},
        {"any door-opening mode", ST_RECORD_VERIFY, {}, ex(0, 0), {6, 5, 2, 1}},
        {"one terminal", ST_RECORD_DEVICE, {}, ex(0, 1001), {6, 1}},
        {"terminal All", ST_RECORD_DEVICE, {}, ex(0, 0), {6, 5, 2, 1}},
        {"advanced, the day", ST_RECORD_ADVANCED, advanced(At(0), At(59, 59)), {}, {6, 5, 2, 1}},
        {"advanced, to the second", ST_RECORD_ADVANCED, advanced(At(2), At(2)), {}, {5, 2}},
        {"advanced, mask", ST_RECORD_ADVANCED, advanced(At(0), At(59)), ex(256, 0), {5}},
        {"advanced, begin after end", ST_RECORD_ADVANCED, advanced(At(5), At(1)), {}, {}},
        {"epidemic alert, with or without picture", ST_RECORD_ABNORMAL, {}, {}, {2, 3}},
    };
    // Each case sets a complete query of its own, so none depends on the one before it.
    for (const Case& c : cases) EXPECT_EQ(Found(StaffRecords(), c.kind, c.cond, c.condEx), c.ids) << c.what;

    // Pass 4 is the only visitor pass. Its temperature of 37510 counts as abnormal, so all three
    // searches end with the same row.
    EXPECT_EQ(Found(VisitorRecords(), ST_VISITOR_RECORD_ALL), std::vector<int>{4});
    EXPECT_EQ(Found(VisitorRecords(), ST_VISITOR_RECORD_ABNORMAL), std::vector<int>{4});
    EXPECT_EQ(Found(VisitorRecords(), ST_VISITOR_RECORD_NAME, name("Gu")), std::vector<int>{4});
    // Each controller accepts only its own kinds, and SetQuery says so by returning false.
    EXPECT_FALSE(VisitorRecords()->SetQuery({}, {}, ST_RECORD_ALL));  // the other list's kind

    // A card: the person's current row, both pictures, an unknown terminal without name.
    Found(StaffRecords(), ST_RECORD_ALL);
    records::RecordCard card;
    // Row 1 of the order 6, 5, 2, 1 is pass 5: O'Brien, mode 256, terminal 999.
    ASSERT_TRUE(StaffRecords()->RowAt(1, card));
    EXPECT_EQ(std::string(card.record.stPersonItem.szName), "O'Brien");
    EXPECT_EQ(card.record.dwVerfyType, 256);
    EXPECT_GT(card.picture1.size(), 0u);
    // The size in the record is the length of the picture actually read.
    EXPECT_EQ(card.record.dwImageSize1, card.picture1.size());
    EXPECT_EQ(card.picture2.size(), 0u);  // no registered photo
    EXPECT_EQ(std::string(card.szDeviceName), "");
    // Row 0 is pass 6, whose person was deleted above.
    ASSERT_TRUE(StaffRecords()->RowAt(0, card));
    EXPECT_EQ(std::string(card.record.stPersonItem.szName), "100% Li");  // deleted, still shown
}

TEST_F(RecordPages, PagesOfFiveWithTheirTotal)
{
    // One real terminal, number 1001, so that the cards have a terminal name to show.
    Open(1);
    AddPerson(1, "张三");
    // Eleven passes make pages of 5, 5 and 1. The temperatures run from 36500 to 37500, just short
    // of abnormal, which the search for epidemic alerts at the end depends on.
    for (int i = 0; i < 11; ++i) AddPass(1, At(i), 1, 1001, true, 36500 + i * 100);
    StaffPage()->OnCommand(CRecordInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*StaffRecords());
    EXPECT_EQ(ToUtf8(StaffPage()->TotalText()), "Total:11");
    EXPECT_EQ(Cards(StaffPage()).size(), 5u);
    EXPECT_EQ(StaffPage()->m_pager.pageCount, 3);
    // TurnPage takes the number of a pager button: 6 goes back, 7 goes forward, and the low
    // numbers stand for pages. It returns false when there is nowhere to go, so no Settle is
    // needed after it.
    EXPECT_FALSE(StaffPage()->TurnPage(6));  // previous on page 1
    ASSERT_TRUE(StaffPage()->TurnPage(3));
    Settle(*StaffRecords());
    EXPECT_EQ(Cards(StaffPage()).size(), 1u);
    EXPECT_FALSE(StaffPage()->TurnPage(7));  // next on the last page
    // Newest first over all pages puts the first pass, At(0), alone on page 3.
    EXPECT_EQ(StaffPage()->m_rows[0]->CellText(1051).toStdString(), "08:00:00");  // the oldest comes last
    EXPECT_EQ(StaffPage()->m_rows[0]->CellText(1044).toStdString(), "张三");
    EXPECT_EQ(StaffPage()->m_rows[0]->CellText(1046).toStdString(), "Terminal-01");
    // The first page for a person to look at, with the temperature shown and without.
    ASSERT_TRUE(StaffPage()->TurnPage(1));
    Settle(*StaffRecords());
    EXPECT_TRUE(SaveShot(StaffPage(), "records-passes"));
    // Changing the switch must keep the result on the page: after settling there are still five
    // cards.
    StaffPage()->ApplySysParam({0, 0, 0, 0});
    Settle(*StaffRecords());
    EXPECT_EQ(Cards(StaffPage()).size(), 5u);
    EXPECT_TRUE(SaveShot(StaffPage(), "records-passes-without-temperature"));
    // Switched on again, because the epidemic choice picked next is in the chooser only with the
    // temperature shown.
    StaffPage()->ApplySysParam({0, 0, 1, 0});
    Settle(*StaffRecords());

    // An empty result: the No Data tip and a total of 0.
    StaffPage()->SearchCombo()->SetCurSel(CRecordInfoMngDlg::PICK_EPIDEMIC);
    StaffPage()->OnCommand(CRecordInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*StaffRecords());
    EXPECT_EQ(ToUtf8(StaffPage()->TotalText()), "Total:0");
    EXPECT_TRUE(StaffPage()->IsTipShown(TIP_NO_DATA));
    EXPECT_TRUE(Cards(StaffPage()).empty());
}

TEST_F(RecordPages, SimpleSearchChecksAndExport)
{
    // Works on the visitor page, so the person and the passes are of kind 1.
    Open(0);
    AddPerson(4, "Guest", 1);
    for (int i = 0; i < 7; ++i) AddPass(4, At(i), 1, 1001, true, 0, 1);
    std::vector<ui::RecordExportRequest> exports;
    // Takes the place of the export dialog and just keeps each request, so the test can see what
    // the page would have exported.
    ui::InstallRecordExport([&](QWidget*, const ui::RecordExportRequest& r) { exports.push_back(r); });
    CVisitorRecordMngDlg* page = VisitorPage();

    // Has to come before the searches below: once one has run, the same button hands out a request
    // instead of this message.
    page->OnCommand(CVisitorRecordMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    EXPECT_EQ(boxes, std::vector<std::string>{"Please search first"});
    EXPECT_TRUE(exports.empty());

    struct Case {
        const char* text;
        // The limit depends on the characters. Ten Chinese characters are 20 bytes in the ANSI
        // code page and pass; one more letter makes 21 and is refused, while 31 plain letters
        // pass. An empty name is refused too.
        const char* box;  // nullptr: the search runs
    } cases[] = {{"", "Please enter what to search for"},
                 {"张三李四王五赵六孙七", nullptr},  // 20 bytes: taken
                 {"张三李四王五赵六孙七a", "Name longer than 31 letters or 10 Chinese characters"},
                 {"Abcdefghijabcdefghijabcdefghijk", nullptr}};
    page->SearchCombo()->SetCurSel(CVisitorRecordMngDlg::PICK_NAME);
    for (const Case& c : cases) {
        // Without this a message of one case would be counted against the next.
        boxes.clear();
        page->SearchEdit()->setText(QString::fromUtf8(c.text));
        page->OnCommand(CVisitorRecordMngDlg::IDC_SEARCH, plat::BN_CLICKED);
        Settle(*VisitorRecords());
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.text;
        }
    }
    // The list was cleared for the last case, so this says that 31 letters went through without a
    // message.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(boxes.size(), 0u);

    page->SearchCombo()->SetCurSel(CVisitorRecordMngDlg::PICK_ALL);
    // Sends the page the message that a pick in the chooser sends. The name typed before must be
    // gone afterwards.
    page->OnMessage(widgets::CBEX_SELECT, 0, CVisitorRecordMngDlg::PICK_ALL);
    EXPECT_TRUE(page->SearchEdit()->text().isEmpty());
    page->OnCommand(CVisitorRecordMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*VisitorRecords());
    EXPECT_EQ(Cards(page).size(), 5u);
    // The second page holds the remaining two of the seven passes. The export that follows is
    // asked for from here on purpose.
    ASSERT_TRUE(page->TurnPage(2));
    Settle(*VisitorRecords());
    EXPECT_EQ(Cards(page).size(), 2u);
    page->OnCommand(CVisitorRecordMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].kind, 4);
    // The request counts the whole result, 7, and not the two passes on the page shown.
    EXPECT_EQ(exports[0].total, 7);
    EXPECT_EQ(exports[0].searchKind, ST_VISITOR_RECORD_ALL);
    page->HideTip(TIP_NO_DATA);
    EXPECT_TRUE(SaveShot(page, "records-visitor-passes"));
}

TEST_F(RecordPages, TheTemperatureSwitchChangesChooserCardsAndHeading)
{
    // Switches the temperature off and on again on the same page; each width and count is compared
    // with what was there before.
    Open(0, true);
    CRecordInfoMngDlg* page = StaffPage();
    EXPECT_EQ(page->SearchCombo()->GetCount(), 6);
    EXPECT_EQ(page->Label(6)->text().toStdString(), "Temperature");
    // Kept to check that switching back restores exactly this width.
    const int wide = page->m_rows[0]->width();
    // Chosen because this entry is about to disappear from the chooser. The selection then has to
    // fall back to the first entry instead of pointing past the end.
    page->SearchCombo()->SetCurSel(CRecordInfoMngDlg::PICK_EPIDEMIC);

    page->ApplySysParam({0, 0, 0, 0});
    EXPECT_EQ(page->SearchCombo()->GetCount(), 5);
    EXPECT_EQ(page->SearchCombo()->GetCurSel(), 0);
    // At the page width of 1756 that Open sets, 0.728 * 1756 = 1278.368 is cut to 1278 pixels.
    EXPECT_EQ(page->m_rows[0]->width(), plat::Trunc(0.728 * page->width()));
    EXPECT_LT(page->m_rows[0]->width(), wide);
    EXPECT_EQ(page->Label(6)->text().toStdString(), GetLangText(LANG_KEY("STARMGLabel7", "Record Management")));
    // No seventh column over the narrower cards: its heading, the separator before it and the band
    // and row lines beyond the cards are gone.
    auto bandAtColumn7 = [page] {
        // A point inside the heading band, at 86 % of the width and so to the right of the
        // narrowed cards, which end before that. With the column shown it has the band's colour.
        const QImage shot = page->grab().toImage();
        return QColor(shot.pixel(plat::Trunc(0.86 * page->width()), plat::Trunc(0.12 * page->height())));
    };
    // isVisibleTo asks whether the label would show if the page did, so the answer does not depend
    // on the page's own window.
    EXPECT_FALSE(page->Label(6)->isVisibleTo(page));
    // A separator that does not exist counts as not shown.
    EXPECT_FALSE(page->m_separators[5] && page->m_separators[5]->isVisibleTo(page));
    EXPECT_NE(bandAtColumn7(), QColor(25, 99, 125));
    // Each page has its own switch: the snapshot page still has three conditions after the staff
    // page was changed, and two once it is told itself.
    EXPECT_EQ(SnapPage()->ConditionCombo()->GetCount(), 3);
    SnapPage()->ApplySysParam({0, 0, 0, 0});
    EXPECT_EQ(SnapPage()->ConditionCombo()->GetCount(), 2);

    page->ApplySysParam({0, 0, 1, 0});
    EXPECT_EQ(page->SearchCombo()->GetCount(), 6);
    EXPECT_EQ(page->m_rows[0]->width(), wide);
    EXPECT_TRUE(page->Label(6)->isVisibleTo(page));
    EXPECT_EQ(bandAtColumn7(), QColor(25, 99, 125));
}

TEST_F(RecordPages, AdvancedSearchDialogFillsTheConditionOrRefuses)
{
    // Each case opens the dialog, fills it in, presses OK and checks either the message of a
    // refusal or the condition it produced.
    Open(0);
    // The dialog proposes the current day as its time range, so the day has to be fixed for the
    // first case.
    store::SetClock([] { return store::LocalTime{2024, 5, 2, 10, 0, 0}; });
    AddDepartment("Sales");
    // The mode decides which fields the dialog offers: the cases use 1 for the department and 2
    // for the person visited. A missing fill leaves the dialog as it opened.
    struct Case {
        const char* what;
        int mode;
        std::function<void(CTopSearchDlg&)> fill;
        const char* box;  // nullptr: accepted
        std::function<void(const _stSearchCondition&, const _stSearchConditionEx&)> check;
    } cases[] = {
        {"untouched", 3, nullptr, nullptr,
         [](const _stSearchCondition& c, const _stSearchConditionEx& x) {
             // The proposed range takes in the full day, to the last second.
             EXPECT_EQ(store::DateTimeText(c.stBeginTime), "2024-05-02 00:00:00");
             EXPECT_EQ(store::DateTimeText(c.stEndTime), "2024-05-02 23:59:59");
             EXPECT_EQ(c.dwMinAge, 0);
             EXPECT_EQ(c.dwMaxAge, 200);
             // 2 stands for either gender.
             EXPECT_EQ(c.dwGender, 2);
             EXPECT_EQ(c.dwMjCardNo, 0u);
             EXPECT_EQ(std::string(c.szName), "");
             EXPECT_EQ(x.dwVerfyType, 0);
             EXPECT_EQ(x.dwDeviceID, 0);
         }},
        {"card 1A in hexadecimal", 3, [](CTopSearchDlg& d) { d.SetText(CTopSearchDlg::IDC_CARD, "1A"); }, nullptr,
         [](const _stSearchCondition& c, const _stSearchConditionEx&) { EXPECT_EQ(c.dwMjCardNo, 26u); }},
        {"card 1A in decimal", 3,
         [](CTopSearchDlg& d) {
             // The dialog opens reading card numbers in hexadecimal. A click on the radix button
             // switches to decimal, where reading stops at the A and leaves 1.
             d.SetText(CTopSearchDlg::IDC_CARD, "1A");
             d.OnCommand(CTopSearchDlg::IDC_RADIX, plat::BN_CLICKED);
         },
         nullptr, [](const _stSearchCondition& c, const _stSearchConditionEx&) { EXPECT_EQ(c.dwMjCardNo, 1u); }},
        {"card G1", 3, [](CTopSearchDlg& d) { d.SetText(CTopSearchDlg::IDC_CARD, "G1"); }, nullptr,
         [](const _stSearchCondition& c, const _stSearchConditionEx&) { EXPECT_EQ(c.dwMjCardNo, 0u); }},
        {"ages the wrong way round", 3,
         [](CTopSearchDlg& d) {
             d.SetText(CTopSearchDlg::IDC_MIN_AGE, "30");
             d.SetText(CTopSearchDlg::IDC_MAX_AGE, "20");
         },
         "The lowest age must not be above the highest", nullptr},
        {"equal ages", 3,
         [](CTopSearchDlg& d) {
             // Equal ages are the edge of the check above: only a lowest age above the highest is
             // refused.
             d.SetText(CTopSearchDlg::IDC_MIN_AGE, "30");
             d.SetText(CTopSearchDlg::IDC_MAX_AGE, "30");
         },
         nullptr, [](const _stSearchCondition& c, const _stSearchConditionEx&) { EXPECT_EQ(c.dwMaxAge, 30); }},
        {"eleven Chinese characters", 3,
         [](CTopSearchDlg& d) { d.Edit(CTopSearchDlg::IDC_NAME)->setText(QString::fromUtf8("张三李四王五赵六孙七周")); },
         "Chinese name longer than 10 characters", nullptr},
        {"31 letters", 3,
         [](CTopSearchDlg& d) { d.SetText(CTopSearchDlg::IDC_NAME, std::string(31, 'a')); }, nullptr,
         [](const _stSearchCondition& c, const _stSearchConditionEx&) { EXPECT_EQ(std::strlen(c.szName), 31u); }},
        {"a Chinese ID number", 3,
         [](CTopSearchDlg& d) { d.Edit(CTopSearchDlg::IDC_ID_NUMBER)->setText(QString::fromUtf8("4401张")); },
         "The ID number holds Chinese characters, please enter it again", nullptr},
        {"RF card and female", 4,
         [](CTopSearchDlg& d) {
             // The choosers are set by position and the condition holds codes: position 12 of the
             // modes becomes 21, position 2 of the genders becomes 1.
             d.Combo(CTopSearchDlg::IDC_DOOR_MODE)->SetCurSel(12);
             d.Combo(CTopSearchDlg::IDC_GENDER)->SetCurSel(2);
         },
         nullptr,
         [](const _stSearchCondition& c, const _stSearchConditionEx& x) {
             EXPECT_EQ(x.dwVerfyType, 21);
             EXPECT_EQ(c.dwGender, 1);
         }},
        {"mask and temperature", 3, [](CTopSearchDlg& d) { d.Combo(CTopSearchDlg::IDC_DOOR_MODE)->SetCurSel(37); },
         nullptr, [](const _stSearchCondition&, const _stSearchConditionEx& x) { EXPECT_EQ(x.dwVerfyType, 768); }},
        {"department All", 1, nullptr, nullptr,
         [](const _stSearchCondition&, const _stSearchConditionEx& x) { EXPECT_EQ(std::string(x.szGroupInfo), ""); }},
        {"a department", 1, [](CTopSearchDlg& d) { d.Combo(CTopSearchDlg::IDC_DEPARTMENT)->SetCurSel(1); }, nullptr,
         [](const _stSearchCondition&, const _stSearchConditionEx& x) { EXPECT_EQ(std::string(x.szGroupInfo), "Sales"); }},
        {"a long Chinese host", 2,
         [](CTopSearchDlg& d) { d.Edit(CTopSearchDlg::IDC_VISITED)->setText(QString::fromUtf8("张三李四王五赵六孙七周")); },
         "Person visited longer than 31 letters or 10 Chinese characters", nullptr},
    };
    for (const Case& c : cases) {
        // Boxes and hook are set anew for each case, also to an empty hook, so nothing carries
        // over from the last one.
        boxes.clear();
        onDialog = c.fill;
        _stSearchCondition cond;
        _stSearchConditionEx condEx;
        // Run is modal and comes back through Answer. When OK is refused the message box lands in
        // boxes, the dialog stays open, and the cancel that Answer returns makes Run return false.
        const bool ok = CTopSearchDlg::Run(nullptr, c.mode, cond, condEx);
        EXPECT_EQ(ok, c.box == nullptr) << c.what;
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
        }
        // A refused dialog has no condition to check.
        if (ok && c.check) c.check(cond, condEx);
    }

    // Shown for the screenshot, then closed before its list worker could answer: nothing touches it.
    {
        CTopSearchDlg dialog(3);
        dialog.EnsureInitialised();
        dialog.show();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ListsLoaded(); }));
        dialog.SetText(CTopSearchDlg::IDC_NAME, "Ada");
        EXPECT_TRUE(SaveShot(&dialog, "records-advanced-search"));
    }
    // Each dialog is destroyed right after it has started loading its lists, so a worker is likely
    // still busy on its behalf. Twenty rounds make it probable that some of them hit that moment.
    for (int i = 0; i < 20; ++i) {
        auto* dialog = new CTopSearchDlg(4);
        dialog->EnsureInitialised();
        delete dialog;
    }
    // First the workers finish, then the results they queued are delivered. A result that still
    // reached for its deleted dialog would do so in these two steps.
    plat::WaitWorkers(testwait::kBoundMs);
    QCoreApplication::processEvents();
}

// The terminal list is filled after the dialog opens; opened, it shows "All" and the terminals, at most
// the three rows of its 60-pixel drop-down.
TEST_F(RecordPages, TheAdvancedSearchTerminalListShowsTheTerminalsItHolds)
{
    // Goes through fewer terminals than the list has rows to show, then more. The known terminals
    // grow from round to round, and each round opens a new dialog.
    Open(0);
    int known = 0;
    for (int terminals : {1, 4, 10}) {
        SCOPED_TRACE(terminals);
        SaveKnownTerminals(known, terminals);
        // The rows were written straight to the database, so the link has to read them before the
        // dialog asks.
        control->ReloadDevices();
        CTopSearchDlg dialog(3);
        dialog.EnsureInitialised();
        dialog.show();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ListsLoaded(); }));
        CComboboxEx* combo = dialog.Combo(CTopSearchDlg::IDC_DEVICE);
        // One row more than there are terminals, for "All".
        ASSERT_EQ(combo->GetCount(), terminals + 1);
        EXPECT_EQ(RowsShownOpen(combo), std::min(terminals + 1, 3));
        CComboListBox* popup = combo->DropDown();
        // Rows of 20 pixels plus a frame of 2 above and below: one terminal gives two rows and 44
        // pixels, four or ten give three rows and 64.
        EXPECT_EQ(popup->height(), std::min(terminals + 1, 3) * 20 + 4);
        if (terminals == 4) {
            EXPECT_TRUE(SaveShot(popup, "records-advanced-search-terminals"));
        }
        // The pop-up is a window of its own, so it is put away before the dialog goes out of
        // scope.
        popup->hide();
    }
}

// A terminal that comes online while the dialog is open joins its terminal list, and picking it
// searches that terminal.
TEST_F(RecordPages, TheAdvancedSearchTerminalListFollowsTerminalsComingOnline)
{
    // Terminal 1001 is online from the start; 1002 joins later.
    Open(1);
    // The control hears of terminals coming and going only when registered with the link's
    // services. The test registers it itself and takes it out again at the end.
    control->Services().AddDeviceListFollower(CTopSearchControl::GetInstance());
    CTopSearchDlg dialog(3);
    dialog.EnsureInitialised();
    dialog.show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.ListsLoaded(); }));
    CComboboxEx* combo = dialog.Combo(CTopSearchDlg::IDC_DEVICE);
    ASSERT_EQ(combo->GetCount(), 2);

    // Terminal 1002 comes online: the second terminal of a simulator whose terminals start without a centre.
    sim::Config later = LoopbackTerminals(2, testnet::Get().Ip(20), testnet::Get().Ip(1), ORVANTIS_ext_GetListenPort());
    // Neither terminal of this second simulator connects by itself. Only number 2 is given the
    // centre below, so number 1, whose id is already online, stays away.
    later.centreEnabled = false;
    sim::Simulator terminals(later, [](const std::string&) {});
    ASSERT_TRUE(terminals.Start());
    terminals.Command("centre 2 " + testnet::Get().Ip(1) + ":" + std::to_string(ORVANTIS_ext_GetListenPort()) + " enable");
    // The open dialog has to grow from two rows to three without being opened again.
    ASSERT_TRUE(PumpUntil([&] { return combo->GetCount() == 3; }));
    const std::vector<_stDeviceInfo> online = Terminals({1002});
    ASSERT_EQ(online.size(), 1u);
    // The new terminal goes to the end, so the rows before it keep their positions. Both names are
    // compared in the ANSI code page, in which the field holds them.
    EXPECT_EQ(QStringToAnsi(combo->DropDown()->List()->item(2)->text()),
              FieldText(online[0].szDeviceName, sizeof online[0].szDeviceName));
    combo->SetCurSel(2);
    dialog.OnCommand(CTopSearchDlg::IDC_OK, plat::BN_CLICKED);
    // The position in the list and the terminal it stands for are kept separately: row 2 leads to
    // id 1002.
    EXPECT_EQ(dialog.TerminalPosition(), 2);
    EXPECT_EQ(dialog.ConditionEx().dwDeviceID, 1002);
    control->Services().RemoveDeviceListFollower(CTopSearchControl::GetInstance());
}

// Of two dialogs open at once, the one initialised last still follows the terminals once the other
// has closed.
TEST_F(RecordPages, TheLastAdvancedSearchOpenedFollowsTheTerminalsAfterAnEarlierOneCloses)
{
    // The dialogs share one control, so closing one must not cut the other off from it.
    Open(0);
    int known = 0;
    SaveKnownTerminals(known, 1);
    control->ReloadDevices();
    // Created with new, so that it can be closed while the later one is still open.
    auto* earlier = new CTopSearchDlg(3);
    earlier->EnsureInitialised();
    CTopSearchDlg later(4);
    later.EnsureInitialised();
    ASSERT_TRUE(PumpUntil([&] { return earlier->ListsLoaded() && later.ListsLoaded(); }));
    // Must take away only its own following. If it cleared whatever dialog the control follows,
    // the last wait of this test would run out.
    delete earlier;
    CComboboxEx* combo = later.Combo(CTopSearchDlg::IDC_DEVICE);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetCount() == 2; }));

    SaveKnownTerminals(known, 2);
    control->ReloadDevices();
    // The control is not registered with the link in this test, so the change is announced by
    // hand.
    CTopSearchControl::GetInstance()->OnDeviceListChanged(true);
    // "All" and the two terminals now known.
    EXPECT_TRUE(PumpUntil([&] { return combo->GetCount() == 3; }));
}

// With no dialog open the control lets changes of the known terminals pass: it reads them again only
// for a dialog following them, and a dialog reads them as it opens.
TEST_F(RecordPages, TheAdvancedSearchTerminalsAreReadAgainOnlyForAnOpenDialog)
{
    Open(0);
    int known = 0;
    SaveKnownTerminals(known, 1);
    control->ReloadDevices();
    CTopSearchControl* search = CTopSearchControl::GetInstance();
    {
        // The scope closes the dialog, which leaves the control with the one terminal it read and
        // nobody following it.
        CTopSearchDlg dialog(3);
        dialog.EnsureInitialised();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ListsLoaded(); }));
    }
    ASSERT_EQ(search->Terminals().Count(), 1);

    SaveKnownTerminals(known, 2);
    control->ReloadDevices();
    // Both ways for news to arrive are tried, a changed list and a single terminal coming online.
    // With no dialog open neither may alter the count.
    search->OnDeviceListChanged(true);
    _stDeviceInfo online{};
    online.dwDeviceID = 900;
    search->AddDevice(online);
    EXPECT_EQ(search->Terminals().Count(), 1);

    CTopSearchDlg dialog(3);
    dialog.EnsureInitialised();
    ASSERT_TRUE(PumpUntil([&] { return dialog.ListsLoaded(); }));
    // Read afresh from the known terminals: 101 and 102 are there, while 900 was only announced
    // and never stored.
    EXPECT_EQ(search->Terminals().Count(), 2);
}

// A record page's terminal chooser follows the known terminals: few at first, more later, it shows
// them all up to its four rows.
TEST_F(RecordPages, TheTerminalChooserShowsTheTerminalsKnownLater)
{
    // The page stays open throughout; it is the same chooser that has to grow.
    Open(0);
    int known = 0;
    for (int terminals : {1, 2, 6}) {
        SCOPED_TRACE(terminals);
        SaveKnownTerminals(known, terminals);
        control->ReloadDevices();
        // The link reads its terminals first, then the page's controller. The chooser is filled a
        // little later, which is why the test pumps events until the count is right.
        StaffRecords()->ReloadDevices();
        CComboboxEx* chooser = StaffPage()->DeviceCombo();
        ASSERT_TRUE(PumpUntil([&] { return chooser->GetCount() == terminals + 1; }));
        // The chooser is hidden unless "Device" is chosen, and a hidden one cannot be clicked
        // open. Its state is put back afterwards, because later tests use the same page.
        const bool shown = chooser->isVisible();
        chooser->show();
        // With "All" added, 1, 2 and 6 terminals show 2, 3 and 4 rows.
        EXPECT_EQ(RowsShownOpen(chooser), std::min(terminals + 1, 4));
        chooser->DropDown()->hide();
        chooser->setVisible(shown);
    }
}

TEST_F(RecordPages, TheAdvancedSearchOfARecordPageSearchesAtOnce)
{
    // Three passes, of which the default day and the chosen mode together leave one: Ada's pass of
    // the day has mode 1, and her pass with mode 21 is from the day before.
    Open(0);
    store::SetClock([] { return store::LocalTime{2024, 5, 2, 10, 0, 0}; });
    AddPerson(1, "Ada");
    AddPerson(2, "Bo");
    AddPass(1, At(1), 1, 1001, true);
    AddPass(2, At(2), 21, 1001, true);
    AddPass(1, DT(2024, 5, 1, 9, 0), 21, 1001, true);  // the day before
    // Position 12 is mode 21; the time range stays as proposed, the whole of 2 May.
    onDialog = [](CTopSearchDlg& d) { d.Combo(CTopSearchDlg::IDC_DOOR_MODE)->SetCurSel(12); };
    // The select message opens the dialog, Answer presses OK, and the page searches without its
    // Search button being touched.
    StaffPage()->OnMessage(widgets::CBEX_SELECT, 0, CRecordInfoMngDlg::PICK_ADVANCED);
    Settle(*StaffRecords());
    EXPECT_EQ(Cards(StaffPage()), std::vector<std::string>{"Bo"});
    EXPECT_EQ(StaffRecords()->Query().kind, ST_RECORD_ADVANCED);

    // Search with "Advance Search" chosen runs an empty query.
    StaffPage()->SearchCombo()->SetCurSel(CRecordInfoMngDlg::PICK_ADVANCED);
    // The condition of the dialog is not used a second time: the button finds nothing, although
    // the search before found a pass.
    StaffPage()->OnCommand(CRecordInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*StaffRecords());
    EXPECT_EQ(ToUtf8(StaffPage()->TotalText()), "Total:0");
}

TEST_F(RecordPages, SnapshotsTwentyFourTilesAPageOldestFirst)
{
    // Two terminals with 25 snapshots each. The pages hold 24, 24 and 2.
    Open(2);
    const std::string face = Jpeg("snap");
    // Even numbers come from terminal 1001, odd ones from 1002. Minute and second both follow the
    // number, which makes each time easy to recognise, and only number 1 has an abnormal
    // temperature.
    for (int i = 0; i < 50; ++i) AddSnap(At(i, i % 60), i % 2 ? 1002 : 1001, face, i == 1 ? 37510 : 0);
    CSnapInfoMngDlg* page = SnapPage();
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);  // today: none
    Settle(*Snaps());
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));

    // The same day in both fields takes in that entire day.
    page->BeginDate()->SetDate(2024, 5, 2);
    page->EndDate()->SetDate(2024, 5, 2);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());
    EXPECT_EQ(ToUtf8(page->TotalText()), "Total:50");
    EXPECT_EQ(ShownTiles().size(), 24u);
    // Unlike the pass records, snapshots start with the oldest.
    EXPECT_EQ(page->Tile(0)->m_szCaption, std::string("08:00:00"));
    EXPECT_EQ(page->TileCaption(0)->text().toStdString(), "Terminal-01");
    EXPECT_EQ(page->TileCaption(1)->text().toStdString(), "Terminal-02");
    // Tile 1 is the snapshot with 37510, the one that shows the strip.
    EXPECT_TRUE(page->Tile(1)->TemperatureStripVisible());
    // Pictures are decoded in the background, so both the check and the screenshot have to wait
    // for them.
    ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
    EXPECT_TRUE(page->Tile(0)->HasDecodedPicture());
    // A tile writes its time over the foot of its picture: what the terminals send (the simulated
    // ones included) draws nothing of its own there.
    const QImage picture = QImage::fromData(QByteArray::fromStdString(face));
    ASSERT_FALSE(picture.isNull());
    // Looks at the lowest fifth of the picture: with 138 rows it starts at 138 * 4 / 5 = 110. A
    // grey value of 240 or more would be nearly white, like a caption drawn into the picture
    // itself.
    for (int y = picture.height() * 4 / 5; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ASSERT_LT(qGray(picture.pixel(x, y)), 240) << x << "," << y;
    page->HideTip(TIP_NO_DATA);
    EXPECT_TRUE(SaveShot(page, "records-snapshots"));
    ASSERT_TRUE(page->TurnPage(3));
    Settle(*Snaps());
    // The third page has two snapshots left, and the other 22 tiles must be hidden again.
    EXPECT_EQ(ShownTiles(), (std::vector<int>{0, 1}));
    // The first of them is number 48, taken at 48 minutes and 48 seconds past eight.
    EXPECT_EQ(page->Tile(0)->m_szCaption, std::string("08:48:48"));

    // "Device" with ALL is every terminal; the second terminal alone has half.
    page->ConditionCombo()->SetCurSel(1);
    page->DeviceCombo()->SetCurSel(0);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());
    EXPECT_EQ(ToUtf8(page->TotalText()), "Total:50");
    // Position 0 is ALL, so position 2 is the second terminal, with the 25 odd numbers.
    page->DeviceCombo()->SetCurSel(2);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());
    EXPECT_EQ(ToUtf8(page->TotalText()), "Total:25");
    // The last condition is the abnormal temperature, which only snapshot number 1 meets.
    page->ConditionCombo()->SetCurSel(2);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());
    EXPECT_EQ(ToUtf8(page->TotalText()), "Total:1");
}

TEST_F(RecordPages, APictureTooLargeOrMissingLeavesAnEmptyTileWithItsTexts)
{
    // Two ways for a picture to be unavailable. In both the snapshot still takes its tile and
    // counts as a row; just the picture is left out.
    Open(0);
    // Stored without complaint; it is the page that declines a picture of this size.
    AddSnap(At(1), 999, std::string(600000, 'x'));
    _stSnapItem lost{};
    lost.stCreateTime = At(2);
    ASSERT_EQ(Db()->InsertSnapItem(lost, 999, "7_123456"), 1);  // a file that does not exist
    CSnapInfoMngDlg* page = SnapPage();
    page->BeginDate()->SetDate(2024, 5, 2);
    page->EndDate()->SetDate(2024, 5, 2);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());
    EXPECT_EQ(ShownTiles(), (std::vector<int>{0, 1}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(page->Tile(i)->PictureLength(), 0) << i;
        EXPECT_EQ(page->TileCaption(i)->text().toStdString(), "") << i;  // no such terminal
    }
    EXPECT_EQ(page->Tile(0)->m_szCaption, std::string("08:01:00"));
}

TEST_F(RecordPages, ASnapshotBecomesAPersonOnTheTerminalsThatTakeIt)
{
    // Follows a snapshot from a double click through the person editor to both terminals, once
    // with both accepting and once with one of them failing.
    Open(2);
    // The editor hook below picks the first department, so there has to be one.
    AddDepartment("Sales");
    app::InstallRecordSearchLinks();
    AddSnap(At(1), 1001, Jpeg("Ann"));
    AddSnap(At(2), 1002, Jpeg("Ben"));
    CSnapInfoMngDlg* page = SnapPage();
    page->BeginDate()->SetDate(2024, 5, 2);
    page->EndDate()->SetDate(2024, 5, 2);
    page->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Snaps());

    // An empty tile does nothing.
    int editors = 0;
    onEditor = [&](CPersonInfoWndDlg&) { ++editors; };
    // The first argument after the message is the tile's number. Two tiles are filled, so number 5
    // is empty and no editor may open.
    page->OnMessage(WM_LBUTTONDBLCLK, 5, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(editors, 0);

    // The hook has to be in place before the double click, because the editor is modal and Answer
    // runs the hook while it is open. The name is captured by value, as the hook outlives this
    // call.
    auto make = [&](int tile, const char* name) {
        onEditor = [name](CPersonInfoWndDlg& e) {
            e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText(name);
            e.Combo(CPersonInfoWndDlg::IDC_DEPARTMENT)->SetCurSel(0);
        };
        page->OnMessage(WM_LBUTTONDBLCLK, tile, 0);
    };
    make(0, "Ann");
    // The tip appears once the terminals have answered, which needs the event loop to run.
    ASSERT_TRUE(PumpUntil([&] { return page->IsTipShown(TIP_SUCCESS); }));
    const std::string ann = Value(CDataBaseOperation::TB_PERSONITEM, "SELECT dwCustomizeID FROM PersonItemTable WHERE szName = 'Ann'");
    ASSERT_FALSE(ann.empty());
    _stAttUser user;
    // With both terminals accepting her, Ann is in the attendance database as well.
    EXPECT_TRUE(AttendanceUser(unsigned(std::stoul(ann)), user));

    // Makes terminal 2 fail its next add; the reply confirms that the simulator took the command.
    ASSERT_EQ(Cmd("fail 2 add 500 1"), "fail add");
    // Otherwise the wait below would be satisfied at once by the tip left over from Ann.
    page->HideTip(TIP_SUCCESS);
    make(1, "Ben");
    // Waits for either outcome, so a wrong success is reported directly instead of through a
    // timeout.
    ASSERT_TRUE(PumpUntil([&] { return page->IsTipShown(TIP_FAILED) || page->IsTipShown(TIP_SUCCESS); }));
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    const std::string ben = Value(CDataBaseOperation::TB_PERSONITEM, "SELECT dwCustomizeID FROM PersonItemTable WHERE szName = 'Ben'");
    ASSERT_FALSE(ben.empty());  // stored
    // One terminal failing is enough here to keep Ben out of the attendance database, although his
    // person row stays.
    EXPECT_FALSE(AttendanceUser(unsigned(std::stoul(ben)), user));
    // One line a terminal, in the order the terminals answered.
    const std::vector<std::string> lines = LogLines();
    // Also keeps the subtraction of 2 from the unsigned size below from wrapping round.
    ASSERT_GE(lines.size(), 2u);
    // The first seven characters hold the terminal's id and its result: 0 for 1001, which took
    // Ben, and 1 for 1002, which was told to fail. They are sorted because either terminal may
    // answer first.
    std::vector<std::string> last{lines[lines.size() - 2].substr(0, 7), lines.back().substr(0, 7)};
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<std::string>{"1001|0|", "1002|1|"}));
}

// Whatever the order of picks and cancelled advanced searches, the band shows the controls of the
// choice the chooser shows, and Search then finds the passes stored; an advanced search taken with OK
// searches at once and leaves no other choice's control in the band. The snapshot page's terminal
// chooser is likewise enabled exactly while "Device" is chosen.
TEST_F(RecordPages, TheBandShowsTheControlsOfTheChoiceShownWhateverThePicks)
{
    // Each case is a row of picks made on the same page, followed by one check of the band and one
    // search.
    Open(0);
    store::SetClock([] { return store::LocalTime{2024, 5, 2, 10, 0, 0}; });
    AddPerson(1, "Ada");
    // All twenty passes are Ada's and lie within the fixed day, so each choice, used without
    // narrowing it further, has to find 20.
    for (int i = 0; i < 20; ++i) AddPass(1, At(i), 1, 1001, true);
    // CANCELLED is no position of the chooser. It is turned into a pick of ADVANCED whose dialog
    // is cancelled.
    enum { ALL = CRecordInfoMngDlg::PICK_ALL, NAME = CRecordInfoMngDlg::PICK_NAME, DOOR = CRecordInfoMngDlg::PICK_DOOR_MODE,
           DEVICE = CRecordInfoMngDlg::PICK_DEVICE, ADVANCED = CRecordInfoMngDlg::PICK_ADVANCED,
           CANCELLED = -1 };  // "Advance Search" picked and its dialog cancelled
    struct Case {
        // The picks, and the choice the chooser must show after them. Cancelling brings back the
        // choice before it: DEVICE then CANCELLED shows DEVICE, and after an accepted advanced
        // search a cancelled one still shows ADVANCED.
        std::vector<int> picks;
        int shown;
    } cases[] = {
        {{DEVICE, CANCELLED}, DEVICE},
        {{CANCELLED, NAME}, NAME},
        {{DOOR, CANCELLED}, DOOR},
        {{CANCELLED}, ALL},
        {{NAME, CANCELLED, DEVICE, CANCELLED}, DEVICE},
        {{DEVICE, ADVANCED}, ADVANCED},
        {{DOOR, ADVANCED, CANCELLED}, ADVANCED},
        {{ADVANCED, DEVICE}, DEVICE},
    };
    CRecordInfoMngDlg* page = StaffPage();
    for (const Case& c : cases) {
        // Indexed by the pick itself, so the order has to match the values of the PICK constants.
        // Used only for the text of a failure.
        const char* names[] = {"All", "Name", "Door opening mode", "Device", "Advanced"};
        std::string trace;
        for (int pick : c.picks) trace += std::string(pick == CANCELLED ? "Advanced cancelled" : names[pick]) + "; ";
        SCOPED_TRACE(trace);
        // The page keeps its choice from the case before, so each case starts again from "All".
        Pick(page->SearchCombo(), ALL);
        for (int pick : c.picks) {
            // Set before the pick, because the dialog opens and is answered while Pick is running.
            cancelDialog = pick == CANCELLED;
            Pick(page->SearchCombo(), pick == CANCELLED ? ADVANCED : pick);
        }
        cancelDialog = false;
        EXPECT_EQ(page->SearchCombo()->GetCurSel(), c.shown);
        // The text field takes the place of the two choosers, so it also shows for "All" and
        // "Advance Search", where it is disabled.
        EXPECT_EQ(page->SearchEdit()->isVisible(), c.shown != DOOR && c.shown != DEVICE);
        EXPECT_EQ(page->SearchEdit()->isEnabled(), c.shown == NAME);
        EXPECT_EQ(page->DoorModeCombo()->isVisible(), c.shown == DOOR);
        EXPECT_EQ(page->DeviceCombo()->isVisible(), c.shown == DEVICE);
        if (c.shown != ADVANCED) {  // the advanced search ran on OK
            // An empty name would be refused with a message, which the check after the loop would
            // then find.
            if (c.shown == NAME) page->SearchEdit()->setText("Ada");
            page->OnCommand(CRecordInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
        }
        // Needed for the advanced cases too, whose search was started by the dialog's OK.
        Settle(*StaffRecords());
        EXPECT_EQ(ToUtf8(page->TotalText()), "Total:20");
    }
    EXPECT_TRUE(boxes.empty());

    const std::string face = Jpeg("snap");
    // Stored without a temperature, so the abnormal condition finds none of them.
    for (int i = 0; i < 3; ++i) AddSnap(At(i), 1001, face);
    CSnapInfoMngDlg* snaps = SnapPage();
    snaps->BeginDate()->SetDate(2024, 5, 2);
    snaps->EndDate()->SetDate(2024, 5, 2);
    // Positions in the condition chooser: 1 is "Device" and 2 the abnormal temperature. Only the
    // last pick of a row may count, whatever came before it.
    const std::vector<int> snapCases[] = {{1}, {1, 0}, {1, 2}, {2, 1}, {0, 2, 1, 0}};
    for (const std::vector<int>& picks : snapCases) {
        for (int pick : picks) Pick(snaps->ConditionCombo(), pick);
        // A chooser left enabled after moving on from "Device" would show here, as in {1, 0} and
        // {1, 2}.
        EXPECT_EQ(snaps->DeviceCombo()->isEnabled(), picks.back() == 1) << picks.size();
        snaps->OnCommand(CSnapInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
        Settle(*Snaps());
        EXPECT_EQ(ToUtf8(snaps->TotalText()), picks.back() == 2 ? "Total:0" : "Total:3") << picks.size();
    }
}

}  // namespace
