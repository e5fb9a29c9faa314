// What the report page does with an exception row (a punch or a leave added through the replenishment
// and leave editors, a note kept under the row's key) and the export of its lists to .xls workbooks,
// read back with FreeXL and with python3-xlrd. One workbook of each report kind is left in
// build/samples/ for a person to open.
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "attendance/AttLeaveDialogs.h"
#include "attendance/AttReportDialogs.h"
#include "attendance/AttReportExport.h"
#include "attendance/AttSupplementDialogs.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"
#include "attendance/kit/AttRecordPage.h"
#include "attendance/kit/CheckList.h"
#include "attendance/report/ReportFixture.h"
#include "platform/ExcelFixture.h"
#include "ui/FileDialog.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/PngButton.h"

namespace {

// One id names both the choice's check box and its caption: CheckBox(id) gives the box,
// FieldLabel(id) the text beside it.
constexpr int kAddClock = CAttExceptionHandling::IDC_ADD_CLOCK, kAddLeave = CAttExceptionHandling::IDC_ADD_LEAVE;

// Each test here starts with the month already queried and the exceptions tab in front. At least
// three rows are asserted, so the tests may use rows 0, 1 and 2 without checking the count again.
class ReportActions : public ReportPage {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test's body, so an unfinished
    // query or a list that is too short never reaches code that indexes its rows.
    void SetUp() override
    {
        ReportPage::SetUp();
        Press(kQuery);
        ASSERT_TRUE(Done());
        ShowTab(att::kTabExceptions);
        ASSERT_GE(Count(att::kTabExceptions), 3);
    }
    void TearDown() override
    {
        // The responder is global and Export installs one that holds the fixture's `this`. It is
        // taken out before the page goes, so that no later dialog can call into a destroyed test.
        ui::SetFileDialogResponder({});
        ReportPage::TearDown();
    }
    std::string Cell(int tab, int row, int column) { return page->Cell(tab, row, column).toStdString(); }
    std::string Exception(int row, int column) { return Cell(att::kTabExceptions, row, column); }
    // Runs a query that yields one number. If the statement cannot be prepared, `q` stays null,
    // stepping it gives no row and the result is -1, which matches no count a test expects.
    // Finalizing a null statement does nothing. The overload would hide the base's Count(int tab),
    // hence the using-declaration below.
    static int Count(const std::string& sql)
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str(), -1, &q, nullptr);
        const int n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        return n;
    }
    using ReportPage::Count;
    // Makes every later insert into `table` fail with a known text. The trigger's name is fixed,
    // so a second call in the same database would itself fail: one refusal per test.
    static void Refuse(const char* table)
    {
        // RAISE(ABORT) undoes only the statement that hit it and leaves an open transaction open.
        // Whatever was written earlier in the same operation has to be taken back by the code
        // under test.
        const std::string sql = std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table +
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
        ASSERT_EQ(att::Exec(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str()), 0);
    }
    // The choice dialog answered: `choose` presses the choice boxes, then `end` ends it.
    std::function<int(QWidget*)> Choose(std::vector<int> presses, std::function<void(CAttExceptionHandling&)> end)
    {
        // `presses` and `end` are held by copy, because the answer runs long after Choose has
        // returned. An `end` that captures by reference still needs the test's locals to outlive
        // the double-click.
        return [presses, end](QWidget* w) {
            auto& c = static_cast<CAttExceptionHandling&>(*w);
            for (int id : presses) QTest::mouseClick(c.CheckBox(id), Qt::LeftButton);
            end(c);
            QCoreApplication::processEvents();
            return 42;  // only when nothing ended it
        };
    }
    // Pop-ups answered by their type; the others cancel. Records the order they came in.
    template <class Choice, class Editor>
    void Answer(std::function<int(QWidget*)> choice, std::function<int(Editor&)> editor)
    {
        // The handler stays until another replaces it, so one call to Answer serves several
        // double-clicks. Its `shown` list keeps growing too, and a test clears it before it checks
        // the next click.
        onModal = [this, choice, editor](QWidget* w) {
            if (dynamic_cast<Choice*>(w)) {
                shown.push_back("choice");
                return choice(w);
            }
            if (auto* e = dynamic_cast<Editor*>(w)) {
                shown.push_back("editor");
                return editor(*e);
            }
            // An unexpected pop-up is cancelled but still recorded, so it breaks the comparison of
            // `shown` instead of passing unnoticed.
            shown.push_back("other");
            return plat::IDCANCEL;
        };
    }
    // The pop-ups in the order they opened: "choice", "editor" or "other". A list holding "choice"
    // alone proves that no editor followed.
    std::vector<std::string> shown;
};

