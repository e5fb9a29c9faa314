// The import dialog as the operator meets it: opened from the staff page with seven simulated
// terminals online (two pages), "Database" ticked, a workbook chosen through the file-dialog seam,
// terminals ticked, Import with the rows following the run (a second run adding to them) and the Finish
// tip, the box of the rows refused, the status boxes with their reasons, the template download, and
// the staff page showing the persons stored once the dialog closes. Screenshots of the dialog after
// an import with a refused row, and of the box that tells of it.
#include <QTest>

#include <atomic>
#include <set>

#include "personnel/PersonImportDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/ListSearch.h"
#include "tests/personnel/ExportFixture.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

namespace {

CPersonInfoMngDlg* StaffPage() { return TSingleton<CPersonInfoMngDlg>::GetInstance(); }

class ImportDialog : public PersonnelFixture {
protected:
    void SetUp() override
    {
        TestApp();
        simLog = [this](const std::string& line) {
            if (line.find("type=IMPORT_BATCH") == std::string::npos) return;
            ++(line.find("result=delayed") != std::string::npos ? batchesDelayed : batchesAnswered);
        };
        Start(7);
        if (!StaffPage()->IsInitialised()) {
            StaffPage()->Create(nullptr);
            StaffPage()->resize(1756, 906);
            StaffPage()->show();
        }
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& r) {
            requests.push_back(r);
            return chosen;
        });
        folder = dir.Path() + "/lists";
        std::filesystem::create_directories(folder + "/Picture");
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        ui::SetFileDialogResponder({});
        PersonnelFixture::TearDown();
    }

    int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            boxes.push_back(ToUtf8(box->GetText()));
            if (boxes.back().find("refused") != std::string::npos) {
                EXPECT_TRUE(SaveShot(box, "personnel-import-refused"));
            }
            return plat::IDOK;
        }
        if (auto* dialog = dynamic_cast<CPersonImportDlg*>(w)) {
            dialog->m_nFinishHoldMs = 0;
            if (onDialog) onDialog(*dialog);
            dialog->OnCommand(CPersonImportDlg::IDC_CLOSE, plat::BN_CLICKED);
            return plat::IDCANCEL;
        }
        return plat::IDCANCEL;
    }
    void Pick(CPersonImportDlg& d, int item, const std::string& path)
    {
        chosen = path;
        d.OnMessage(widgets::CBEX_SELECT, 0, item);
    }
    // Presses Import and waits for the end; true when the Finish tip came.
    static bool PressImport(CPersonImportDlg& d)
    {
        d.OnCommand(CPersonImportDlg::IDC_IMPORT, plat::BN_CLICKED);
        EXPECT_TRUE(PumpUntil([&] { return !d.Saving(); }));
        QCoreApplication::processEvents();
        return d.IsTipShown(TIP_FINISH);
    }
    static std::string Cells(CShowInfo* row)
    {
        std::string text;
        for (int id = 1044; id <= 1048; ++id) text += row->CellText(id).toStdString() + "|";
        return text;
    }
    // A staff list of n persons with their pictures.
    std::string Workbook(int n)
    {
        const std::string path = folder + "/staff.xls";
        xls::Writer w;
        std::vector<xls::Column> columns;
        for (LangKey k : personnel::ImportColumnKeys()) columns.push_back({ToUtf8(GetLangText(k))});
        EXPECT_TRUE(w.create(path) && w.addSheet("Sheet1", columns));
        const char* names[] = {"Ada Moreau", "Ben Okafor", "Chen Jing", "Dana Silva", "Eli Novak"};
        for (int i = 0; i < n; ++i) {
            const std::string name = names[i % 5] + std::string(i >= 5 ? " " + std::to_string(i) : "");
            const std::string picture = "p" + std::to_string(i) + ".jpg";
            std::ofstream(folder + "/Picture/" + picture, std::ios::binary) << exporttest::Face(name);
            std::vector<std::string> row(personnel::kImportColumnCount);
            row[1] = name;
            row[6] = "1990-05-13";
            row[12] = std::to_string(1000 + i);
            row[14] = i == 3 ? "missing.jpg" : picture;
            EXPECT_TRUE(w.appendRow(row).IsWritten());
        }
        EXPECT_TRUE(w.close());
        return path;
    }

    std::string chosen, folder;
    std::vector<ui::FileDialogRequest> requests;
    std::vector<std::string> boxes;
    std::function<void(CPersonImportDlg&)> onDialog;
    // Batches the terminals took and held back their answer to ("delay"), and batches they answered.
    std::atomic<int> batchesDelayed{0}, batchesAnswered{0};
};

}  // namespace

