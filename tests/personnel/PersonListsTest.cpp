// The staff and visitor pages with their controllers, over the platform's databases, the attendance
// mirror and simulated terminals on the test's loopback block: the simple searches with their checks,
// five cards a page with "Total", ticks kept by customize id across pages, Add and edit through the
// person editor and the save, the delete (table, pass records, attendance users, online terminals in
// batches, offline terminals logged), the advanced-search seam, retired visitors, and the screenshots.
// Fixture: 12 staff and 4 visitors.
#include "tests/personnel/PersonListsFixture.h"

namespace {
const char* const kSearchFirst = "Please search first";
}  // namespace

// First of the page tests: no search has run on the pages yet.
TEST_F(PersonLists, BeforeAnySearchDeleteExportAndDistributionAskForOne)
{
    // The tips' clock stands still: "no data" is seen however long the search takes on a busy machine.
    ScopedManualTimers tipClock;
    Open(0);
    // The started flag lives in the singleton pages, so this test has meaning only ahead of the
    // other page tests in one process; otherwise it is skipped.
    if (StaffPage()->SearchStarted() || VisitorPage()->SearchStarted()) GTEST_SKIP() << "a search ran before";
    // Before a search the text is empty, which differs from the "Total:0" of a search without
    // matches.
    EXPECT_TRUE(Total(StaffPage()).empty());
    for (int id : {CPersonInfoMngDlg::IDC_DELETE, CPersonInfoMngDlg::IDC_EXPORT, CPersonInfoMngDlg::IDC_DISTRIBUTE})
        StaffPage()->OnCommand(id, plat::BN_CLICKED);
    VisitorPage()->OnCommand(CVisitorInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_IMPORT, plat::BN_CLICKED);  // no rule: nothing yet
    // Three commands on the staff page and one export on the visitor page make four boxes; the
    // import adds none.
    EXPECT_EQ(boxes, std::vector<std::string>(4, kSearchFirst));
    // The refusal comes before the delete confirmation is opened.
    EXPECT_TRUE(warnings.empty());

    // A search that finds no one: nothing to delete, and "Total" says 0.
    boxes.clear();
    Search(StaffPage(), personnel::SEARCH_NAME, "Nobody");
    EXPECT_EQ(Total(StaffPage()), "Total:0");
    EXPECT_TRUE(StaffPage()->IsTipShown(TIP_NO_DATA));
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    // This refusal also comes ahead of the confirmation, and it differs from the one for a page
    // that was never searched.
    EXPECT_EQ(boxes, std::vector<std::string>{"Nothing to delete"});
    EXPECT_EQ(LivePersons(), 16);
}

