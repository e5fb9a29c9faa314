// The export dialog as the operator meets it: opened from the staff and visitor pages after a search
// (the ticked count or the total shown, the selection emptied when it closes), the file chosen
// through the file-dialog seam, Please Wait while it runs, the Finish tip, the "Export error" box
// with its reason, the picture check box, and the record pages' entry the program installs.
// Screenshots of its four kinds and of its Chinese look.
#include <QTest>

#include <atomic>
#include <cstring>

#include "app/PersonnelLinks.h"
#include "common/Wait.h"
#include "personnel/ExportDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/VisitorInfoMngDlg.h"
#include "personnel/core/ListSearch.h"
#include "platform/win/Workers.h"
#include "tests/personnel/ExportFixture.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/RecordExport.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

using namespace exporttest;

namespace {

CPersonInfoMngDlg* StaffPage() { return TSingleton<CPersonInfoMngDlg>::GetInstance(); }
CVisitorInfoMngDlg* VisitorPage() { return TSingleton<CVisitorInfoMngDlg>::GetInstance(); }

class ExportDialog : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        for (plat::Window* page : {static_cast<plat::Window*>(StaffPage()), static_cast<plat::Window*>(VisitorPage())}) {
            if (page->IsInitialised()) continue;
            page->Create(nullptr);
            page->resize(1756, 906);
            page->show();
        }
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& r) {
            requests.push_back(r);
            return chosen;
        });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        ui::SetFileDialogResponder({});
        ui::InstallRecordExport({});
        Staff()->WaitIdle();
        Visitors()->WaitIdle();
        ExportFixture::TearDown();
    }

    int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            boxes.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        }
        if (auto* dialog = dynamic_cast<CExportDlg*>(w)) {
            dialog->m_nFinishHoldMs = 0;
            shown.push_back(dialog->FieldLabel(CExportDlg::IDC_COUNT)->text().toStdString());
            if (onDialog) onDialog(*dialog);
            dialog->OnCommand(CExportDlg::IDC_CLOSE, plat::BN_CLICKED);
            return plat::IDCANCEL;
        }
        return plat::IDCANCEL;
    }
    // The progress line under the texts: "written / to write" while and after an export runs.
    static std::string Progress(CExportDlg& dialog)
    {
        return dialog.FieldLabel(CExportDlg::IDC_PROGRESS)->text().toStdString();
    }
    // Presses Export and waits for the result; true when the Finish tip came.
    static bool PressExport(CExportDlg& dialog)
    {
        dialog.OnCommand(CExportDlg::IDC_EXPORT, plat::BN_CLICKED);
        const bool waited = dialog.IsTipShown(TIP_PLEASE_WAIT);
        EXPECT_TRUE(PumpUntil([&] { return !dialog.Saving(); }));
        return waited && dialog.IsTipShown(TIP_FINISH) && !dialog.IsTipShown(TIP_PLEASE_WAIT);
    }
    template <class Page>
    static void SearchAll(Page* page)
    {
        page->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
        page->SearchCombo()->SetCurSel(personnel::SEARCH_ALL);
        page->OnCommand(Page::IDC_SEARCH, plat::BN_CLICKED);
        for (int i = 0; i < 5; ++i) {
            page->Control().WaitIdle();
            QCoreApplication::processEvents();
        }
    }

    // The build's language files; the data stays in the test's folder.
    void UseLanguage(int language)
    {
        plat::SetProgramFolder(testhome::LanguageFolder());
        CLanguage::GetInstance()->SetLanguage(language);
        plat::SetProgramFolder(dir.Path());
    }

    std::string chosen;
    std::vector<ui::FileDialogRequest> requests;
    std::vector<std::string> boxes, shown;
    std::function<void(CExportDlg&)> onDialog;
};

}  // namespace

