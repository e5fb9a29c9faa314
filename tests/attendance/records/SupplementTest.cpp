// The replenishment page, its editor and batch dialog over a real attendance database and the real
// replenishment manager; and replenishments stored while punches arrive from another thread.
#include <QListView>

#include <thread>

#include "RecordsFixture.h"
#include "attendance/AttSupplementDialogs.h"
#include "attendance/AttSupplementNew.h"
#include "common/ReadmeQuote.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_DELETE = 1015, IDC_BATCH_ADD = 1016, IDC_REASON = 9061;

// Insert stores rows straight into the database, so the page shows them only after a search.
// Punches and Exacts count the two tables separately, which lets a test see a punch left without
// its replenishment, or the reverse.
class Supplement : public RecordPageTest<CAttSupplementNew> {
protected:
    // One InsertCheckExact call stores both the punch and its replenishment. The log time and type
    // 1 are the same for every row, so rows differ only by person, punch time and reason.
    void Insert(const char* userId, const char* time, const char* reason = "Card left at home")
    {
        _stAttCheckExact e{0, "2024-05-20 17:45:12", ToAnsi(reason), 1};
        _stAttPunch p{0, userId, time};
        ASSERT_EQ(Db()->InsertCheckExact(e, p), 0);
    }
    int Punches(const char* userId) { return Count(std::string("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '") + userId + "'"); }
    int Exacts() { return Count("SELECT COUNT(*) FROM tb_CHECKEXACT"); }
};

TEST_F(Supplement, SearchListsTheReplenishmentsByNumberThenTime)
{
    // Stored out of order on purpose: a list in insertion order would begin with 9 and fail the
    // check below.
    Insert("9", "2024-05-07 08:58:00");
    Insert("12", "2024-05-06 18:02:00", "Phone's battery was flat");
    Insert("10", "2024-05-03 08:55:00");
    Insert("12", "2024-04-30 08:55:00");  // before the range
    Insert("10", "2024-05-02 18:01:00");
    Press(*page, IDC_SEARCH);
    // As text "10" < "12" < "9", so 9 comes last. The two rows of 10 then go by time, 05-02 before
    // 05-03, and the April row of 12 is left out.
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:10", "2:10", "3:12", "4:9"})) << "by USERID text, then time";
    // Row index 2 carries number 3, as the numbers start at 1. The last cell is the type's name as
    // stored, whereas the editor's combo shows type 1 as "Forgot to sign".
    EXPECT_EQ(RowText(List(), 2),
              "3|12|Wang Fang|Sales|2024-05-06 18:02:00|Phone's battery was flat|2024-05-20 17:45:12|忘记打卡");
    List()->SelectRow(1);
    SaveShot(page.get(), "attendance-replenishment");

    Choose("9");
    Press(*page, IDC_SEARCH);
    EXPECT_EQ(Rows(List()), std::vector<std::string>{"1:9"});
}

TEST_F(Supplement, DeleteRemovesTheSelectedReplenishmentWithItsPunchAndKeepsTheNumbers)
{
    for (const char* t : {"2024-05-02 08:50:00", "2024-05-03 08:50:00", "2024-05-04 08:50:00", "2024-05-05 08:50:00"})
        Insert("2", t);
    // Delete with nothing selected only asks for a choice; the four rows are still there for the
    // steps below.
    Press(*page, IDC_SEARCH);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a record"});

    // Index 1 is number 2, the punch of 05-03. Once it is gone, index 1 is number 3, the punch of
    // 05-04, so selecting the same index twice deletes two different records.
    List()->SelectRow(1);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:2", "3:2", "4:2"})) << "the numbers stay";
    // The selection is dropped after a delete, so pressing Delete again cannot take the row that
    // moved up.
    EXPECT_EQ(page->SelectedRow(), -1);
    List()->SelectRow(1);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE TIME IN ('2024-05-03 08:50:00', '2024-05-04 08:50:00')"), 0);
    EXPECT_EQ(Punches("2"), 2);
    EXPECT_EQ(Exacts(), 2);

    // Cleared since the rows were read: the row's punch number names nothing of this person any more.
    // Its row empties and says so; nothing is deleted.
    ASSERT_EQ(Rows(List()).size(), 2u);
    // Only the replenishments are cleared here. Their two punches stay, so a delete that went by
    // the listed punch number alone would show as a missing punch.
    Exec("DELETE FROM tb_CHECKEXACT");
    List()->SelectRow(0);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was deleted elsewhere"});
    // The row keeps its place in the list and only its cells are emptied; column 2 is the person's
    // name.
    EXPECT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(List()->GetItemText(0, 2), "");
    EXPECT_EQ(Punches("2"), 2);
}