// Each row runs one search through the page and checks either the refusal or the total with the
// first page of names. The wildcard rows matter because % and _ have a meaning in SQL LIKE and
// must be matched as plain characters.
TEST_F(PersonLists, SimpleSearchesCheckTheirTextAndMatchLiterally)
{
    Open(0);
    // Text with Chinese characters has the tighter limit. 25 letters are searched, while two
    // Chinese characters and 17 letters, 2 * 2 + 17 = 21 bytes, are refused. The department has
    // the same two limits: 63 letters pass, yet 22 Chinese characters don't, though they take
    // fewer bytes than that.
    const std::string nameTooLong = "Name longer than 31 letters or 10 Chinese characters";
    // With a box given, total and first are not looked at, as the page still shows the search
    // before it.
    struct Case {
        const char* what;
        bool visitors;
        int item;
        QString text;
        std::string box;  // the refusal; empty: the search runs
        int total = 0;
        std::vector<std::string> first = {};
    } cases[] = {
        {"all staff", false, 0, "", "", 12, Names(kStaff, kStaff + 5)},
        {"a name with a quote", false, 1, "O'Brien", "", 1, {"O'Brien"}},
        {"a percent sign is no wildcard", false, 1, "%", "", 1, {"100% Li"}},
        {"an underscore is no wildcard", false, 1, "_", "", 0},
        {"part of a name", false, 1, "Li", "", 3, {"100% Li", "Liu Yang", "Sun Li"}},
        {"a Chinese name", false, 1, QString::fromUtf8("张"), "", 1, {"张三"}},
        {"25 letters", false, 1, QString(25, 'a'), "", 0},
        {"21 bytes with a Chinese character", false, 1, QString::fromUtf8("张三") + QString(17, 'a'), nameTooLong},
        {"no text", false, 1, "", "Please enter what to search for"},
        {"11 digits", false, 2, "13800000001", "", 1, {"O'Brien"}},
        {"12 digits", false, 2, "138000000011", "Telephone number longer than 11 digits"},
        {"a Chinese telephone", false, 2, QString::fromUtf8("一三八"), "A telephone number has no Chinese characters"},
        {"part of an ID number", false, 3, "110101199001010", "", 2, {"O'Brien", "100% Li"}},
        {"an ID number with a Chinese character", false, 3, QString::fromUtf8("4401号"),
         "An ID number has no Chinese characters"},
        {"19 characters of ID", false, 3, QString(19, '1'), "ID number longer than 18 characters"},
        {"a department", false, 4, "R&D", "", 2, {"O'Brien", "100% Li"}},
        {"a Chinese department", false, 4, QString::fromUtf8("研发"), "", 1, {"张三"}},
        {"63 bytes of department", false, 4, QString(63, 'D'), "", 0},
        {"64 bytes of department", false, 4, QString(64, 'D'),
         "Department longer than 63 letters or 21 Chinese characters"},
        {"22 Chinese characters of department", false, 4, QString::fromUtf8("研").repeated(22),
         "Department longer than 63 letters or 21 Chinese characters"},
        {"the advanced item with a text lists all staff", false, 5, "x", "", 12, Names(kStaff, kStaff + 5)},
        {"all visitors", true, 0, "", "", 4, Names(kVisitors, kVisitors + 4)},
        {"the person visited", true, 4, "Zhang", "", 2, {"Visitor Hu", "Visitor Gao"}},
        {"the person visited with a quote", true, 4, "O'Neil", "", 1, {"Visitor Ye"}},
        {"a visitor's name", true, 1, "Lin", "", 1, {"Visitor Lin"}},
        {"32 letters of the person visited", true, 4, QString(32, 'z'),
         "Name of the person visited longer than 31 letters or 10 Chinese characters"},
        {"11 Chinese characters of the person visited", true, 4, QString::fromUtf8("张").repeated(11),
         "Name of the person visited longer than 31 letters or 10 Chinese characters"},
        {"the advanced item with a text lists all visitors, never staff", true, 5, "x", "", 4,
         Names(kVisitors, kVisitors + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes pile up over the rows, so each row starts from none.
        boxes.clear();
        if (c.visitors) Search(VisitorPage(), c.item, c.text);
        else Search(StaffPage(), c.item, c.text);
        if (!c.box.empty()) {
            // Exactly one box: a refused text is reported once and the check stops there.
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        if (c.visitors) {
            EXPECT_EQ(Total(VisitorPage()), "Total:" + std::to_string(c.total));
            EXPECT_EQ(Cards(VisitorPage()), c.first);
        } else {
            EXPECT_EQ(Total(StaffPage()), "Total:" + std::to_string(c.total));
            EXPECT_EQ(Cards(StaffPage()), c.first);
        }
    }
    // A refused text leaves the held search alone: the next page is still of the last search.
    Search(VisitorPage(), personnel::SEARCH_GROUP_OR_HOST, QString(32, 'z'));
    // The last visitor row listed everyone, so that type must still be held after the refusal.
    EXPECT_EQ(Visitors()->CurrentSearch().dwSearchType, ST_VISITOR_ALL);
    // Every search wrote its log line.
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT COUNT(*) FROM LogItemTable WHERE dwLogType = 55"), "5");
}

// Walks the ticks over page turns and a new search. A tick belongs to a person, so it has to
// survive leaving the page and be drawn again on return, and it has to go when a new search
// replaces the list.
TEST_F(PersonLists, FiveCardsAPageAndTicksKeptByCustomizeId)
{
    Open(0);
    CPersonInfoMngDlg* page = StaffPage();
    Search(page, personnel::SEARCH_ALL, "");
    EXPECT_EQ(Total(page), "Total:12");
    // 12 persons at five a page make 5 + 5 + 2.
    EXPECT_EQ(page->m_pager.pageCount, 3);
    EXPECT_EQ(page->m_pager.shown, 3);
    ASSERT_EQ(Cards(page), Names(kStaff, kStaff + 5));
    // The second card shows its person: gender, ID number, telephone, department and photo.
    EXPECT_EQ(page->m_rows[1]->CellText(1045), "Female");
    EXPECT_EQ(page->m_rows[1]->CellText(1046), "110101199001010022");
    EXPECT_EQ(page->m_rows[1]->CellText(1047), "13800000002");
    EXPECT_EQ(page->m_rows[1]->CellText(1048), "R&D");
    EXPECT_TRUE(page->m_rows[1]->MainPicture()->isVisible());

    // A tick on page 1 that the turns below must keep.
    Tick(page, 2);  // O'Brien's neighbour, 100% Li (id 2)
    ASSERT_TRUE(page->TurnPage(3));
    // Turning a page loads its cards on a worker, so nothing is read before the results are
    // applied.
    Settle(*Staff());
    EXPECT_EQ(Cards(page), Names(kStaff + 10, kStaff + 12));
    EXPECT_EQ(page->m_checkBoxes[3]->isVisible(), false);  // no third card
    Tick(page, 0);  // select-all takes the two cards there are
    // Ids 2, 11 and 12: the one from page 1 and the two here.
    EXPECT_EQ(Staff()->GetSelectedCount(), 3);
    ASSERT_TRUE(page->TurnPage(1));
    Settle(*Staff());
    // The box is redrawn from the kept ids; select-all stays empty, since only one of the five
    // cards is ticked.
    EXPECT_EQ(page->m_checkStates[2], 1);
    EXPECT_EQ(page->m_checkStates[1], 0);
    // Select-all with one card ticked already counts each card once.
    Tick(page, 0);
    // Ids 1, 3, 4 and 5 join 2, 11 and 12: 3 + 4 = 7. Counting id 2 twice would give 8.
    EXPECT_EQ(Staff()->GetSelectedCount(), 7);
    // Back on a page whose five cards are all ticked, select-all shows ticked too.
    ASSERT_TRUE(page->TurnPage(2));
    Settle(*Staff());
    ASSERT_TRUE(page->TurnPage(1));
    Settle(*Staff());
    EXPECT_EQ(page->m_checkStates[0], 1);
    // The argument is a customize id: 5 is the last card of page 1, and 6, the first of page 2,
    // was passed by without a tick.
    EXPECT_EQ(Staff()->IsPersonSelected(5), 1);
    EXPECT_EQ(Staff()->IsPersonSelected(6), 0);
    // DELETE asks about the ticked persons; cancelled, nothing happens.
    confirm = plat::IDCANCEL;
    page->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    // The question names the persons ticked on all pages, not those on the page in view.
    EXPECT_EQ(warnings, std::vector<int>{7});
    EXPECT_EQ(LivePersons(), 16);

    // Two searches started at once: only the second one's cards show, and the ticks are gone.
    page->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_NAME);
    // No Settle stands between the two searches, so the first may still be running when the second
    // starts. Its three matches for "Li" must not replace or mix with the twelve of the second.
    page->SearchCombo()->SetCurSel(personnel::SEARCH_NAME);
    page->SearchEdit()->setText("Li");
    page->OnCommand(CPersonInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    page->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
    page->SearchCombo()->SetCurSel(personnel::SEARCH_ALL);
    page->OnCommand(CPersonInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Staff());
    EXPECT_EQ(Total(page), "Total:12");
    EXPECT_EQ(Cards(page), Names(kStaff, kStaff + 5));
    // The seven ticks belonged to the former list. Had they been kept, the next delete would take
    // persons no longer chosen.
    EXPECT_EQ(Staff()->GetSelectedCount(), 0);
    EXPECT_EQ(page->m_checkStates[2], 0);
}

// Follows one delete through each place that knows a person: the person table, the pass records,
// the attendance users and the terminals, one online and one offline. Then it deletes by search
// result, without ticks.
TEST_F(PersonLists, DeleteReachesTheTableAttendanceAndOnlineTerminalsAndLogsTheOfflineOnes)
{
    Open(2);
    // A pass record of Zhao Lei (7), who is about to be deleted.
    _stRecordItem pass{};
    pass.stPersonItem.dwCustomizeID = 7;
    pass.stPersonItem.bUserValidList = 0;
    // The record is filed under terminal 1001.
    ASSERT_EQ(Db()->InsertRecordItem("", "", pass, 1001, 0), 1);
    // Like persons, deleted pass records stay in the table with dwbDelete set, so the count looks
    // at the flag.
    auto liveRecords = [&] {
        return Value(CDataBaseOperation::TB_RECORDITEM,
                     "SELECT COUNT(*) FROM RecordItemTable WHERE dwCustomizeID = 7 AND dwbDelete = 0");
    };
    ASSERT_EQ(liveRecords(), "1");
    // Both terminals hold the staff beforehand; otherwise the absence checked later would prove
    // nothing.
    ASSERT_TRUE(Holds(Held(1), 7) && Holds(Held(2), 12));
    // The second terminal goes away; it keeps what it holds.
    std::vector<_stDeviceInfo> known;
    // Read while the terminal is still online; the log line expected below begins with this name.
    control->GetDeviceList(known);
    std::string secondName;
    for (const _stDeviceInfo& d : known)
        if (d.dwDeviceID == 1002) secondName = FieldText(d.szDeviceName, sizeof d.szDeviceName);
    ASSERT_FALSE(secondName.empty());
    ASSERT_EQ(Cmd("offline 2"), "offline");
    // The link notices the loss some time later. A delete sent before that would treat terminal 2
    // as online and log something else.
    ASSERT_TRUE(WaitUntil([&] { return Online().size() == 1; }));

    // Zhao Lei ticked on page 2, Ma Jun on page 3.
    CPersonInfoMngDlg* page = StaffPage();
    Search(page, personnel::SEARCH_ALL, "");
    ASSERT_TRUE(page->TurnPage(2));
    Settle(*Staff());
    // Second card of page 2: 5 + 2 = id 7.
    Tick(page, 2);
    ASSERT_TRUE(page->TurnPage(3));
    Settle(*Staff());
    // Second card of page 3: 10 + 2 = id 12.
    Tick(page, 2);
    page->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    Settle(*Staff());
    EXPECT_EQ(warnings, std::vector<int>{2});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    // The same search again: ten left, from page 1, nothing ticked.
    EXPECT_EQ(Total(page), "Total:10");
    EXPECT_EQ(page->m_pager.currentPage, 1);
    EXPECT_EQ(Staff()->GetSelectedCount(), 0);
    EXPECT_TRUE(Deleted(7) && Deleted(12));
    // Id 6 is the neighbour that must stay untouched, here and in the attendance and terminal
    // checks below.
    EXPECT_FALSE(Deleted(6));
    EXPECT_EQ(liveRecords(), "0");
    _stAttUser user;
    EXPECT_FALSE(AttendanceUser(7, user));
    // An offline terminal doesn't hold back the attendance user: 12 is gone although terminal 2
    // still has him. A terminal that is online and fails does hold it back, as the next test
    // shows.
    EXPECT_FALSE(AttendanceUser(12, user));
    EXPECT_TRUE(AttendanceUser(6, user));
    const std::string first = Held(1);
    EXPECT_FALSE(Holds(first, 7) || Holds(first, 12));
    EXPECT_TRUE(Holds(first, 6));
    EXPECT_TRUE(Holds(Held(2), 12));
    // The order of writing is the table first, then the online terminal, then the offline one,
    // which is logged as an error.
    EXPECT_EQ(DeleteLog(), (std::vector<std::string>{"0|0|List deleted successfully", "1001|0|List deleted successfully",
                                                     "1002|1|" + secondName + ":Offline, keeps the deleted persons"}));

    // Nothing ticked: every person the search finds goes, also those on later pages.
    Search(page, personnel::SEARCH_GROUP_OR_HOST, "Sales");
    // Sales had six persons, ids 4 to 9; Zhao Lei is already deleted.
    ASSERT_EQ(Total(page), "Total:5");
    page->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    Settle(*Staff());
    // The first delete's question is still in the list, so 5 follows 2.
    EXPECT_EQ(warnings, (std::vector<int>{2, 5}));
    EXPECT_EQ(Total(page), "Total:0");
    for (unsigned id : {4u, 5u, 6u, 8u, 9u}) {
        EXPECT_TRUE(Deleted(id)) << id;
        EXPECT_FALSE(Holds(Held(1), id)) << id;
    }
    // Two ticked and five found by department are gone from the 16.
    EXPECT_EQ(LivePersons(), 16 - 7);
}

// Two faults, an error reply and no reply, take the same course: the first try deletes in the
// table and on terminal 1, and the second, once terminal 2 answers, completes the rest. The two
// rounds share one database, so the second starts with one person fewer.
TEST_F(PersonLists, ATerminalThatFailsKeepsTheSelectionForAnotherTry)
{
    Open(2);
    CPersonInfoMngDlg* page = StaffPage();
    struct Case {
        const char* fault;
        unsigned id;  // ticked on page 1
        const char* logged;
    } cases[] = {{"fail 2 batchdel 2", 1, "Error"}, {"silent 2 batchdel", 2, "Time Out"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        boxes.clear();
        // rfind from position 0 is a prefix test: the simulator has to acknowledge the fault, or
        // the delete would simply succeed.
        ASSERT_EQ(Cmd(c.fault).rfind(c.fault[0] == 'f' ? "fail" : "silent", 0), 0u);
        _stAttPunch punch{0, std::to_string(c.id), "2024-03-01 09:00:00"};
        // Punches go together with the attendance user, so one is stored to show whether they were
        // kept or removed.
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(punch), 0);
        Search(page, personnel::SEARCH_ALL, "");
        // 12 in the first round, 11 in the second.
        const int found = page->Total();
        // The first card is the person meant in both rounds: after id 1 is deleted, id 2 moves up
        // to the top.
        Tick(page, 1);
        // Remembering the length lets NewLines leave out the lines of earlier deletes.
        size_t logged = DeleteLog().size();
        page->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
        Settle(*Staff());
        EXPECT_EQ(boxes, std::vector<std::string>{"A terminal did not delete the persons; see the system log"});
        EXPECT_EQ(NewLines(logged), (std::vector<std::string>{"0|0|List deleted successfully",
                                                               "1001|0|List deleted successfully",
                                                               std::string("1002|1|Device list deletion failed:") +
                                                                   c.logged}));
        // The table follows the delete; the refusing terminal still holds the person, who still passes
        // there: her attendance user stays, with her punches.
        EXPECT_TRUE(Deleted(c.id));
        _stAttUser user;
        EXPECT_TRUE(AttendanceUser(c.id, user));
        EXPECT_EQ(Punches(c.id), 1);
        EXPECT_FALSE(Holds(Held(1), c.id));
        EXPECT_TRUE(Holds(Held(2), c.id));
        // The kept tick is what limits the second try. With nothing ticked, the delete takes
        // everyone the search finds.
        EXPECT_EQ(Staff()->GetSelectedCount(), 1);
        // The page shows at once who is left; the tick stays, for the delete to be sent again.
        EXPECT_EQ(page->Total(), found - 1);
        const std::vector<std::string> cards = Cards(page);
        EXPECT_EQ(std::count(cards.begin(), cards.end(), kStaff[c.id - 1].name), 0);
        // The page fills up from the next one: 11 and later 10 persons are left, enough for five
        // cards.
        EXPECT_EQ(cards.size(), 5u);

        // Sent again once the terminal answers.
        ASSERT_EQ(Cmd("clear 2"), "cleared");
        // Measured anew, so the lines of the failed try are not counted with those of the second.
        logged = DeleteLog().size();
        // No search and no new tick come before this: the person is no longer on the page and is
        // reached by the kept selection alone.
        page->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
        Settle(*Staff());
        EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
        EXPECT_FALSE(Holds(Held(2), c.id));
        EXPECT_FALSE(AttendanceUser(c.id, user)) << "every terminal took it: her user goes";
        // The punch survived the failed try and goes now with the user.
        EXPECT_EQ(Punches(c.id), 0);
        EXPECT_EQ(Staff()->GetSelectedCount(), 0);
        // The delete goes to both terminals again; terminal 1, which no longer holds the person,
        // reports success as well.
        EXPECT_EQ(NewLines(logged), (std::vector<std::string>{"0|0|List deleted successfully",
                                                               "1001|0|List deleted successfully",
                                                               "1002|0|List deleted successfully"}));
    }
}

TEST_F(PersonLists, WithNoTerminalAtAllTheDeleteSucceedsAndATableThatRefusesSaysSo)
{
    Open(0);
    // Nobody is ticked, so the delete takes the one person found.
    Search(StaffPage(), personnel::SEARCH_NAME, "O'Brien");
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" +
                           CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)),
                  0);
        // A person is deleted by an UPDATE of the flag, which this trigger aborts. The block
        // closes the second connection before the page starts its delete.
        ASSERT_TRUE(raw.PrepareOnce("CREATE TRIGGER refuse BEFORE UPDATE ON PersonItemTable "
                                    "BEGIN SELECT RAISE(ABORT, 'read-only'); END").Run());
    }
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    Settle(*Staff());
    EXPECT_EQ(boxes, std::vector<std::string>{"The persons could not be deleted"});
    EXPECT_FALSE(Deleted(1));
    _stAttUser user;
    // The table comes first: when it refuses, the attendance user stays and the log gets just the
    // one failure line.
    EXPECT_TRUE(AttendanceUser(1, user));
    EXPECT_EQ(DeleteLog(), std::vector<std::string>{"0|1|Database list deletion failed"});
    // The trigger has to go before the second try, which would otherwise be refused in the same
    // way.
    ASSERT_TRUE(Value(CDataBaseOperation::TB_PERSONITEM, "DROP TRIGGER refuse").empty());

    // The refused delete had asked for confirmation too.
    warnings.clear();
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_DELETE, plat::BN_CLICKED);
    Settle(*Staff());
    EXPECT_EQ(warnings, std::vector<int>{1});
    EXPECT_TRUE(StaffPage()->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(Total(StaffPage()), "Total:0");
    EXPECT_TRUE(Deleted(1));
    EXPECT_FALSE(AttendanceUser(1, user));
    // The failure line is still in the log, so only the last line is compared.
    EXPECT_EQ(DeleteLog().back(), "0|0|List deleted successfully");
}