TEST_F(ExportDialog, StaffPageExportsTheTickedPersonsAndEmptiesTheSelection)
{
    for (const char* name : {"Ana", "Bo", "Cy"}) Add({.name = name, .group = "Sales", .face = Face(name)});
    SearchAll(StaffPage());
    StaffPage()->OnCheckBox(2);  // Bo
    ASSERT_EQ(Staff()->GetSelectedCount(), 1);
    chosen = out + "/staff.xls";
    bool finished = false;
    onDialog = [&](CExportDlg& d) {
        EXPECT_EQ(d.Kind(), EXPORT_STAFF);
        EXPECT_TRUE(d.Checked(CExportDlg::IDC_PICTURES));
        EXPECT_EQ(Progress(d), "");
        EXPECT_TRUE(SaveShot(&d, "personnel-export-staff"));
        finished = PressExport(d);
        EXPECT_TRUE(d.isVisible());  // open for another export
        EXPECT_EQ(Progress(d), "1 / 1");  // the rows written, of the rows to write
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    EXPECT_EQ(shown, std::vector<std::string>{"1"});
    EXPECT_TRUE(finished);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(requests[0].initialPath, "Staff list.xls");
    EXPECT_EQ(requests[0].defaultSuffix, "xls");
    const Sheet sheet = Read(chosen);
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[1][1], "Bo");
    EXPECT_TRUE(std::filesystem::exists(out + "/Picture/" + sheet[1][14]));
    // Closed: no one is ticked any more.
    EXPECT_EQ(Staff()->GetSelectedCount(), 0);
    EXPECT_FALSE(StaffPage()->m_checkStates[2]);

    // Nothing ticked: the whole search is shown and exported; without pictures this time, and a
    // second export from the same dialog after a file dialog that was cancelled.
    shown.clear();
    onDialog = [&](CExportDlg& d) {
        QTest::mouseClick(d.CheckBox(CExportDlg::IDC_PICTURES), Qt::LeftButton);
        EXPECT_FALSE(d.Checked(CExportDlg::IDC_PICTURES));
        chosen.clear();
        d.OnCommand(CExportDlg::IDC_EXPORT, plat::BN_CLICKED);
        EXPECT_FALSE(d.Saving());
        EXPECT_FALSE(d.IsTipShown(TIP_PLEASE_WAIT));
        chosen = out + "/all.xls";
        d.OnCommand(CExportDlg::IDC_EXPORT, plat::BN_CLICKED);
        EXPECT_EQ(Progress(d), "0 / 3");  // from the start of the run
        EXPECT_TRUE(PumpUntil([&] { return !d.Saving(); }));
        EXPECT_TRUE(d.IsTipShown(TIP_FINISH));
        EXPECT_EQ(Progress(d), "3 / 3");
        EXPECT_TRUE(SaveShot(&d, "personnel-export-staff-done"));
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    EXPECT_EQ(shown, std::vector<std::string>{"3"});
    const Sheet all = Read(out + "/all.xls");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3][14], "");
}

TEST_F(ExportDialog, AFailedExportSaysWhyAndTheDialogStays)
{
    Add({.name = "Ana"});
    SearchAll(StaffPage());
    const std::string readOnly = out + "/kept.xls";
    std::ofstream(readOnly) << "an older list";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    const std::pair<std::string, const char*> cases[] = {
        {out + "/no such folder/staff.xls", "The export failed: the folder does not exist"},
        {readOnly, "The export failed: the file is read-only"},
    };
    for (const auto& [path, box] : cases) {
        SCOPED_TRACE(path);
        boxes.clear();
        chosen = path;
        onDialog = [&](CExportDlg& d) {
            EXPECT_FALSE(PressExport(d));
            EXPECT_FALSE(d.IsTipShown(TIP_PLEASE_WAIT));
            EXPECT_TRUE(d.Ctrl<CMyButton>(CExportDlg::IDC_EXPORT)->isEnabled());
        };
        StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
        EXPECT_EQ(boxes, std::vector<std::string>{box});
    }
    EXPECT_EQ(exporttest::ReadFile(readOnly), "an older list");
}

// An export over an older one of many pictures ends (the dialog's Finish) once its output is placed:
// the older set, kept aside in the staging folder, is removed afterwards by a worker the dialog does not
// wait for (held here until the dialog has ended), and is gone after, with its record.
TEST_F(ExportDialog, TheDialogEndsWhenTheOutputIsPlacedAndTheOlderSetGoesAfter)
{
    for (const char* name : {"Ana", "Bo", "Cy"}) Add({.name = name, .face = Face(name)});
    SearchAll(StaffPage());
    constexpr size_t kOlder = 2000;
    for (size_t i = 1; i <= kOlder; ++i) dir.Write("out/Picture/older " + std::to_string(i) + ".jpg", "an older picture");
    auto staged = [&] {
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().filename().string().rfind(".Picture-export-", 0) == 0)
                for (const auto& f : std::filesystem::recursive_directory_iterator(e.path())) files += f.is_regular_file();
        return files;
    };
    std::atomic<bool> ended{false};
    std::atomic<int> removals{0};
    CExportControl::OnStepForTests([&](const char* step) {
        if (std::strcmp(step, "removing")) return;
        ++removals;
        EXPECT_TRUE(WaitFor([&] { return ended.load(); })) << "the removal was waited for";
    });
    size_t olderAtTheEnd = 0;
    chosen = out + "/staff.xls";
    onDialog = [&](CExportDlg& d) {
        EXPECT_TRUE(PressExport(d));
        olderAtTheEnd = staged();
        ended = true;
    };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    EXPECT_EQ(olderAtTheEnd, kOlder) << "the dialog ended with the older set aside, whole";
    EXPECT_TRUE(WaitFor([&] { return exceltest::FolderEntries(out).size() == 2; }));
    CExportControl::OnStepForTests({});
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(exceltest::FolderEntries(out), (std::vector<std::string>{"Picture", "staff.xls"}));
    EXPECT_EQ(exceltest::FolderEntries(out + "/Picture").size(), kOlder + 3);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(dir.Path() + "/Data/export-staging"); }));
}