TEST_F(ReportActions, AddClockStoresThePunchAndItsReplenishmentAtTheMomentChosen)
{
    const int r = 2;
    // In the exceptions list column 2 is the personnel number, 3 the name and 5 the day; the
    // editor must open with the same three.
    const std::string id = Exception(r, 2), name = Exception(r, 3), date = Exception(r, 5);
    const std::vector<QString> before = Shown(att::kTabExceptions), originals = Shown(att::kTabOriginal);
    // The baseline for the refusal further down. With N punches here there are N + 1 after the
    // successful add, and there must still be N + 1 after the refused one.
    const int punches = Count("SELECT COUNT(*) FROM tb_acc_monitor_log");
    Answer<CAttExceptionHandling, CAttAddSuppmentNewDlg>(
        Choose({}, [&](CAttExceptionHandling& c) {
            EXPECT_EQ(c.m_bAddClock, 1);
            EXPECT_EQ(c.m_bAddLeave, 0);
            EXPECT_TRUE(c.Checked(kAddClock));
            EXPECT_FALSE(c.Checked(kAddLeave));
            SaveShot(&c, "attendance-report-exception");
            QTest::keyClick(&c, Qt::Key_Escape);  // Esc carries the choice out, as OK does
        }),
        [&](CAttAddSuppmentNewDlg& e) {
            EXPECT_EQ(att::DateText(e.Dates()->DateOf(0)), date) << "the row's day first";
            EXPECT_EQ(e.FieldLabel(1124)->text().toStdString(), id + " " + name);
            // The queried range ends on 31 May, so 3 June cannot be the row's own day. Finding
            // 2024-06-03 08:47:05 in the table therefore proves that the editor's values were
            // stored.
            e.Dates()->SetDate(0, 2024, 6, 3);  // the day and time chosen count, not the row's
            e.Times()->SetTime(0, {8, 47, 5});
            // The apostrophe checks that the reason reaches the database unharmed; the query below
            // doubles it only because it stands in an SQL literal.
            e.Edit(9061)->setText("Gate's reader was off");
            e.OnCommand(plat::IDOK, 0);
            return plat::IDCANCEL;
        });
    page->OnExceptionRowDblClick(r);
    EXPECT_EQ(shown, (std::vector<std::string>{"choice", "editor"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Added successfully"});
    // The join through acc_log_id asks for more than two new rows: the replenishment must point at
    // the very punch that was added with it. A punch without its replenishment, or one linked to
    // another punch, counts 0.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log l JOIN tb_CHECKEXACT c ON c.acc_log_id = l.id "
                    "WHERE l.USERID = '" + id + "' AND l.TIME = '2024-06-03 08:47:05' AND c.YUANYING = 'Gate''s reader was off' "
                    "AND c.CHECKEXACT_TYPE = 1"),
              1);
    // Adding changes the database only. The rows on the page are copies from the last query and
    // must stay the same in both lists, although the exception may now be settled.
    EXPECT_EQ(Shown(att::kTabExceptions), before) << "the lists wait for the next query";
    EXPECT_EQ(Shown(att::kTabOriginal), originals) << "the new punch too";

    // A replenishment row the database refuses takes its punch with it.
    Refuse("tb_CHECKEXACT");
    shown.clear();
    // The same answers run again with the same day and time, but now the second of the two inserts
    // fails.
    page->OnExceptionRowDblClick(r);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Adding failed"});
    // N + 2 would mean that the punch stayed behind without its replenishment, so both inserts
    // have to stand or fall together.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), punches + 1);

    // Cancel and the close button end the choice, and nothing follows.
    for (int button : {plat::IDCANCEL, 1013}) {
        // The editor's answer would be OK, yet it must not be asked at all: an editor that opened
        // would add "editor" to `shown`. Id 1013 is the choice's close button here, while on the
        // page the same number is kQuery.
        Answer<CAttExceptionHandling, CAttAddSuppmentNewDlg>(
            Choose({}, [button](CAttExceptionHandling& c) { c.OnCommand(button, 0); }),
            [](CAttAddSuppmentNewDlg&) { return plat::IDOK; });
        shown.clear();
        page->OnExceptionRowDblClick(r);
        EXPECT_EQ(shown, std::vector<std::string>{"choice"}) << button;
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ReportActions, AddLeaveStoresTheLeaveOfTheRowsPersonOrSaysWhyNot)
{
    const int r = 0;
    const std::string id = Exception(r, 2), date = Exception(r, 5);
    // Add clock is chosen when the pop-up opens. The first press moves the choice to add leave and
    // clears add clock; the second must change nothing, so the two boxes act like radio buttons
    // and one choice remains.
    Answer<CAttExceptionHandling, CAttAddLeave>(
        Choose({kAddLeave, kAddLeave}, [](CAttExceptionHandling& c) {
            EXPECT_EQ(c.m_bAddLeave, 1) << "a second press keeps add leave";
            EXPECT_EQ(c.m_bAddClock, 0);
            EXPECT_FALSE(c.Checked(kAddClock));
            c.OnCommand(plat::IDOK, 0);
        }),
        [&](CAttAddLeave& e) {
            EXPECT_EQ(e.FieldLabel(1159)->text().toStdString(), id + " " + Exception(r, 3));
            // Start and end both open on the row's day. The test then sets only the times, so the
            // leave runs from 09:00:00 to 12:30:00 on that one day.
            EXPECT_EQ(att::DateText(e.Dates()->DateOf(0)), date);
            EXPECT_EQ(att::DateText(e.Dates()->DateOf(1)), date);
            e.Times()->SetTime(0, {9, 0, 0});
            e.Times()->SetTime(1, {12, 30, 0});
            e.Edit(9061)->setText("Dentist");
            e.OnCommand(plat::IDOK, 0);
            return plat::IDCANCEL;
        });
    page->OnExceptionRowDblClick(r);
    EXPECT_EQ(shown, (std::vector<std::string>{"choice", "editor"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Added successfully"});
    // Leaves are stored under the person's UID, whereas punches carry the personnel number, hence
    // the lookup through User(id). LATEUID must be filled although the test sets nothing for it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE USERUID = '" + User(id).UID + "' AND STARTSPECDAY = '" +
                    date + " 09:00:00' AND ENDSPECDAY = '" + date + " 12:30:00' AND YUANYING = 'Dentist' AND LATEUID <> ''"),
              1);

    // The database's own words when it refuses.
    Refuse("tb_USER_SPEDAY");
    page->OnExceptionRowDblClick(r);
    // The trigger's own text reaches the operator here, unlike a refused punch, which gives only
    // "Adding failed".
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"refused by the test"});

    // A person no longer in the attendance list gets no editor.
    ASSERT_EQ(Cache()->DeleteUser(std::stoi(id)), 0);
    shown.clear();
    page->OnExceptionRowDblClick(r);
    // The row is still shown after its person is deleted, so the choice comes up as usual. The
    // person is looked up only once add leave is chosen, and the message then takes the editor's
    // place.
    EXPECT_EQ(shown, std::vector<std::string>{"choice"});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"This person is no longer in the attendance list"});
}