// Needs no fixture, as BatchDeleteTexts only turns a list of ids into pairs of text and count.
TEST(PersonDeleteBatches, IdTextsEndEachIdWithACommaAndHoldAThousandIdsAtMost)
{
    using Batches = std::vector<std::pair<std::string, int>>;
    // The last id has its comma too, so the texts of several batches can be joined without a
    // separator.
    EXPECT_EQ(personnel::BatchDeleteTexts({7, 12}), (Batches{{"7,12,", 2}}));
    // No ids give no batch, not one with an empty text.
    EXPECT_TRUE(personnel::BatchDeleteTexts({}).empty());
    // 60 000 ten-digit ids: far more text than one fixed buffer of 524 288 bytes would take.
    std::vector<uint32_t> ids;
    std::string whole;
    for (uint32_t i = 0; i < 60000; ++i) {
        ids.push_back(4000000000u + i);
        whole += std::to_string(4000000000u + i) + ",";
    }
    // Ten digits and a comma make 11 bytes an id: 60000 * 11 = 660000.
    ASSERT_GT(whole.size(), 524288u);
    const Batches batches = personnel::BatchDeleteTexts(ids);
    ASSERT_EQ(batches.size(), 60u);
    std::string joined;
    for (const auto& [text, count] : batches) {
        EXPECT_EQ(count, 1000);
        joined += text;
    }
    // Equal to the text built in one piece: no id is lost, repeated, cut in two or moved at a
    // batch border.
    EXPECT_EQ(joined, whole);
    // One id 2500 times: duplicates are kept and counted, which gives 1000, 1000 and 500.
    const Batches uneven = personnel::BatchDeleteTexts(std::vector<uint32_t>(2500, 9));
    ASSERT_EQ(uneven.size(), 3u);
    EXPECT_EQ(uneven[2].second, 500);
}