TEST_F(Supplement, AddStoresThePunchAndItsReplenishmentFromTheEditor)
{
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a person first"});

    // The editor takes its date from this global, so it is set before Add. Only the day carries
    // over: 15:00 is ignored and the time box starts at 09:00:00.
    g_AttStartDate = MakeAttTime(2024, 5, 13, 15, 0, 0);
    Choose("12");
    // Modal widgets other than the editor are answered with Cancel. After OnCommand has accepted
    // the dialog, the IDCANCEL returned here no longer decides its result.
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddSuppmentNewDlg*>(w);
        if (!e) return plat::IDCANCEL;
        EXPECT_EQ(e->FieldLabel(1086)->text(), "Dept:   Sales");
        EXPECT_EQ(e->FieldLabel(1124)->text(), "12 Wang Fang");
        EXPECT_EQ(e->Dates()->DateOf(0), (plat::Date{2024, 5, 13}));
        EXPECT_EQ(e->Times()->Box(0)->Text(), "09:00:00");
        EXPECT_EQ(e->Combo(1169)->FaceText(), "Forgot to sign");
        // With the minute part selected, the digits 1 and 7 turn 09:00:00 into 09:17:00, the time
        // looked up in the database below.
        e->Times()->Select(0, ui::TIME_MINUTE);
        for (int d : {1, 7}) e->Times()->Digit(d);
        e->Edit(IDC_REASON)->setText("Left by the side gate");
        SaveShot(e, "attendance-replenishment-editor");
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Added successfully"});
    // The join through acc_log_id proves that the replenishment points at this very punch. LOGTIME
    // is checked only for its shape, each underscore standing for one character.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT c JOIN tb_acc_monitor_log l ON l.id = c.acc_log_id "
                    "WHERE l.USERID = '12' AND l.TIME = '2024-05-13 09:17:00' AND c.YUANYING = 'Left by the side gate' "
                    "AND c.CHECKEXACT_TYPE = 1 AND c.LOGTIME LIKE '20__-__-__ __:__:__'"),
              1);
    EXPECT_EQ(List()->GetItemCount(), 0) << "shown after the next search";
}

TEST_F(Supplement, EditorListsEveryTypeAndRefusesWhenThereIsNone)
{
    // The manager hands out the types it last loaded, so it must load again after each change of
    // the table.
    Exec("INSERT INTO tb_CHECKEXACT_TYPE VALUES(2, '外出补签')");
    CAttSupplementNewMng::GetInstance()->LoadSupplementTypes();
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<att::SupplementDialog*>(w);
        if (!e) return plat::IDCANCEL;
        if (e->Combo(1169)) e->Combo(1169)->SetCurSel(1);
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    // Department 77 is unknown to the cache, so the label keeps its prefix with nothing after it.
    const _stAttUser stranger{"X", "99", "Visitor", "77", 0, ""};
    CAttAddSuppmentNewDlg editor(stranger, 2024, 5, 2);
    ASSERT_EQ(plat::DoModal(&editor), plat::IDOK);
    EXPECT_EQ(editor.FieldLabel(1086)->text(), "Dept:   ") << "a department the cache does not know";
    EXPECT_EQ(editor.Combo(1169)->GetCount(), 2) << "every type, in English too";
    EXPECT_EQ(editor.Combo(1169)->FaceText(), "外出补签");
    // TypeId gives the stored id 2, not the combo index 1.
    EXPECT_EQ(editor.TypeId(), 2);
    EXPECT_EQ(editor.Punch("99").TIME, "2024-05-02 09:00:00");

    // The language is set back to English because the message checked at the end is compared in
    // English.
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_BIG5);
    EXPECT_EQ(ToUtf8(att::SupplementTypeText({1, ToAnsi("忘记打卡")})), "忘記打卡");
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);

    Exec("DELETE FROM tb_CHECKEXACT_TYPE");
    CAttSupplementNewMng::GetInstance()->LoadSupplementTypes();
    CAttAddSuppmentNewDlg none(stranger, 2024, 5, 2);
    // OK is refused without a type, so the dialog is still open when the handler returns, and its
    // IDCANCEL becomes the result.
    EXPECT_EQ(plat::DoModal(&none), plat::IDCANCEL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a replenishment type"});
}