TEST_F(ReportActions, ANoteIsKeptUnderTheRowsKeyAndShownInTheRow)
{
    CMyListCtrl* list = page->List(att::kTabExceptions);
    // Row -1 clears the selection. Without a selected row the notes button must only ask for one
    // and open nothing.
    list->SelectRow(-1);
    Press(kNotes);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a record"});

    const int r = 1;
    list->SelectRow(r);
    const std::string key = Exception(r, att::kExceptionKeyColumn);
    // Each pair is the text typed and the same text as an SQL literal. The order matters: the
    // empty note comes second, so that it clears the one just stored and its row disappears from
    // the table.
    const std::vector<std::pair<QString, std::string>> notes{
        {QString::fromUtf8("Reader's fault, 100% on time"), "Reader''s fault, 100% on time"}, {"", ""}};
    for (const auto& [typed, stored] : notes) {
        onModal = [&, typed = typed](QWidget* w) {
            auto* d = dynamic_cast<CAttReport5EditRemarkDlg*>(w);
            if (!d) return plat::IDCANCEL;
            EXPECT_EQ(d->FieldLabel(1159)->text().toStdString(), "Name:  " + Exception(r, 3));
            EXPECT_EQ(d->FieldLabel(1024)->text().toStdString(), "Date:  " + Exception(r, 5));
            // The box opens with the note the row shows at that moment, so on the second pass it
            // must hold the text typed on the first.
            EXPECT_EQ(d->Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->text(), page->Cell(att::kTabExceptions, r, 13));
            d->Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->setText(typed);
            if (!typed.isEmpty()) SaveShot(d, "attendance-report-note");
            QTest::keyClick(d->Edit(CAttReport5EditRemarkDlg::IDC_NOTE), Qt::Key_Return);  // Enter acts as OK
            QCoreApplication::processEvents();
            return 42;
        };
        Press(kNotes);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changed successfully"});
        // A changed note appears in its row at once, without a new query, unlike an added punch or
        // leave.
        EXPECT_EQ(page->Cell(att::kTabExceptions, r, 13), typed);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = '" + key + "'"), typed.isEmpty() ? 0 : 1);
        if (!typed.isEmpty()) {
            EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_REPORT_5_REMARK WHERE REMARK = '" + stored + "'"), 1);
        }
    }

    // Esc leaves the note as it is stored; a refused save keeps it; the row shows it as stored.
    ASSERT_EQ(SaveReport5Remark(key, "kept"), 0);
    // Refuse blocks inserts only. The note "kept" already has its row, so saving from the dialog
    // is an update, and that is what this trigger stops.
    ASSERT_EQ(att::Exec(CVXAttendanceDB::GetInstance()->Connection(),
                        "CREATE TRIGGER refuse BEFORE UPDATE ON tb_REPORT_5_REMARK BEGIN SELECT RAISE(ABORT, 'no'); END"),
              0);
    // Inside the loop `key` is a keyboard key and hides the row's key of the same name; after the
    // loop the name means the row's key again.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        onModal = [key](QWidget* w) {
            auto* d = static_cast<CAttReport5EditRemarkDlg*>(w);
            d->Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->setText("changed");
            QTest::keyClick(d->Edit(CAttReport5EditRemarkDlg::IDC_NOTE), key);
            QCoreApplication::processEvents();
            return 42;
        };
        Press(kNotes);
        // The row was left with an empty note and "kept" was written behind the page's back.
        // Seeing it here shows that the page reads the stored note again after the dialog, even
        // after Esc.
        EXPECT_EQ(page->Cell(att::kTabExceptions, r, 13), "kept") << key;
    }
    // One message for two passes: Esc saves nothing and stays silent, and only Enter meets the
    // refusal.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changing failed"});

    // A note belongs to the person and day: the next query shows it again.
    Press(kQuery);
    ASSERT_TRUE(Done());
    // The row is looked up by its key and not by its old index, since nothing here promises the
    // same order after a query. A key that has gone leaves `found` false and fails the test too.
    bool found = false;
    for (int row = 0; row < Count(att::kTabExceptions); ++row)
        if (Exception(row, att::kExceptionKeyColumn) == key) found = Exception(row, 13) == "kept";
    EXPECT_TRUE(found);
}