// Each save runs in the background after the editor closes: the please-wait tip comes up first and
// gives way to success. The test checks the stored row and that the list in view is not searched
// again after an addition.
TEST_F(PersonLists, AddAndEditGoThroughTheEditorAndTheSaveWithoutAReload)
{
    Open(0);
    CPersonInfoMngDlg* page = StaffPage();
    // Cards have to be in view for the double-click further down.
    Search(page, personnel::SEARCH_ALL, "");
    // A person a terminal reported meanwhile is saved silently; the page's own saves still report.
    _stPersonItem reported = Person({"Reported", 0, "", "", "ID-R"}, 0);
    const std::string face = Face("Reported");
    // The size has to match the picture handed over beside the record.
    reported.dwPicSize = int32_t(face.size());
    ASSERT_EQ(Staff()->SaveReportedPerson(reported, {}, face), 1);

    onEditor = [](CPersonInfoWndDlg& e) {
        const std::string picture = Face("New");
        e.TakePicture(picture.data(), int(picture.size()));
        e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("New Person");
    };
    // Returns once Answer has filled and confirmed the editor; the save is then still under way.
    page->OnCommand(CPersonInfoMngDlg::IDC_ADD, plat::BN_CLICKED);
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    ASSERT_TRUE(PumpUntil([&] { return page->IsTipShown(TIP_SUCCESS); }));
    EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));
    // The 16 persons of the fixture and the reported one took the numbers to 17, so this is 18;
    // kind 0 makes it staff.
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT dwCustomizeID || '|' || bUserValidList FROM PersonItemTable WHERE szName = 'New Person'"),
              "18|0");
    // Fourteen staff are stored by now, but the page still shows the search made before.
    EXPECT_EQ(Total(page), "Total:12");  // not searched again
    EXPECT_EQ(Cards(page), Names(kStaff, kStaff + 5));

    // A double-click on the first card edits O'Brien.
    std::string shownName;
    // Reading the name first proves that the editor opened with the person of the card and not
    // empty.
    onEditor = [&](CPersonInfoWndDlg& e) {
        shownName = ToUtf8(e.Text(CPersonInfoWndDlg::IDC_NAME));
        e.Edit(CPersonInfoWndDlg::IDC_TELEPHONE)->setText("13811112222");
    };
    page->OnMessage(WM_LBUTTONDBLCLK, 0, 0);
    // The success tip of the addition may still be up, so its presence alone would end the wait
    // too early; please-wait has to be gone as well.
    ASSERT_TRUE(PumpUntil([&] { return !page->IsTipShown(TIP_PLEASE_WAIT) && page->IsTipShown(TIP_SUCCESS); }));
    EXPECT_EQ(shownName, "O'Brien");
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT szTelNum1 FROM PersonItemTable WHERE dwCustomizeID = 1"),
              "13811112222");
    EXPECT_EQ(editorModes, (std::vector<int>{CPersonInfoWndDlg::MODE_ADD_STAFF, CPersonInfoWndDlg::MODE_EDIT_STAFF}));

    // The visitor page adds visitors.
    onEditor = [](CPersonInfoWndDlg& e) {
        const std::string picture = Face("Guest");
        e.TakePicture(picture.data(), int(picture.size()));
        e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Guest");
    };
    VisitorPage()->OnCommand(CVisitorInfoMngDlg::IDC_ADD, plat::BN_CLICKED);
    ASSERT_TRUE(PumpUntil([&] { return VisitorPage()->IsTipShown(TIP_SUCCESS); }));
    EXPECT_EQ(editorModes.back(), CPersonInfoWndDlg::MODE_ADD_VISITOR);
    // Visitors have a kind above 0; which of the kinds the editor chose is left open.
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT bUserValidList > 0 FROM PersonItemTable WHERE szName = 'Guest'"),
              "1");
}

