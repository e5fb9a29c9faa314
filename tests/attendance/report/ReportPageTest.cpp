// The attendance report page over a month of a small site in a database of its own: the lists it
// fills from a real report run and the value forms of their cells, the busy look, interrupt, one
// worker at a time, the person choice and the query it builds (and a query that cannot run), tabs
// and layout.
#include <QScrollBar>
#include <QTest>

#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "attendance/report/ReportFixture.h"
#include "attendance/db/AttSql.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

// ---- value forms --------------------------------------------------------------------------------

TEST(ReportCells, ValueForms)
{
    struct Case {
        int seconds;
        const char *hours, *hoursMinutes;
    };
    for (const Case& c : std::vector<Case>{{5400, "1.5", "01:30"},
                                           {0, "0.0", ""},
                                           {-1, "1193046.5", ""},  // read as unsigned 32-bit; no h:m
                                           {59, "0.0", "00:00"},
                                           {360000, "100.0", "100:00"}}) {
        EXPECT_EQ(att::ReportHours(c.seconds), c.hours) << c.seconds;
        EXPECT_EQ(att::ReportHoursMinutes(c.seconds), c.hoursMinutes) << c.seconds;
    }
}

TEST(ReportCells, DailyAndExceptionRows)
{
    _stAttReport7Row r;
    r.USERID = "7";
    r.NAME = ToAnsi("王芳");
    r.YEARDATE = "2024-05-06";
    r.STARTTIME = "09:00";
    r.ENDTIME = "18:00";
    r.YINGCHUQINTIME = 32400;
    r.SHIJI_CHI_DAO_TIME = -1;
    r.CHULI_CHI_DAO_TIME = 600;
    r.SHIJI_CHIDAO_CI = -1;
    r.leave[0] = {"09:00", "12:00", 10800};      // annual leave: columns 17 to 19
    r.leave[10] = {"13:00", "15:00_2", 7200};    // other unpaid: columns 47 to 49
    r.DETAIL = ToAnsi("迟到");
    r.CUSTOMKEY = "7_2024-05-06";

    const QStringList daily = att::DailyCells(r);
    ASSERT_EQ(daily.size(), 59);
    EXPECT_EQ(daily[3], QString::fromUtf8("王芳"));
    EXPECT_EQ(daily[8], "9.0");
    EXPECT_EQ(daily[12], "") << "no punch";
    EXPECT_EQ(daily[14], "-1");
    EXPECT_EQ((QStringList{daily[17], daily[18], daily[19]}), (QStringList{"09:00", "12:00", "3.0"}));
    EXPECT_EQ((QStringList{daily[47], daily[48], daily[49]}), (QStringList{"13:00", "15:00_2", "2.0"}));
    EXPECT_EQ(daily[52], "00:10");
    EXPECT_EQ(daily[57], QString::fromUtf8("迟到"));

    struct Flags {
        int absent, late, early;
        bool listed;
    };
    for (const Flags& f : std::vector<Flags>{{0, 0, 0, false}, {1, 0, 0, true}, {0, 2, 0, true}, {0, 0, -1, true}}) {
        r.CHULI_QUEQIN_CI = f.absent;
        r.CHULI_CHIDAO_CI = f.late;
        r.CHULI_ZAOTUI_CI = f.early;
        EXPECT_EQ(att::IsExceptionRow(r), f.listed) << f.absent << f.late << f.early;
    }
    const QStringList exception = att::ExceptionCells(r);
    ASSERT_EQ(exception.size(), 15);
    EXPECT_EQ(exception[6], "09:00-18:00");
    EXPECT_EQ((QStringList{exception[9], exception[10], exception[11]}), (QStringList{"0", "0", "-1"}));
    EXPECT_EQ(exception[att::kExceptionKeyColumn], "7_2024-05-06");
}