// ---- export --------------------------------------------------------------------------------------

class ReportExport : public ReportActions {
protected:
    // The chooser answered by `choose`, the save dialog with `path` ("" cancels); the export waited for.
    void Export(std::function<void(CAttReportExportColumnSelDlg&)> choose, const std::string& path)
    {
        // Cleared for each export, so requests.size() tells whether this one reached the file
        // dialog: 0 when the chooser was cancelled, 1 otherwise.
        requests.clear();
        onModal = [choose](QWidget* w) {
            auto* d = dynamic_cast<CAttReportExportColumnSelDlg*>(w);
            if (!d) return plat::IDCANCEL;
            choose(*d);
            QCoreApplication::processEvents();
            return 42;
        };
        ui::SetFileDialogResponder([this, path](const ui::FileDialogRequest& r) {
            requests.push_back(r);
            return path;
        });
        Press(kExport);
        // The export goes on after the button press returns, so events are pumped until the page
        // says it has ended. Reading the workbook earlier could find it unfinished. A cancelled
        // export passes straight through.
        EXPECT_TRUE(PumpUntil([&] { return !page->IsExporting(); }));
    }
    static void AllColumns(CAttReportExportColumnSelDlg& d) { d.OnCommand(plat::IDOK, 0); }
    // The workbook's sheets as FreeXL reads them: every row of every sheet, cells joined by "|".
    static std::vector<std::vector<std::string>> Read(const std::string& path)
    {
        std::vector<std::vector<std::string>> sheets;
        xls::Reader reader;
        // ASSERT_* cannot be used in a function that returns a value, so a failed open is only
        // noted here and the callers assert the number of sheets before they index it.
        EXPECT_EQ(reader.open(path), xls::ReadStatus::Ok) << path << ": " << reader.errorText();
        for (const std::string& name : reader.sheetNames()) {
            // findSheet also makes the sheet current: rows(), columns() and text() below read from
            // the one selected last.
            EXPECT_TRUE(reader.findSheet(name));
            std::vector<std::string> rows;
            for (uint32_t r = 0; r < reader.rows(); ++r) {
                std::string line;
                for (uint32_t c = 0; c < reader.columns(); ++c) line += (c ? "|" : "") + reader.text(r, c);
                rows.push_back(line);
            }
            sheets.push_back(rows);
        }
        return sheets;
    }
    // The rows the page's list shows, columns given, cells joined by "|".
    std::vector<std::string> Shown(int tab, const std::vector<int>& columns)
    {
        // This two-argument form hides the base's Shown(int) in the export tests. It takes chosen
        // columns in the order given, so that its lines compare directly with those of Read.
        std::vector<std::string> rows;
        for (int r = 0; r < Count(tab); ++r) {
            std::string line;
            for (size_t c = 0; c < columns.size(); ++c) line += (c ? "|" : "") + Cell(tab, r, columns[c]);
            rows.push_back(line);
        }
        return rows;
    }