// Runs the same edit on both pages and then compares the card, the row kept by the controller and
// the total, to show that all follow the save without a new search.
TEST_F(PersonLists, AnEditedCardShowsWhatWasSavedAtOnce)
{
    Open(0);
    const std::string edited = Face("Edited");
    // The cells differ between the pages: the ID number is in 1046 for staff and 1045 for
    // visitors, while 1048 holds the department or the person visited.
    struct Case {
        ui::ListPageFrame* page;
        personnel::PersonListControl* control;
        std::vector<std::pair<int, const char*>> typed;  // editor field, text
        const char* department;                          // picked in the editor (staff)
        std::vector<std::pair<int, const char*>> shown;  // card cell, text
    } cases[] = {
        {StaffPage(), Staff(), {{CPersonInfoWndDlg::IDC_NAME, "O'Brien Jr"}, {CPersonInfoWndDlg::IDC_ID_NUMBER, "110101199001010099"}},
         "Sales", {{1044, "O'Brien Jr"}, {1046, "110101199001010099"}, {1048, "Sales"}}},
        {VisitorPage(), Visitors(), {{CPersonInfoWndDlg::IDC_NAME, "Visitor Hu Jr"}, {CPersonInfoWndDlg::IDC_ID_NUMBER, "510104199201010199"},
         {CPersonInfoWndDlg::IDC_HOST, "Li Na"}}, nullptr, {{1044, "Visitor Hu Jr"}, {1045, "510104199201010199"}, {1048, "Li Na"}}},
    };
    for (const Case& c : cases) {
        c.page->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
        // Search needs the concrete page type for its IDC_SEARCH, and here the page is a base
        // pointer, so the steps are written out. The casts give both branches of the choice one
        // type.
        c.page->OnCommand(c.page == StaffPage() ? int(CPersonInfoMngDlg::IDC_SEARCH) : int(CVisitorInfoMngDlg::IDC_SEARCH), plat::BN_CLICKED);
        Settle(*c.control);
        const std::string total = Total(c.page);
        onEditor = [&](CPersonInfoWndDlg& e) {
            for (auto [id, text] : c.typed) e.Edit(id)->setText(text);
            CComboboxEx* departments = e.Combo(CPersonInfoWndDlg::IDC_DEPARTMENT);
            // Steps through the entries until the face shows the wanted department. A null
            // department, as for the visitor, ends the loop before its first step.
            for (int i = 0; c.department && i < departments->GetCount() && departments->FaceText() != c.department; ++i)
                departments->SetCurSel(i);
            e.TakePicture(edited.data(), int(edited.size()));
        };
        // A success tip that is still up would end the wait below before this save has finished.
        c.page->HideTip(TIP_SUCCESS);
        c.page->OnMessage(WM_LBUTTONDBLCLK, 0, 0);  // the first card
        ASSERT_TRUE(PumpUntil([&] { return !c.page->IsTipShown(TIP_PLEASE_WAIT) && c.page->IsTipShown(TIP_SUCCESS); }));
        Settle(*c.control);
        for (auto [cell, text] : c.shown) EXPECT_EQ(c.page->m_rows[0]->CellText(cell).toStdString(), text) << cell;
        personnel::PersonCard card;
        ASSERT_TRUE(c.control->RowAt(0, card));
        // Compares the picture byte for byte with the one given to the editor.
        EXPECT_TRUE(card.picture == edited) << "the card's photo, and what the next edit opens with";
        EXPECT_EQ(Total(c.page), total);
    }
}