TEST(ReportCells, ARowKeptAsOneTextGivesBackEachCell)
{
    const QStringList cells{"", "", "12", QString::fromUtf8("黄勇"), "", "2024-05-06 08:51:00", ""};
    const QString row = att::JoinCells(cells);
    for (int c = 0; c < cells.size(); ++c) EXPECT_EQ(att::CellOf(row, c), cells[c]) << c;
    EXPECT_EQ(att::CellOf(row, static_cast<int>(cells.size())), "") << "past the last cell";
    EXPECT_EQ(att::CellOf(QString(), 3), "");
}

// ---- the page -----------------------------------------------------------------------------------

TEST_F(ReportPage, AQueryFillsTheFiveListsFromTheReportRun)
{
    EXPECT_FALSE(page->IsBusy());
    Press(kQuery);
    EXPECT_TRUE(page->IsBusy());
    EXPECT_TRUE(page->WaitPicture()->isVisible());
    EXPECT_FALSE(Enabled(kQuery));
    EXPECT_FALSE(Enabled(kExport));
    EXPECT_FALSE(Enabled(kNotes));
    EXPECT_TRUE(Enabled(kInterrupt));
    ASSERT_TRUE(Done());

    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(page->WaitPicture()->isVisible());
    EXPECT_TRUE(Enabled(kQuery) && Enabled(kExport) && Enabled(kNotes));
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:248/248") << "8 persons x 31 days";
    EXPECT_TRUE(TakeMessages().empty());

    // Every list shows its rows in the order of the run, numbered from 1, in the value forms.
    EXPECT_EQ(static_cast<size_t>(Count(att::kTabOriginal)), punches);
    EXPECT_EQ(Count(att::kTabDetails), static_cast<int>(Rows<_stAttReport1Row>([](auto cb) { return ListReport1(cb); }).size()));
    EXPECT_EQ(Count(att::kTabSummary), 8);
    const auto daily = Rows<_stAttReport7Row>([](auto cb) { return ListReport7(cb); });
    ASSERT_EQ(Count(att::kTabDaily), 8 * 23);
    ASSERT_EQ(daily.size(), 8u * 23u);
    EXPECT_EQ(page->List(att::kTabDaily)->columnCount(), 1 + 58);
    int exceptions = 0;
    for (size_t i = 0; i < daily.size(); ++i) {
        QStringList cells = att::DailyCells(daily[i]);
        cells[1] = QString::number(i + 1);
        for (int c = 0; c < cells.size(); ++c) ASSERT_EQ(page->Cell(att::kTabDaily, i, c), cells[c]) << i << "," << c;
        if (!att::IsExceptionRow(daily[i])) continue;
        cells = att::ExceptionCells(daily[i]);
        cells[1] = QString::number(++exceptions);
        for (int c = 0; c < cells.size(); ++c)
            ASSERT_EQ(page->Cell(att::kTabExceptions, exceptions - 1, c), cells[c]) << i << "," << c;
    }
    EXPECT_EQ(Count(att::kTabExceptions), exceptions);
    EXPECT_GE(exceptions, 8) << "the site's late arrivals, early departures and absences";

    // Each report type shows its own list; switching queries nothing.
    const char* names[] = {"original", "details", "daily", "summary", "exceptions"};
    for (int tab : {1, 2, 3, 4, 0}) {
        ShowTab(tab);
        EXPECT_EQ(page->CurrentTab(), tab);
        for (int other = 0; other < att::kReportTabs; ++other) EXPECT_EQ(page->List(other)->isVisible(), other == tab);
        EXPECT_EQ(page->Button(kNotes)->isVisible(), tab == att::kTabExceptions);
        EXPECT_FALSE(page->IsFilling());
        EXPECT_EQ(page->TypeCombo()->GetCurSel(), tab);
        page->List(tab)->SelectRow(1);
        SaveShot(page.get(), (std::string("attendance-report-") + names[tab]).c_str());
    }
    // A double-click on an exception row reaches the exception handling, on any other list nothing.
    for (int tab : {att::kTabExceptions, att::kTabDaily}) {
        ShowTab(tab);
        QRect cell;
        page->List(tab)->GetCellRect(1, 5, &cell);
        QTest::mouseDClick(page->List(tab)->viewport(), Qt::LeftButton, {}, cell.center());
    }
    EXPECT_EQ(page->opened, std::vector<int>{1});

    Pick(page->Persons()->Combo(), 3);  // a person pick: nothing until the next query
    EXPECT_EQ(page->Persons()->Current(), 3);
    EXPECT_EQ(page->CurrentTab(), att::kTabDaily);
    EXPECT_FALSE(page->IsFilling());
}

