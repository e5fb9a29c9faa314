// An export over an older workbook with its pictures: the workbook and the pictures it names are one
// output. A stop (the program's close) at any step, a kill followed by the next start, and a full disk
// leave the older workbook and its "Picture" folder byte for byte, or the new workbook with every one
// of its pictures; and the system log says what happened.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <map>

#include "common/ChildTest.h"
#include "common/Wait.h"
#include "platform/win/Workers.h"
#include "tests/personnel/ExportFixture.h"

using namespace exporttest;

namespace {

constexpr int kPersons = 40;

// A file's size and checksum.
std::string Sum(const std::string& bytes)
{
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file, link and folder below a folder with its checksum, its target or "<dir>"; an export's
// staging folder (hidden) is left out when `staging` is false.
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const std::string& folder, bool staging = false)
{
    Tree tree;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().string().substr(folder.size() + 1);
        if (!staging && name.rfind(".Picture-export-", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        tree[name] = it->is_symlink() ? "-> " + std::filesystem::read_symlink(it->path()).string()
                     : it->is_directory() ? "<dir>"
                                          : Sum(ReadFile(it->path().string()));
    }
    return tree;
}

class ExportWhole : public ExportFixture {
protected:
    void TearDown() override
    {
        CExportControl::OnStepForTests({});
        plat::ResetStopForTests();
        ExportFixture::TearDown();
    }
    // Ana, Bo and Person 1 ... 40.
    void SetUp() override
    {
        ExportFixture::SetUp();
        ana = FillWithAnasPicture(kPersons);
        Add({.name = "Bo", .id = 9000001});
        bo = StorePicture(Face("Bo"), blob::kPersonPicture);
    }
    // The older output in `out`: staff.xls of everybody but Bo (the last) with Ana's picture, its
    // pictures, and what the operator keeps in "Picture" besides (a file, a folder, a link). Then
    // everybody gets Bo's picture, so that the next export's pictures differ from the older ones of the
    // same names.
    void MakeOlderOutput()
    {
        GivePictureToAll(ana);
        ASSERT_EQ(Run(EXPORT_STAFF, Workbook(), 1, kPersons + 1), EXPORT_FINISHED);
        dir.Write("out/Picture/kept.jpg", "the operator's");
        dir.Write("out/Picture/album/a.jpg", "the operator's album");
        std::filesystem::create_symlink("kept.jpg", out + "/Picture/link.jpg");
        GivePictureToAll(bo);
    }
    std::string Workbook() const { return out + "/staff.xls"; }
    std::string ana, bo;  // the two pictures' references

    // The new output is whole: its 42 rows, every picture it names with Bo's bytes, the operator's
    // files kept, nothing else beside them.
    void ExpectNewOutput(const Tree& older)
    {
        const Sheet sheet = Read(Workbook());
        ASSERT_EQ(sheet.size(), size_t(kPersons + 3));
        Tree expected = {{"staff.xls", Sum(ReadFile(Workbook()))}, {"Picture", "<dir>"}};
        for (const char* kept : {"Picture/kept.jpg", "Picture/album", "Picture/album/a.jpg", "Picture/link.jpg"})
            expected[kept] = older.at(kept);
        for (size_t r = 1; r < sheet.size(); ++r) {
            ASSERT_FALSE(sheet[r][14].empty()) << sheet[r][1];
            expected["Picture/" + sheet[r][14]] = Sum(Face("Bo"));
        }
        EXPECT_EQ(TreeOf(out, true), expected);
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Data/export-staging"));
    }
    std::string LastLogLine()
    {
        const std::vector<std::string> lines = PersonnelFixture::LogLines(LOG_LIST_EXPORT);
        return lines.empty() ? std::string() : lines.back();
    }
};

}  // namespace

// The program's close at each step: during the rows and while the older pictures are taken into the
// new set it stops the export and leaves the older output as it was; once the new pictures are being
// put in place the placement is finished, and the new output is whole. An honest export beside them.
TEST_F(ExportWhole, AStopLeavesTheOlderOutputOrTheWholeNewOne)
{
    struct Case {
        const char* step;  // where the close comes; nullptr: no close
        bool kept;         // the older output stays
    } cases[] = {{"row", true}, {"pictures", true}, {"aside", false}, {"placed", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step ? c.step : "no close");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        MakeOlderOutput();
        const Tree older = TreeOf(out);
        int rows = 0;
        CExportControl::OnStepForTests([&](const char* step) {
            // "row": at the tenth row.
            if (c.step && !std::strcmp(step, c.step) && (std::strcmp(step, "row") || ++rows == 10)) plat::RequestStop();
        });
        const int result = Run(EXPORT_STAFF, Workbook(), 1, kPersons + 2);
        CExportControl::OnStepForTests({});
        plat::ResetStopForTests();
        // What the stop left of the staging folder the next start removes.
        if (c.kept) {
            EXPECT_EQ(result, EXPORT_FAILED);
            EXPECT_EQ(TreeOf(out), older);
            EXPECT_EQ(LastLogLine(), "0|1|List export:stopped; nothing was written");
            CExportControl::RemoveLeftStaging();
            EXPECT_EQ(TreeOf(out, true), older);
        } else {
            EXPECT_EQ(result, EXPORT_FINISHED);
            EXPECT_EQ(LastLogLine(), "0|0|List export");
            CExportControl::RemoveLeftStaging();
            ExpectNewOutput(older);
        }
    }
}

// The export that AKillLeavesTheNextStartTheOlderOutput kills: the older output, a copy of it in
// "before", then a new export that blocks at the step ORV_EXPORT_STEP names after writing its program
// folder on the descriptor ORV_EXPORT_KILL_FD.
TEST_F(ExportWhole, DISABLED_ExportKilledAtAStep)
{
    const char* fd = std::getenv("ORV_EXPORT_KILL_FD");
    const char* at = std::getenv("ORV_EXPORT_STEP");
    if (!fd || !at) GTEST_SKIP();
    MakeOlderOutput();
    std::filesystem::copy(out, dir.Path() + "/before",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    CExportControl::OnStepForTests([&](const char* step) {
        if (std::strcmp(step, at)) return;
        const std::string line = dir.Path() + "\n";
        if (::write(std::atoi(fd), line.data(), line.size()) != ssize_t(line.size())) std::abort();
        for (;;) ::pause();
    });
    Run(EXPORT_STAFF, Workbook(), 1, kPersons + 2);
}

// A kill (kill -9, as a power cut) at each step of the export's end, then the next start: the older
// workbook and its pictures are there byte for byte, and nothing of the export is left. Killed while
// the older set goes (the export ended, its output placed), the new output stays and the rest goes.
TEST_F(ExportWhole, AKillLeavesTheNextStartTheOlderOutput)
{
    for (const char* step : {"pictures", "aside", "placed", "removing"}) {
        SCOPED_TRACE(step);
        ChildTest child("ExportWhole.DISABLED_ExportKilledAtAStep", "ORV_EXPORT_KILL_FD", {std::string("ORV_EXPORT_STEP=") + step});
        ASSERT_TRUE(child.Started());
        std::string folder;
        child.ReadUntil([&](const std::string& line) { return !(folder = line).empty(); }, 120);
        ASSERT_FALSE(folder.empty()) << "the export did not reach the step";
        EXPECT_TRUE(child.Kill());
        const bool placed = !std::strcmp(step, "removing");
        const Tree shown = TreeOf(folder + "/out");
        if (placed) {
            EXPECT_NE(TreeOf(folder + "/out", true), shown) << "the older set is still there";
        }
        plat::SetProgramFolder(folder);
        CExportControl::StartRemovingLeftStaging();
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        plat::SetProgramFolder(dir.Path());
        EXPECT_EQ(TreeOf(folder + "/out", true), placed ? shown : TreeOf(folder + "/before", true));
        EXPECT_FALSE(std::filesystem::exists(folder + "/Data/export-staging"));
        std::filesystem::remove_all(folder);
    }
}

// A full disk (a small tmpfs, filled but for a picture and a half; the superuser's only): the export
// fails, says so with the folder, and leaves the older output as it was.
TEST_F(ExportWhole, AFullDiskLeavesTheOlderOutputAndSaysSo)
{
    if (::geteuid() != 0 || ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{out};
    MakeOlderOutput();
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(out.c_str(), &fs), 0);
    const uint64_t room = uint64_t(fs.f_bavail) * fs.f_frsize, picture = Face("Bo").size();
    ASSERT_GT(room, picture * 2);
    dir.Write("out/filler", std::string(size_t(room - picture * 3 / 2), 'x'));
    const Tree older = TreeOf(out);

    EXPECT_EQ(Run(EXPORT_STAFF, Workbook(), 1, kPersons + 2), EXPORT_FAILED);
    EXPECT_EQ(TreeOf(out, true), older);
    EXPECT_TRUE(NamesFolder(LastLogLine(), "0|1|List export:failed:the disk is full (", out, ")")) << LastLogLine();
}