    // What the save dialog was asked in the current export: kind, suggested name, suffix and
    // filter.
    std::vector<ui::FileDialogRequest> requests;
};

TEST_F(ReportExport, EachListIsWrittenWithItsShownTextsAndTheFinishPictureFollows)
{
    const std::string samples = exceltest::SamplesDir();
    struct Kind {
        int tab;
        const char *file, *name;
        // The number of columns the chooser offers, which is also the last list column, because
        // column 0 is never offered.
        int offered;
    };
    const Kind kinds[] = {{att::kTabOriginal, "original", "Original records", 5},
                          {att::kTabDetails, "details", "Details", 9},
                          {att::kTabDaily, "daily", "Daily list", 58},
                          {att::kTabSummary, "summary", "Summary", 27},
                          {att::kTabExceptions, "exceptions", "Exceptions", 13}};
    for (const Kind& k : kinds) {
        ShowTab(k.tab);
        const std::string path = samples + "/attendance-report-" + k.file + ".xls";
        std::vector<std::string> header;
        Export(
            [&](CAttReportExportColumnSelDlg& d) {
                QAbstractItemModel* items = d.Columns()->List()->model();
                EXPECT_EQ(items->rowCount(), k.offered);
                for (int i = 0; i < items->rowCount(); ++i) {
                    EXPECT_EQ(items->index(i, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked) << i;
                    // The chooser's own texts become the expected header row, so the names offered
                    // and the names written cannot drift apart.
                    header.push_back(items->index(i, 0).data().toString().toStdString());
                }
                EXPECT_TRUE(d.Columns()->AllChecked());
                if (k.tab == att::kTabDaily) SaveShot(&d, "attendance-report-columns");
                AllColumns(d);
            },
            path);
        ASSERT_EQ(requests.size(), 1u) << k.file;
        EXPECT_EQ(requests[0].kind, ui::FileDialogKind::Save);
        EXPECT_EQ(requests[0].initialPath, std::string(k.name) + ".xls");
        EXPECT_EQ(requests[0].defaultSuffix, "xls");
        EXPECT_EQ(requests[0].filter, "xls Files (*.xls);;All File (*.*)");
        EXPECT_TRUE(TakeMessages().empty()) << k.file;

        std::vector<int> columns;
        // With 5 offered, the list columns are 1 to 5; chooser item i stands for list column i +
        // 1.
        for (int c = 1; c <= k.offered; ++c) columns.push_back(c);
        std::vector<std::string> expected = Shown(k.tab, columns);
        std::string names;
        for (size_t i = 0; i < header.size(); ++i) names += (i ? "|" : "") + header[i];
        expected.insert(expected.begin(), names);
        const auto sheets = Read(path);
        ASSERT_EQ(sheets.size(), 1u) << k.file;
        EXPECT_EQ(sheets[0], expected) << k.file;
        EXPECT_EQ(sheets[0][1].substr(0, 2), "1|") << "the row's place in the list";
        // `expected` holds the header as well, so one is taken off: the label counts the rows of
        // data only.
        EXPECT_EQ(page->ProgressLabel()->text(), CAttReportDlg::RowsWrittenText(static_cast<int>(expected.size()) - 1)) << k.file;
        if (k.tab == att::kTabDaily) SaveShot(page.get(), "attendance-report-exported");
    }

    // The finish picture shows for two seconds.
    EXPECT_TRUE(page->FinishPicture()->isVisible());
    EXPECT_FALSE(page->WaitPicture()->isVisible());
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(PumpUntil([&] { return !page->FinishPicture()->isVisible(); }));
    // The picture was already up while the last workbook was read back, before the timer started.
    // The 300 ms make up for that: of two seconds, at least 1700 ms must still be measured.
    EXPECT_GE(shown.elapsed(), CAttReportDlg::kFinishTipMs - 300);
}

// The original records act on no punch but through their export, which reads every punch again: one
// deleted while its row is still shown is not written.
TEST_F(ReportExport, APunchDeletedWhileItsRowIsShownIsNotExported)
{
    ShowTab(att::kTabOriginal);
    const std::vector<std::string> before = Shown(att::kTabOriginal, {2, 5});  // personnel number and time
    ASSERT_GE(before.size(), 3u);
    // A line such as "1|2024-05-01 08:51:00" is cut at its first bar into the personnel number and
    // the time.
    const std::string userId = before[1].substr(0, before[1].find('|')), time = before[1].substr(before[1].find('|') + 1);
    // Exactly one punch may match, or the delete below would remove more than the row at index 1.
    // That row has neighbours on both sides, so the comparison at the end also shows that the
    // others keep their order.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '" + userId + "' AND TIME = '" + time + "'"), 1);
    Sql("DELETE FROM tb_acc_monitor_log WHERE USERID = '" + userId + "' AND TIME = '" + time + "'");
    ASSERT_EQ(Shown(att::kTabOriginal, {2, 5}), before) << "the rows held show their copies";

    const std::string path = dir.File("original.xls");
    Export(AllColumns, path);
    const auto sheets = Read(path);
    ASSERT_EQ(sheets.size(), 1u);
    std::vector<std::string> written;  // personnel number and time of every row under the header
    for (size_t r = 1; r < sheets[0].size(); ++r) {
        std::vector<std::string> cells;
        std::stringstream row(sheets[0][r]);
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 5u);
        // The workbook lacks list column 0, so everything sits one place to the left: list column
        // 2 is cells[1] and column 5 is cells[4].
        written.push_back(cells[1] + "|" + cells[4]);
    }
    std::vector<std::string> expected = before;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(written, expected);
}