TEST_F(PersonLists, TheAdvancedItemSearchesWithTheInstalledDialog)
{
    Open(0);
    std::vector<int> modes;
    bool answer = true;
    // Stands in for the dialog. It captures locals of this test by reference, which is why
    // TearDown takes it out again.
    personnel::InstallAdvancedSearch(
        [&](QWidget*, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx) {
            modes.push_back(mode);
            // As the dialog fills it: today, every age and gender, and one text.
            const store::LocalTime now = store::Now();
            // From midnight to 23:59:59 of today, a range that takes in the persons Open has just
            // saved.
            cond.stBeginTime = DT(now.year, now.month, now.day);
            cond.stEndTime = DT(now.year, now.month, now.day, 23, 59, 59);
            cond.dwMaxAge = 200;
            cond.dwGender = 2;
            // Mode 1 comes from the staff page and mode 2 from the visitor page. Each fills a
            // different condition structure, so a mix-up of the two would change the cards found
            // below.
            if (mode == 1) CopyToField(cond.szName, sizeof cond.szName, "Li");
            else CopyToField(condEx.szOwnerName, sizeof condEx.szOwnerName, "Zhang");
            return answer;
        });
    Tick(StaffPage(), 0);  // (nothing shown yet: no effect)
    // Picking the item opens the dialog and starts the search by itself; the Search button isn't
    // pressed.
    StaffPage()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ADVANCED);
    Settle(*Staff());
    EXPECT_EQ(Staff()->CurrentSearch().dwSearchType, ST_PERSON_ADVANCED);
    EXPECT_EQ(Total(StaffPage()), "Total:3");
    EXPECT_EQ(Cards(StaffPage()), (std::vector<std::string>{"100% Li", "Liu Yang", "Sun Li"}));
    VisitorPage()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ADVANCED);
    Settle(*Visitors());
    // Both visit Zhang Wei; the other two visitors have other hosts.
    EXPECT_EQ(Cards(VisitorPage()), (std::vector<std::string>{"Visitor Hu", "Visitor Gao"}));
    EXPECT_EQ(modes, (std::vector<int>{1, 2}));
    // Cancelled: the held search stays.
    answer = false;
    // The dialog fills the conditions even when it then returns false, so the held search may only
    // be replaced after a true answer.
    StaffPage()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ADVANCED);
    Settle(*Staff());
    EXPECT_EQ(Total(StaffPage()), "Total:3");
}