// A computation reports every person and day (hundreds of thousands at a site): the page is handed the
// latest count, not a queue of every step.
TEST_F(ReportPage, AComputationsStepsReachThePageAsItsLatestCountNotAsAQueue)
{
    const CAttReportMng::Slots worker = page->SlotsOf(0);  // the run of a page that has not queried yet
    constexpr int kSteps = 100000;
    std::thread steps([&worker] {
        for (int step = 0; step <= kSteps; ++step) worker.m_pfnProgress(step, kSteps);
    });
    steps.join();
    struct Calls : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            n += e->type() == QEvent::MetaCall;
            return false;
        }
    } calls;
    page->installEventFilter(&calls);
    QCoreApplication::sendPostedEvents(page.get());
    page->removeEventFilter(&calls);
    EXPECT_LE(calls.n, 2);
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:100000/100000");
}

TEST_F(ReportPage, InterruptRestoresTheLookAtOnceAndTheListsStillCome)
{
    page->atFirstProgress = &first;
    Press(kQuery);
    ASSERT_TRUE(PumpUntil([&] { return first.Reached() && !page->ProgressLabel()->text().isEmpty(); }));
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:0/248");
    EXPECT_TRUE(page->IsBusy());
    SaveShot(page.get(), "attendance-report-progress");

    Press(kInterrupt);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(page->WaitPicture()->isVisible());
    EXPECT_TRUE(Enabled(kQuery) && Enabled(kExport) && Enabled(kNotes));
    Press(kInterrupt);  // twice: nothing more
    first.Open();
    ASSERT_TRUE(Done());
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:0/248") << "the computation never reached its end";
    EXPECT_EQ(static_cast<size_t>(Count(att::kTabOriginal)), punches) << "the original records come all the same";
    EXPECT_EQ(Count(att::kTabDaily), 0);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(TakeMessages().empty()) << "an interrupt is no failure";
}

TEST_F(ReportPage, AQueryWhileTheLastWorkerFetchesWaitsForItAndShowsOnlyItsOwnRows)
{
    page->atFinished = &finished;
    Press(kQuery);
    // The computation is done and the look is back, but the worker has yet to fetch the lists.
    ASSERT_TRUE(PumpUntil([&] { return finished.Reached() && !page->IsBusy(); }));
    EXPECT_TRUE(CAttReportMng::GetInstance()->IsRunning());
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:248/248");

    page->atFinished = nullptr;
    page->Persons()->Combo()->SetCurSel(2);  // 2 王芳
    Press(kQuery);
    EXPECT_TRUE(page->IsBusy());
    EXPECT_TRUE(page->IsFilling());
    EXPECT_EQ(Count(att::kTabOriginal), 0);
    finished.Open();
    ASSERT_TRUE(Done());
    EXPECT_FALSE(page->IsBusy());
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:31/31") << "the second query ran, on its own";
    EXPECT_EQ(Count(att::kTabDaily), 23);
    EXPECT_EQ(Count(att::kTabSummary), 1);
    for (int r = 0; r < Count(att::kTabOriginal); ++r) ASSERT_EQ(page->Cell(att::kTabOriginal, r, 2), "2") << r;
    EXPECT_EQ(page->Cell(att::kTabOriginal, Count(att::kTabOriginal) - 1, 1), QString::number(Count(att::kTabOriginal)));
}