TEST_F(ImportDialog, AWorkbookGoesToTheDatabaseAndTheTickedTerminals)
{
    const std::string book = Workbook(8);
    // The staff page lists all staff: nobody yet.
    CPersonInfoMngControl* staff = CPersonInfoMngControl::GetInstance();
    StaffPage()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
    StaffPage()->SearchCombo()->SetCurSel(personnel::SEARCH_ALL);
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    ASSERT_TRUE(PumpUntilSettled([&] {
        staff->WaitIdle();
        return true;
    }));
    EXPECT_EQ(StaffPage()->TotalText(), "Total:0");
    bool finished = false;
    onDialog = [&](CPersonImportDlg& d) {
        EXPECT_TRUE(d.Checked(CPersonImportDlg::IDC_DATABASE));
        EXPECT_EQ(d.m_pager.pageCount, 2);  // seven terminals, six a page
        EXPECT_FALSE(d.TerminalBox(2)->isHidden());
        // Import without a source: the box, nothing read.
        EXPECT_TRUE(PressImport(d) == false);
        EXPECT_EQ(boxes, std::vector<std::string>{"Please select the import mode first"});

        Pick(d, 0, book);
        EXPECT_EQ(requests.back().kind, ui::FileDialogKind::Open);
        d.OnCommand(CPersonImportDlg::IDC_ROW_FIRST + 1, plat::BN_CLICKED);  // the second terminal
        d.OnCommand(CPersonImportDlg::IDC_SELECT_ALL, plat::BN_CLICKED);      // then all of the page
        EXPECT_EQ(CPersonImportControl::GetInstance()->GetSelectedCount(), 6);
        finished = PressImport(d);
        EXPECT_EQ(Cells(d.DatabaseView()), "Database|8|7|1||");
        EXPECT_NE(Cells(d.TerminalView(0)).find("|8|7|1|"), std::string::npos) << Cells(d.TerminalView(0));
        EXPECT_NE(Cells(d.TerminalView(5)).find("|8|7|1|"), std::string::npos) << Cells(d.TerminalView(5));
        EXPECT_TRUE(SaveShot(&d, "personnel-import"));
        // The refused row is told with its reason.
        EXPECT_EQ(boxes.back(), "1 row(s) refused: see the system log. First: Dana Silva:No such picture file, or it cannot be opened");
        // The second page: its terminal was not chosen, no counts.
        d.TurnPage(2);
        EXPECT_EQ(d.m_pager.currentPage, 2);
        EXPECT_NE(Cells(d.TerminalView(0)).find("|||"), std::string::npos) << Cells(d.TerminalView(0));

        // A second import of three rows in the same opening adds to the counters.
        d.TurnPage(1);
        Pick(d, 0, Workbook(3));
        EXPECT_TRUE(PressImport(d));
        EXPECT_EQ(Cells(d.DatabaseView()), "Database|11|10|1||");
        EXPECT_NE(Cells(d.TerminalView(0)).find("|11|10|1|"), std::string::npos) << Cells(d.TerminalView(0));
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_IMPORT, plat::BN_CLICKED);
    EXPECT_TRUE(finished);
    EXPECT_EQ(boxes.size(), 2u);
    // The staff page shows the ten persons stored without a search.
    ASSERT_TRUE(PumpUntilSettled([&] {
        staff->WaitIdle();
        return true;
    }));
    EXPECT_EQ(StaffPage()->TotalText(), "Total:10");
    // Six terminals hold the seven accepted persons; the one on the second page none.
    std::multiset<std::string> held;
    for (int t = 1; t <= 7; ++t) {
        const std::string dump = Cmd("dump " + std::to_string(t) + " persons");
        held.insert(dump.substr(dump.rfind("persons ")));
    }
    EXPECT_EQ(held, (std::multiset<std::string>{"persons 0", "persons 10", "persons 10", "persons 10", "persons 10",
                                                "persons 10", "persons 10"}));
    EXPECT_EQ(CPersonImportControl::GetInstance()->GetItemCount(), 0);  // emptied on close
}