TEST_F(Supplement, ABatchWithAFailedInsertStoresTheOthersAndSaysItFailed)
{
    // The punch of 9 goes in, its replenishment row is refused: neither may stay.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tb_CHECKEXACT WHEN (SELECT USERID FROM tb_acc_monitor_log WHERE id = "
         "NEW.acc_log_id) = '9' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Counts openings of the dialog. The first one also presses OK with nobody checked; that is
    // refused and the dialog stays open, so the same opening goes on to check three persons.
    int runs = 0;
    onModal = [&](QWidget* w) {
        auto* d = dynamic_cast<CAttBatchAddSuppDlg*>(w);
        if (!d) return plat::IDCANCEL;
        QListView* list = d->Picker()->List();
        if (runs++ == 0) {
            EXPECT_EQ(ItemText(list, 1), "9 Chen Jie");
            EXPECT_EQ(ItemText(list, 2), "10 Zhao Min") << "9 before 10";
            d->OnCommand(plat::IDOK, 0);  // nobody checked
        }
        for (int i : {0, 1, 2}) d->Picker()->SetChecked(i, true);
        d->Edit(IDC_REASON)->setText("Reader out of order");
        if (runs == 1) SaveShot(d, "attendance-replenishment-batch");
        d->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_BATCH_ADD, 0);
    // The batch can still be running after the dialog has closed, so messages and rows are read
    // only once it has ended.
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    const std::vector<std::string> said = TakeMessages();
    EXPECT_EQ(said, (std::vector<std::string>{"Please choose a person first", "Adding failed"}));
    for (const std::string& words : said) ExpectReadmeQuotes(words, words);  // the README tells both
    EXPECT_EQ(Punches("2") + Punches("10"), 2);
    // ABORT undoes only the refused statement. The punch was inserted before it, so it disappears
    // only if both inserts are undone together.
    EXPECT_EQ(Punches("9"), 0) << "no punch without its replenishment";

    Exec("DROP TRIGGER refuse");
    page->OnCommand(IDC_BATCH_ADD, 0);
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Added successfully"});
    // Two punches from the first batch plus three from this one. Persons 2 and 10 now have the
    // same time twice, as an equal punch is not refused.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE TIME = '2024-05-01 09:00:00'"), 5);
}

// Replenishments stored while another thread stores punches (as the terminal link does): each
// replenishment names its own punch, and deleting every replenishment deletes no other punch.
TEST_F(Supplement, ReplenishmentsNameTheirOwnPunchesWhilePunchesArrive)
{
    std::atomic<int> punchFailures{0};
    std::thread terminal([&] {
        // One punch a minute from midnight of 05-01, the last at 22:39 on 05-07, so these times
        // surround those of the replenishments.
        for (int i = 0; i < 10000; ++i) {
            _stAttPunch p{0, "12", FormatAttDateTime(MakeAttTime(2024, 5, 1) + i * 60)};
            if (Db()->InsertAccMonitorLog(p) != 0) ++punchFailures;
        }
    });
    int failures = 0;
    for (int i = 0; i < 1000; ++i) {
        _stAttCheckExact e{0, "2024-05-20 17:45:12", "", 1};
        // The 7 added seconds mark these punches, since the terminal's all end in :00. Persons 9
        // and 10 alternate, 500 each.
        _stAttPunch p{0, i % 2 ? "9" : "10", FormatAttDateTime(MakeAttTime(2024, 5, 2) + i * 60 + 7)};
        failures += Db()->InsertCheckExact(e, p) != 0;
    }
    // Joined before any check or count: the thread uses locals of this test, and the totals are
    // final only once it has ended.
    terminal.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(punchFailures, 0);
    // A replenishment that had picked up the id of a terminal punch would join to person 12 and a
    // time ending in :00, and the count would fall below 1000.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT c JOIN tb_acc_monitor_log l ON l.id = c.acc_log_id "
                    "WHERE l.USERID IN ('9', '10') AND l.TIME LIKE '%:07'"),
              1000);

    Press(*page, IDC_SEARCH);
    ASSERT_TRUE(PumpUntil([&] { return page->RowCount() == 1000; }));
    // Each delete removes the row, so index 0 is always the next one. A delete that reports
    // anything ends the test instead of looping on.
    while (page->RowCount() > 0) {
        List()->SelectRow(0);
        page->OnCommand(IDC_DELETE, 0);
        ASSERT_TRUE(TakeMessages().empty());
    }
    EXPECT_EQ(Exacts(), 0);
    EXPECT_EQ(Punches("9") + Punches("10"), 0);
    EXPECT_EQ(Punches("12"), 10000) << "no terminal punch went with them";
}

}  // namespace