TEST_F(PersonLists, RetiredVisitorsAreGoneAtTheNextSearch)
{
    Open(0);
    Search(VisitorPage(), personnel::SEARCH_ALL, "");
    ASSERT_EQ(Total(VisitorPage()), "Total:4");
    // The window of Visitor Ye ended; Visitor Lin used the last pass.
    ASSERT_EQ(Db()->DeleteExpiredVisitors(), 1);
    // Only the id is set, so the number of passes handed over is 0, in place of the 5 that Open
    // stored.
    _stPersonItem lastPass{};
    lastPass.dwCustomizeID = 15;
    ASSERT_EQ(Db()->UpdatePersonEffectNumber(lastPass), 1);
    EXPECT_EQ(Cards(VisitorPage()).size(), 4u);  // shown until the next search
    Search(VisitorPage(), personnel::SEARCH_ALL, "");
    // One gone by date and one by passes: 4 - 1 - 1.
    EXPECT_EQ(Total(VisitorPage()), "Total:2");
    EXPECT_EQ(Cards(VisitorPage()), (std::vector<std::string>{"Visitor Hu", "Visitor Gao"}));
}

TEST_F(PersonLists, Screenshots)
{
    Open(0);
    Search(StaffPage(), personnel::SEARCH_ALL, "");
    // One ticked card, so the picture shows both states of the box.
    Tick(StaffPage(), 2);
    EXPECT_TRUE(SaveShot(StaffPage(), "personnel-persons"));
    Search(VisitorPage(), personnel::SEARCH_ALL, "");
    EXPECT_TRUE(SaveShot(VisitorPage(), "personnel-visitors"));
}