TEST_F(ReportPage, TheQueryCoversEveryDepartmentForAllAndOnePersonOtherwise)
{
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "1  张伟", "2  王芳", "3  李娜", "4  刘洋", "5  陈静", "6  杨磊",
                                                 "7  赵敏", "12  黄勇"}));
    ASSERT_EQ(page->BuildReportQuery(), 1);
    std::vector<std::string> departments;
    std::vector<_stAttDepartmentEntry> entries;
    Cache()->GetDepartments(entries);
    for (const auto& e : entries) departments.push_back(e.dept.UID);
    EXPECT_EQ(page->Query().mode, 0);
    EXPECT_EQ(page->Query().uids, departments) << "every department, the one without persons too";
    EXPECT_EQ(page->Query().startDate, "2024-05-01");
    EXPECT_EQ(page->Query().endDate, "2024-05-31");

    // A search narrows the combo, not "All"; Esc searches like Enter.
    page->Persons()->Edit()->setText("1");
    QTest::keyClick(page->Persons()->Edit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "1  张伟", "12  黄勇"}));
    EXPECT_TRUE(page->Persons()->Combo()->DropDown()->isVisible());
    ASSERT_EQ(page->BuildReportQuery(), 1);
    EXPECT_EQ(page->Query().uids, departments);
    page->Persons()->Edit()->setText("nobody");
    QTest::keyClick(page->Persons()->Edit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo(), std::vector<std::string>{"All"});
    const std::vector<std::pair<const char*, const char*>> searches{{"zw", "1  张伟"}, {"王", "2  王芳"}};
    for (const auto& [text, found] : searches) {
        page->Persons()->Edit()->setText(QString::fromUtf8(text));  // initials, then the start of a name
        QTest::keyClick(page->Persons()->Edit(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(Combo(), (std::vector<std::string>{"All", found})) << text;
    }

    page->Persons()->Edit()->clear();
    QTest::keyClick(page->List(0), Qt::Key_Return);
    QCoreApplication::processEvents();
    page->Persons()->Combo()->SetCurSel(8);  // 12 黄勇
    ASSERT_EQ(page->BuildReportQuery(), 1);
    EXPECT_EQ(page->Query().mode, 1);
    EXPECT_EQ(page->Query().uids, std::vector<std::string>{User("12").UID});

    // The person goes before the notice of it arrives: the query refuses and nothing starts.
    page->Persons()->Combo()->SetCurSel(7);  // 7 赵敏
    ASSERT_EQ(page->BuildReportQuery(), 1);
    page->Persons()->Combo()->SetCurSel(8);
    ASSERT_EQ(Cache()->DeleteUser(12), 0);
    EXPECT_EQ(page->BuildReportQuery(), 2);
    EXPECT_EQ(page->Query().uids, std::vector<std::string>{User("7").UID}) << "the last block stays";
    Press(kQuery);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(page->IsFilling());
    // The notice brings every user back, with "All" chosen.
    ASSERT_TRUE(PumpUntil([&] { return Combo().size() == 8; }));
    EXPECT_EQ(page->Persons()->Current(), 0);
}

TEST_F(ReportPage, AQueryThatCannotRunSaysWhyAndLeavesNoOldReport)
{
    page->Persons()->Combo()->SetCurSel(8);  // 12 黄勇
    Press(kQuery);
    ASSERT_TRUE(Done());
    ASSERT_EQ(Count(att::kTabDaily), 23);
    ASSERT_FALSE(page->ProgressLabel()->text().isEmpty());

    // The person goes before the notice of it arrives.
    ASSERT_EQ(Cache()->DeleteUser(12), 0);
    Press(kQuery);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a person"});
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(page->IsFilling());
    for (int tab = 0; tab < att::kReportTabs; ++tab) EXPECT_EQ(Count(tab), 0) << tab;
    EXPECT_TRUE(page->ProgressLabel()->text().isEmpty());
}

TEST_F(ReportPage, AnEndBeforeTheStartFinishesAtOnceWithAnEmptyReport)
{
    page->SetDateRange(MakeAttTime(2024, 5, 31), MakeAttTime(2024, 5, 1));
    Press(kQuery);
    ASSERT_TRUE(Done());
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:0/0");
    EXPECT_FALSE(page->IsBusy());
    for (int tab : {att::kTabOriginal, att::kTabDetails, att::kTabDaily, att::kTabExceptions}) EXPECT_EQ(Count(tab), 0) << tab;
    ASSERT_EQ(Count(att::kTabSummary), 8) << "the persons' totals, all nothing";
    EXPECT_EQ(page->Cell(att::kTabSummary, 0, 4), "0");
    EXPECT_EQ(page->Cell(att::kTabSummary, 0, 5), "0.0");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ReportPage, AReportWhoseRowsCouldNotBeStoredSaysSo)
{
    ASSERT_EQ(att::Exec(CVXAttendanceDB::GetInstance()->Connection(),
                        "CREATE TRIGGER refuse BEFORE INSERT ON tb_REPORT_6 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
    Press(kQuery);
    ASSERT_TRUE(Done());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The report is incomplete: some rows could not be stored or read"});
    EXPECT_FALSE(page->IsBusy());
    EXPECT_EQ(Count(att::kTabSummary), 0);
    EXPECT_EQ(Count(att::kTabDaily), 8 * 23) << "what could be stored is shown";
}

TEST_F(ReportPage, TheLayoutFollowsTheSizeAlsoDuringAFill)
{
    auto at = [&](int id) { return page->Control(id)->geometry(); };
    EXPECT_EQ(at(1122).topLeft(), QPoint(126 + 80, 48));  // 0.072 W, 0.086 H - 29
    EXPECT_EQ(at(1112).topLeft(), QPoint(126 + 284, 48));
    EXPECT_EQ(at(9061), QRect(126 + 424, 48, 140, 29));
    EXPECT_EQ(at(1161), QRect(122, 785, CAttReportDlg::kProgressWidth, 25));
    EXPECT_EQ(page->WaitPicture()->pos(), QPoint(726, 379));
    EXPECT_EQ(page->Button(kInterrupt)->pos(), QPoint(124 + 100, 88));
    for (int tab = 0; tab < att::kReportTabs; ++tab) EXPECT_EQ(page->List(tab)->geometry(), QRect(124, 130, 1494, 639));
    EXPECT_EQ(page->List(att::kTabDaily)->columnWidth(57), 750) << "English details";
    EXPECT_EQ(page->List(att::kTabExceptions)->columnWidth(12), 750);
    EXPECT_EQ(page->List(att::kTabExceptions)->columnWidth(att::kExceptionKeyColumn), 0);

    Press(kQuery);
    for (int size : {1200, 1500, 1920}) {
        page->resize(size, size * 9 / 16);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(Done());
    const int w = 1920, h = 1080;
    EXPECT_EQ(at(1122).topLeft(), QPoint(static_cast<int>(0.072 * w) + 80, static_cast<int>(0.086 * h - 29)));
    CMyListCtrl* original = page->List(att::kTabOriginal);
    EXPECT_EQ(original->columnCount(), 7);
    const int client = original->viewport()->width();
    EXPECT_EQ(original->columnWidth(6), client - 710) << "the rest of the list's width";
    EXPECT_EQ(page->List(att::kTabDetails)->columnCount(), 11);
    EXPECT_EQ(static_cast<size_t>(Count(att::kTabOriginal)), punches);
}

TEST_F(ReportPage, OtherLanguagesGiveTheDetailsColumnsLessRoom)
{
    TSingleton<CLanguage>::GetInstance()->SetLanguage(1);
    CAttReportDlg chinese;
    chinese.EnsureInitialised();
    TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
    EXPECT_EQ(chinese.List(att::kTabDaily)->columnWidth(57), 400);
    EXPECT_EQ(chinese.List(att::kTabExceptions)->columnWidth(12), 400);
    EXPECT_EQ(chinese.List(att::kTabOriginal)->Header()->Cell(2)->text, QString::fromUtf8("人员编号"));
}

// The "please wait" picture over the computation and the finish picture after an export speak the
// operator's language.
TEST_F(ReportPage, ItsPicturesSpeakTheOperatorsLanguage)
{
    const struct {
        int language;
        int wait, finish;  // the page tips' pictures of that language
    } cases[] = {{0, 644, 642}, {1, 649, 650}, {2, 738, 650}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TSingleton<CLanguage>::GetInstance()->SetLanguage(c.language);
        CAttReportDlg shown;
        shown.EnsureInitialised();
        TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
        EXPECT_TRUE(shown.WaitPicture()->Picture() == plat::Png(c.wait));
        EXPECT_TRUE(shown.FinishPicture()->Picture() == plat::Png(c.finish));
    }
}

// The progress of a computation and the rows an export has written fit the label in every language, at
// the largest counts it can show.
TEST_F(ReportPage, TheProgressAndTheRowsWrittenFitAtTheLargestCounts)
{
    constexpr int kMost = std::numeric_limits<int>::max();
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        TSingleton<CLanguage>::GetInstance()->SetLanguage(language);
        CAttReportDlg shown;
        shown.EnsureInitialised();
        shown.resize(1756, 906);
        shown.show();
        int n = 0;
        for (const QString& text : {CAttReportDlg::ProgressText(kMost, kMost), CAttReportDlg::RowsWrittenText(kMost)}) {
            shown.ProgressLabel()->setText(text);
            std::vector<textfit::Offender> cut;
            textfit::MeasureControl(cut, shown.ProgressLabel());
            for (const textfit::Offender& o : cut) textfit::Report(o, "report page's progress");
            // The label alone (the page's other texts are measured in English pages only), to look at.
            if (const char* dir = std::getenv("ORV_SHOTS_DIR"))
                shown.ProgressLabel()->grab().save(
                    QString("%1/attendance-report-progress-largest-%2-%3.png").arg(dir).arg(language).arg(++n));
        }
        TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
    }
    EXPECT_EQ(CAttReportDlg::ProgressText(12, 248), "Progress:12/248");
    EXPECT_EQ(CAttReportDlg::RowsWrittenText(2200000), "Rows written:2200000");
}

// ---- the README's first hour ------------------------------------------------------------------------

// The report the README's first hour leads to, drawn for docs/: Ada (5) of Front desk, saved beside the
// running platform, with the one punch of her pass and no schedule, over the month of the README's
// example. Her punch is the one original record; with no shift due the daily list stays empty.
class FirstHourReport : public ReportPage {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        AddDepartment("1", "Front desk", {{"5", "Ada"}});
        AttComputeFixture f;
        f.Punch("5", "2025-06-02 09:30:00");
        ASSERT_EQ(f.failures, 0);
        OpenPage(MakeAttTime(2025, 6, 1), MakeAttTime(2025, 6, 30));
    }
};

TEST_F(FirstHourReport, AdasPunchIsTheOneOriginalRecordAndNoShiftIsDue)
{
    Press(kQuery);
    ASSERT_TRUE(Done());
    EXPECT_TRUE(CAttReportMng::GetInstance()->WaitIdle(testwait::kBoundMs));
    EXPECT_FALSE(page->IsBusy());
    EXPECT_EQ(page->ProgressLabel()->text(), "Progress:30/30");
    ASSERT_EQ(Count(att::kTabOriginal), 1);
    EXPECT_EQ((QStringList{page->Cell(att::kTabOriginal, 0, 2), page->Cell(att::kTabOriginal, 0, 3),
                           page->Cell(att::kTabOriginal, 0, 4), page->Cell(att::kTabOriginal, 0, 5)}),
              (QStringList{"5", "Ada", "Front desk", "2025-06-02 09:30:00"}));
    EXPECT_EQ(Count(att::kTabDaily), 0);
    EXPECT_EQ(Count(att::kTabSummary), 1);
    EXPECT_EQ(page->CurrentTab(), att::kTabOriginal);
    EXPECT_TRUE(TakeMessages().empty());
    SaveShot(page.get(), "attendance-report-first-hour");
}

}  // namespace

// 2,000 more persons on the week shift in the department that had none, with their punches, and the
// report of May 6 to 8 queried.
void ReportPage::QueryThousands()
{
    AddManyUsers("3", 10000, 2000);
    Sql("INSERT INTO tb_USER_OF_RUN SELECT UID, (SELECT NUM_OF_RUN_UID FROM tb_USER_OF_RUN WHERE NUM_OF_RUN_UID <> '' LIMIT 1), "
        "'2024-01-01', '2024-12-31' FROM tb_USERINFO WHERE DEFAULTDEPTID = '3'");
    for (const char* at : {"2024-05-06 08:55:00", "2024-05-06 18:05:00", "2024-05-07 09:20:00", "2024-05-07 18:01:00"})
        Sql(std::string("INSERT INTO tb_acc_monitor_log(USERID, TIME) SELECT USERID, '") + at +
            "' FROM tb_USERINFO WHERE DEFAULTDEPTID = '3'");
    page->SetDateRange(MakeAttTime(2024, 5, 6), MakeAttTime(2024, 5, 8));
    Press(kQuery);
    ASSERT_TRUE(Done());
}

TEST_F(ReportPage, AReportOfThousandsCostsThePageAWindowOfEachList)
{
    QueryThousands();
    EXPECT_EQ(Count(att::kTabSummary), 2008);
    EXPECT_EQ(Count(att::kTabDaily), 2008 * 3);
    EXPECT_GE(Count(att::kTabExceptions), 2000) << "everybody's late Tuesday, absent Wednesday";
    ASSERT_GE(Count(att::kTabOriginal), 8000);
    for (int tab = 1; tab < att::kReportTabs; ++tab) EXPECT_EQ(page->HeldRows(tab), 0) << tab << ": nothing read before it shows";

    // Each list walked to its end: its last row shows, and a window of its rows is held.
    // (The original records go by the text of the number: 7 last.)
    for (auto [tab, lastPerson] : {std::pair{att::kTabOriginal, "7"}, {att::kTabDaily, "11999"}, {att::kTabExceptions, "11999"}}) {
        ShowTab(tab);
        CMyListCtrl* list = page->List(tab);
        WalkList(list);
        const int last = Count(tab) - 1;
        EXPECT_EQ(page->Cell(tab, last, att::kReportNumberColumn), QString::number(last + 1)) << tab;
        EXPECT_EQ(page->Cell(tab, last, 2), lastPerson) << tab << ": the last person last";
        EXPECT_LE(page->HeldRows(tab), 8 * 64) << tab;
        EXPECT_LE(list->HeldRows(), list->viewport()->height() / 30 + 1) << tab;
        if (tab == att::kTabExceptions) SaveShot(page.get(), "attendance-report-exceptions-end");  // names of a site's size
    }
}

// The original records are the query's punches until the next Query, whatever terminals and pages
// write meanwhile: a terminal's pass adds no row, a punch deleted elsewhere leaves its row empty and
// the rows after it keep theirs, in the list walked to its end and back.
TEST_F(ReportPage, TheOriginalRecordsStayTheQuerysWhateverIsWrittenMeanwhile)
{
    QueryThousands();
    ShowTab(att::kTabOriginal);
    CMyListCtrl* list = page->List(att::kTabOriginal);
    auto rows = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < Count(att::kTabOriginal); ++r)
            out.push_back((page->Cell(att::kTabOriginal, r, 2) + " " + page->Cell(att::kTabOriginal, r, 5)).toStdString());
        return out;
    };
    std::vector<std::string> expected = rows();
    ASSERT_GE(expected.size(), 8000u);
    const auto gone = std::find(expected.begin(), expected.end(), "10000 2024-05-06 18:05:00");
    ASSERT_NE(gone, expected.end());

    _stAttPunch pass{0, "10000", "2024-05-06 07:30:00"};  // a terminal's pass, first of the person's
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(pass), 0);
    Sql("DELETE FROM tb_acc_monitor_log WHERE USERID = '10000' AND TIME = '2024-05-06 18:05:00'");
    *gone = " ";
    WalkList(list);
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(Count(att::kTabOriginal), static_cast<int>(expected.size()));
    EXPECT_TRUE(rows() == expected) << "the punches counted, in their order";
}