// The export runs on a worker named for what it does (the close's log names a worker still running):
// with no worker of that name to be had, nothing is written.
TEST_F(ExportDialog, TheExportRunsOnAWorkerNamedForIt)
{
    Add({.name = "Ana"});
    SearchAll(StaffPage());
    chosen = out + "/staff.xls";
    plat::RefuseWorkerForTests("staff list export");
    onDialog = [&](CExportDlg& d) { EXPECT_FALSE(PressExport(d)); };
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    plat::RefuseWorkerForTests("");
    EXPECT_FALSE(std::filesystem::exists(chosen));
}

TEST_F(ExportDialog, VisitorPageShowsItsTotal)
{
    Add({.name = "Visitor Hu", .kind = 1, .owner = "Zhang Wei", .begin = DT(2024, 5, 1, 8), .end = DT(2024, 5, 31, 18)});
    Add({.name = "Visitor Lin", .kind = 3, .owner = "Li Na", .effect = 5});
    SearchAll(VisitorPage());
    chosen = out + "/visitors.xls";
    onDialog = [&](CExportDlg& d) {
        EXPECT_EQ(d.Kind(), EXPORT_VISITORS);
        EXPECT_TRUE(SaveShot(&d, "personnel-export-visitors"));
        EXPECT_TRUE(PressExport(d));
    };
    VisitorPage()->OnCommand(CVisitorInfoMngDlg::IDC_EXPORT, plat::BN_CLICKED);
    EXPECT_EQ(shown, std::vector<std::string>{"2"});
    EXPECT_EQ(requests.at(0).initialPath, "Visitor list.xls");
    EXPECT_EQ(Read(chosen).size(), 3u);
}

TEST_F(ExportDialog, RecordPagesReachItThroughTheEntryTheProgramInstalls)
{
    const Someone ana{.name = "Ana", .group = "R&D", .face = Face("Ana")};
    const uint32_t a = Add(ana);
    Pass(ana, a, DT(2024, 5, 2, 8, 30, 1), 3, Face("snap 1"), 1, 36500);
    Pass(ana, a, DT(2024, 5, 2, 17, 45, 9), 3, Face("snap 2"), 1, 37010);
    ui::RecordExportRequest request{.kind = EXPORT_RECORDS, .total = 2, .searchKind = ST_RECORD_ALL};
    request.settings.dwbTEnable = 1;
    EXPECT_FALSE(ui::RunRecordExport(StaffPage(), request));  // nothing installed yet

    app::InstallRecordExport();
    chosen = out + "/records.xls";
    onDialog = [&](CExportDlg& d) {
        EXPECT_EQ(d.Kind(), EXPORT_RECORDS);
        EXPECT_TRUE(SaveShot(&d, "personnel-export-records"));
        EXPECT_TRUE(PressExport(d));
    };
    EXPECT_TRUE(ui::RunRecordExport(StaffPage(), request));
    EXPECT_EQ(shown, std::vector<std::string>{"2"});
    EXPECT_EQ(requests.at(0).initialPath, "Pass records.xls");
    const Sheet sheet = Read(chosen);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[1][13], "37.0°C");
    EXPECT_EQ(sheet[2][13], "36.5°C");

    request.kind = EXPORT_VISITOR_RECORDS;
    request.searchKind = ST_VISITOR_RECORD_ALL;
    request.total = 37;
    onDialog = [&](CExportDlg& d) {
        EXPECT_EQ(d.Kind(), EXPORT_VISITOR_RECORDS);
        EXPECT_TRUE(SaveShot(&d, "personnel-export-visitor-records"));
    };
    EXPECT_TRUE(ui::RunRecordExport(StaffPage(), request));
}

TEST_F(ExportDialog, ChineseLook)
{
    UseLanguage(LANGUAGE_CHINESE);
    CExportDlg dialog(EXPORT_STAFF);
    dialog.m_nShowCount = 128;
    onDialog = [&](CExportDlg& d) {
        EXPECT_EQ(d.Ctrl<CMyButton>(CExportDlg::IDC_EXPORT)->text().toStdString(), "导出");
        d.SetChecked(CExportDlg::IDC_PICTURES, false);
        EXPECT_TRUE(SaveShot(&d, "personnel-export-staff-chinese"));
    };
    dialog.setParent(StaffPage(), dialog.windowFlags());
    plat::DoModal(&dialog);
    UseLanguage(LANGUAGE_ENGLISH);
    EXPECT_EQ(shown, std::vector<std::string>{"128"});
}