TEST_F(ReportExport, OnlyTheCheckedColumnsAreWrittenInListOrderQuotesAndAll)
{
    // A note with quotes, to be exported as it stands.
    const std::string key = Exception(0, att::kExceptionKeyColumn);
    // Stored before the query, because the page takes its notes from the database when it fills
    // the list.
    ASSERT_EQ(SaveReport5Remark(key, "O'Brien said \"ok\"; DROP TABLE x;--"), 0);
    Press(kQuery);
    ASSERT_TRUE(Done());
    ShowTab(att::kTabExceptions);

    const std::string path = dir.File("notes.xls");
    Export(
        [](CAttReportExportColumnSelDlg& d) {
            // Everything is checked at the start, so three clicks give none, all, none, and the
            // chooser is left empty for the refusal that follows.
            for (bool all : {false, true, false}) {  // the box: none, all, none
                QTest::mouseClick(d.Columns()->Toggle(), Qt::LeftButton);
                EXPECT_EQ(d.Columns()->AllChecked(), all);
                EXPECT_EQ(d.Columns()->Checked().size(), all ? 13u : 0u);
            }
            d.OnCommand(plat::IDOK, 0);
            EXPECT_FALSE(d.isHidden()) << "an empty choice is refused";
            // The items are checked as 12, 4, 1 but must be written as 1, 4, 12. They are list
            // columns 13, 5 and 2, the same ones read through Shown below.
            for (int item : {12, 4, 1}) d.Columns()->SetChecked(item, true);  // Note, Date, Personnel ID
            EXPECT_FALSE(d.Columns()->AllChecked()) << "single items leave the box as it is";
            d.OnCommand(plat::IDOK, 0);
        },
        path);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a column"});
    std::vector<std::string> expected = Shown(att::kTabExceptions, {2, 5, 13});
    expected.insert(expected.begin(), "Personnel ID|Date|Note");
    const auto sheets = Read(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0], expected);
    EXPECT_EQ(sheets[0][1], Exception(0, 2) + "|" + Exception(0, 5) + "|O'Brien said \"ok\"; DROP TABLE x;--");
    // A second, independent reader checks the same file. It must see one sheet with a row per
    // exception plus the header and three columns, every dumped cell being text ("t"), the
    // personnel number included.
    EXPECT_XLRD_DUMP(path, "0-1",
                     "sheet Sheet1 " + std::to_string(Count(att::kTabExceptions) + 1) + "x3\n0 0 t Personnel ID\n0 1 t Date\n"
                     "0 2 t Note\n1 0 t " + Exception(0, 2) + "\n1 1 t " + Exception(0, 5) +
                         "\n1 2 t O'Brien said \"ok\"; DROP TABLE x;--\n");
}