// Stop pressed while the ticked terminal owes the answer to the import's batch (it answers 4 s late,
// within the batch's answer time): the window says that it waits for the terminals' answers until the
// import ends, and the terminal's counts say what it holds.
TEST_F(ImportDialog, StopWhileABatchsAnswerIsOwedWaitsForItAndCountsWhatTheTerminalHolds)
{
    const std::string book = Workbook(5);  // four persons go, the fourth row is refused
    for (int t = 1; t <= 7; ++t) Cmd("delay " + std::to_string(t) + " import 4000 1");
    bool ran = false;
    onDialog = [&](CPersonImportDlg& d) {
        Pick(d, 0, book);
        d.OnCommand(CPersonImportDlg::IDC_ROW_FIRST, plat::BN_CLICKED);
        d.OnCommand(CPersonImportDlg::IDC_IMPORT, plat::BN_CLICKED);
        ASSERT_TRUE(PumpUntil([&] { return batchesDelayed > 0; })) << "the terminal took the batch";
        ASSERT_TRUE(d.Saving());
        EXPECT_FALSE(d.StopNoteShown());
        d.OnCommand(CPersonImportDlg::IDC_STOP, plat::BN_CLICKED);
        EXPECT_TRUE(d.StopNoteShown());
        EXPECT_TRUE(SaveShot(&d, "personnel-import-stopped"));
        ASSERT_TRUE(PumpUntil([&] { return !d.Saving(); }));
        EXPECT_FALSE(d.StopNoteShown());
        ASSERT_TRUE(PumpUntil([&] { return batchesAnswered > 0; })) << "the late answer went";
        int held = 0;
        for (int t = 1; t <= 7; ++t) {
            const std::string dump = Cmd("dump " + std::to_string(t) + " persons");
            held += std::atoi(dump.c_str() + dump.rfind("persons ") + 8);
        }
        EXPECT_EQ(held, 4);
        EXPECT_NE(Cells(d.TerminalView(0)).find("|5|4|1|"), std::string::npos) << Cells(d.TerminalView(0));
        ran = true;
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_IMPORT, plat::BN_CLICKED);
    EXPECT_TRUE(ran);
}

TEST_F(ImportDialog, TheTemplateAndAnUnreadableWorkbook)
{
    onDialog = [&](CPersonImportDlg& d) {
        chosen = folder + "/template.xls";
        d.OnCommand(CPersonImportDlg::IDC_TEMPLATE, plat::BN_CLICKED);
        EXPECT_EQ(requests.back().kind, ui::FileDialogKind::Save);
        EXPECT_EQ(requests.back().defaultSuffix, "xls");
        EXPECT_TRUE(std::filesystem::exists(chosen));
        std::ofstream(folder + "/bad.xls") << "Name,Image path\n";
        Pick(d, 0, folder + "/bad.xls");
        PressImport(d);
        Pick(d, 1, folder + "/no-such-folder");
        EXPECT_EQ(requests.back().kind, ui::FileDialogKind::Folder);
        PressImport(d);
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_IMPORT, plat::BN_CLICKED);
    EXPECT_EQ(boxes, (std::vector<std::string>{"The list template is saved", "The import failed: the file is not an .xls workbook",
                                               "The import failed: the folder does not exist"}));
}