TEST_F(ReportExport, CancelsFailuresAndNamesWithoutExtension)
{
    // A cancelled chooser asks for no file; a cancelled file dialog writes nothing.
    Export([](CAttReportExportColumnSelDlg& d) { d.OnCommand(1013, 0); }, dir.File("never.xls"));
    EXPECT_TRUE(requests.empty());
    Export(AllColumns, "");
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(page->WaitPicture()->isVisible());
    EXPECT_FALSE(page->FinishPicture()->isVisible());

    // A name without extension is written with ".xls".
    Export(AllColumns, dir.File("exceptions"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("exceptions.xls")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("exceptions")));

    // Failures say why, and leave no file behind and any old file as it was.
    const std::string locked = dir.File("locked.xls");
    exceltest::WriteBytes(locked, "old");
    ::chmod(locked.c_str(), 0444);
    std::vector<std::pair<std::string, std::string>> failures{
        {dir.File("missing/report.xls"), "Export failed: the folder cannot be written"},
        {locked, "Export failed: the file is read-only"}};
    const std::string readOnlyDir = dir.File("readonly");
    std::filesystem::create_directory(readOnlyDir);
    ::chmod(readOnlyDir.c_str(), 0555);
    // Root ignores permission bits and could write into the folder, so this case runs only for
    // other users. The read-only file is expected to be refused whoever runs the test.
    if (::geteuid() != 0) failures.push_back({readOnlyDir + "/report.xls", "Export failed: the folder cannot be written"});
    for (const auto& [path, message] : failures) {
        Export(AllColumns, path);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{message}) << path;
        EXPECT_FALSE(page->WaitPicture()->isVisible());
    }
    EXPECT_EQ(exceltest::ReadBytes(locked), "old");
    // Checks that a failed export leaves no half-written or temporary file in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(readOnlyDir));

    // An empty list gives the header row alone, and the finish picture.
    page->SetDateRange(MakeAttTime(2024, 5, 31), MakeAttTime(2024, 5, 1));
    // The range runs from 31 May back to 1 May, so no day falls into it and the query ends with
    // empty lists.
    Press(kQuery);
    ASSERT_TRUE(Done());
    ASSERT_EQ(Count(att::kTabExceptions), 0);
    Export(AllColumns, dir.File("empty.xls"));
    const auto sheets = Read(dir.File("empty.xls"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].size(), 1u);
    EXPECT_TRUE(page->FinishPicture()->isVisible());
}

// ---- the workbook alone --------------------------------------------------------------------------

TEST(ReportWorkbook, ALongListGoesOnInFurtherSheetsEachWithItsHeader)
{
    TempDir dir;
    // The path, the header names, the list columns to write and the rows, filled below. Column 1
    // is left empty in every row, yet the workbook must show numbers there: the writer counts the
    // rows itself.
    att::ReportExportJob job{dir.File("details.xls"), {"No.", "Personnel ID", "Attendance time"}, {1, 2, 5}, {}};
    // More rows than one sheet takes and few enough for two; the sheet count and the expected
    // sizes below rest on this.
    constexpr int kRows = 88000;
    for (int i = 0; i < kRows; ++i) {
        const QString id = QString::number(i % 1050 + 1);
        job.rows.push_back(att::JoinCells({"", "", id, "Name", "Dept", "2020-05-" + QString::number(i % 31 + 10)}));
    }
    std::vector<int> written;  // what it said as it went
    const att::ReportExportResult result = att::WriteReportXls(job, {}, [&written](int rows) { written.push_back(rows); });
    ASSERT_TRUE(result.ok) << result.errorText;
    EXPECT_EQ(result.rows, kRows);
    EXPECT_EQ(result.sheets, 2);
    std::vector<int> steps;
    // Progress is told after each full step and not at the end. Were the step 1000, the calls
    // would be 1000, 2000 and so on to 87000, without 88000.
    for (int rows = att::kReportRowsPerProgress; rows < kRows; rows += att::kReportRowsPerProgress) steps.push_back(rows);
    EXPECT_EQ(written, steps);

    xls::Reader reader;
    ASSERT_EQ(reader.open(job.path), xls::ReadStatus::Ok) << reader.errorText();
    EXPECT_EQ(reader.sheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2"}));
    // Each sheet has a header of its own, hence the + 1 on both: a full first sheet, then the rows
    // left over.
    const uint32_t expected[] = {xls::Writer::kMaxDataRows + 1, kRows - xls::Writer::kMaxDataRows + 1};
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(reader.findSheet(reader.sheetNames()[s]));
        EXPECT_EQ(reader.rows(), expected[s]);
        EXPECT_EQ(reader.header(), job.names);
    }
    // The loop leaves Sheet2 selected, so this is the last row of all and carries the number
    // 88000.
    EXPECT_EQ(reader.text(reader.rows() - 1, 0), std::to_string(kRows)) << "numbered on across the sheets";
    ASSERT_TRUE(reader.findSheet("Sheet2"));
    EXPECT_EQ(reader.text(1, 0), std::to_string(xls::Writer::kMaxDataRows + 1));
}

TEST(ReportWorkbook, ACancelledExportLeavesNothingAndTheOldFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("report.xls");
    exceltest::WriteBytes(path, "the last export");
    att::ReportExportJob job{path, {"Name"}, {3}, std::vector<QString>(1000, att::JoinCells({"", "", "1", "Ada"}))};
    int asked = 0;
    // The answer turns to "cancel" at the 501st question. The writer therefore has to ask more
    // than 500 times over 1000 rows, or the export would finish and the test fail.
    const att::ReportExportResult result = att::WriteReportXls(job, [&] { return ++asked > 500; });
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(exceltest::ReadBytes(path), "the last export");
    // The old file must be the folder's only entry, so anything the writer put beside it has been
    // removed.
    EXPECT_EQ(exceltest::FolderEntries(dir.Path()), std::vector<std::string>{"report.xls"});
}

TEST(ReportWorkbook, ChosenNamesWithoutExtensionGetXls)
{
    // A closing dot does not count as an extension and is not doubled; ".XLS" keeps its case; a
    // dot in the folder's name or at the front of the file's name is no extension; "May.2024"
    // already has one and stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a/report", "/tmp/a/report.xls"}, {"/tmp/a/report.", "/tmp/a/report.xls"},
        {"/tmp/a/report.xls", "/tmp/a/report.xls"}, {"/tmp/a/report.XLS", "/tmp/a/report.XLS"},
        {"/tmp/a.b/report", "/tmp/a.b/report.xls"}, {"/tmp/a/.report", "/tmp/a/.report.xls"},
        {"/tmp/a/May.2024", "/tmp/a/May.2024"}};
    for (const auto& [chosen, written] : cases) EXPECT_EQ(att::ReportExportPath(chosen), written) << chosen;
}

}  // namespace

// The report's pop-ups put their captions and boxes in their own places: the choice of an exception's
// handling, the note of a row and the columns of an export.
TEST(ReportPopups, CaptionsAndBoxesStandInTheirPlaces)
{
    // This test has no fixture, so it creates the application itself; Qt allows no widget before
    // that.
    TestApp();
    UseEnglishTexts();
    CAttExceptionHandling choice;
    choice.EnsureInitialised();
    CAttReport5EditRemarkDlg note("Wang Fang", "2024-05-02", "");
    note.EnsureInitialised();
    CAttReportExportColumnSelDlg columns({"No.", "Name"});
    columns.EnsureInitialised();
    // A long choice scrolled to its end: its bar runs down the list's whole side, the thumb at its foot.
    std::vector<std::string> many;
    // 58 names, as many as the daily list offers, so that the list has something to scroll.
    for (int c = 1; c <= 58; ++c) many.push_back("Column " + std::to_string(c));
    CAttReportExportColumnSelDlg daily(many);
    daily.EnsureInitialised();
    daily.show();
    QListView* list = daily.Columns()->List();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    // QRect::bottom() is top + height - 1, the last row of pixels inside, hence the - 1 on the bar
    // as well. A bar 200 high that starts at y = 1 ends at y = 200.
    EXPECT_EQ(bar->mapTo(list, QPoint(0, bar->height() - 1)).y(), list->contentsRect().bottom());
    // Places are relative to each control's parent, as geometry() gives them. The add clock
    // caption ends at x = 0 + 145 and its box starts at 155; the add leave caption ends at 175 +
    // 90 = 265 and its box starts at 275, so both keep a gap of 10.
    const struct {
        const char* what;
        QWidget* control;
        QRect place;
    } cases[] = {{"add clock caption", choice.FieldLabel(kAddClock), {0, 100, 145, 30}},
                 {"add leave caption", choice.FieldLabel(kAddLeave), {175, 100, 90, 30}},
                 {"add clock box", choice.CheckBox(kAddClock), {155, 100, 18, 18}},
                 {"add leave box", choice.CheckBox(kAddLeave), {275, 100, 18, 18}},
                 {"note title", note.Control(1104), {15, 10, 300, 35}},
                 {"note name", note.FieldLabel(1159), {75, 80, 480, 30}},
                 {"note date", note.FieldLabel(1024), {75, 135, 480, 30}},
                 {"note caption", note.FieldLabel(1183), {75, 190, 80, 30}},
                 {"columns' all / none", columns.FieldLabel(1106), {55, 60, 90, 30}},
                 {"columns' box", columns.Columns()->Toggle(), {30, 60, 18, 18}}};
    for (const auto& c : cases) {
        // Fatal on purpose: an id without a control would otherwise be dereferenced in the next
        // check.
        ASSERT_NE(c.control, nullptr) << c.what;
        EXPECT_EQ(c.control->geometry(), c.place) << c.what;
    }
}
