// The person import against the platform's store and attendance database: picture folders, the
// terminals' capacity and transfer through scripted terminal calls, a crash in the middle of an import,
// and the list template.
#include "personnel/StopNote.h"
#include "tests/personnel/ImportFixture.h"

namespace {

using namespace importtest;

// ---- picture folders ------------------------------------------------------------------------------------

TEST_F(ImportTest, PictureFolderFilesBecomePersons)
{
    const std::string folder = out + "/faces";
    std::filesystem::create_directories(folder + "/sub.jpg");  // a folder: passed over
    for (const char* f : {"Zhang San.jpg", "Li.bmp", "Wu.png", "Upper.JPG", "notes.txt", ".jpg"})
        std::ofstream(folder + "/" + f, std::ios::binary) << Face(f);
    ASSERT_EQ(::symlink("Zhang San.jpg", (folder + "/Alias.jpg").c_str()), 0);  // a link inside the folder
    ASSERT_EQ(RunImport(folder, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "5/4/1");  // ".jpg" has no name
    EXPECT_EQ(ImportLog(), (std::vector<std::string>{"0|1|Picture import: a file without a name"}));
    std::set<std::string> names;
    for (const auto& [id, p] : Persons()) {
        names.insert(p.szName);
        EXPECT_EQ(p.stBirthday.wYear * 10000 + p.stBirthday.byMonth * 100 + p.stBirthday.byDay, 19880808);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Zhang San", "Li", "Wu", "Alias"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Wu.jpg"));
    EXPECT_EQ(RunImport(out + "/no-such-folder", IMPORT_MODE_PICTURES), IMPORT_ERROR);
}

// Files of a picture's name that are no picture file: a link to a good face outside the folder, a FIFO, a text and a
// PNG that claims 30,000 x 30,000 pixels. Through the picture folder and through the workbook's
// "Image path" column each is refused with its log line, nothing of it is stored, and the import
// goes on without waiting on the FIFO.
TEST_F(ImportTest, FilesThatAreNoPictureFilesAreRefusedAndNothingOfThemIsStored)
{
    Picture("Ann.jpg");
    const std::string outside = out + "/outside.jpg";
    std::ofstream(outside, std::ios::binary) << Face("outside");
    ASSERT_EQ(::symlink(outside.c_str(), (pictures + "/link.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((pictures + "/pipe.jpg").c_str(), 0600), 0);
    Picture("notes.jpg", "Name,Card\nAnn,42\n");
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t side : {30000u, 30000u})
        for (int shift : {24, 16, 8, 0}) huge.push_back(char(side >> shift));
    Picture("huge.jpg", huge + std::string("\x08\x02\0\0\0", 5) + std::string(4000, '\0'));
    // Each with its reason, in the words of the person editor.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"huge", "The picture is not a JPEG, PNG or BMP image"},
        {"link", "No such picture file, or it cannot be opened"},
        {"notes", "The picture is not a JPEG, PNG or BMP image"},
        {"pipe", "The picture cannot be read"}};

    testing::internal::CaptureStderr();
    ASSERT_EQ(RunImport(pictures, IMPORT_MODE_PICTURES), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "5/1/4");
    std::vector<Cells> rows = {{{NAME, "Cy"}, {IMAGE, "Ann.jpg"}}};
    for (const auto& [name, reason] : refused) rows.push_back({{NAME, "Row " + name}, {IMAGE, name + ".jpg"}});
    Workbook(rows);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "10/2/8");  // the counts add up over runs
    const std::string log = testing::internal::GetCapturedStderr();

    std::vector<std::string> expected;
    for (const char* prefix : {"", "Row "})
        for (const auto& [name, reason] : refused) expected.push_back(std::string("0|1|") + prefix + name + ":" + reason);
    EXPECT_EQ(ImportLog(), expected);
    for (const auto& [name, reason] : refused)
        EXPECT_NE(log.find("picture " + pictures + "/" + name + ".jpg not taken"), std::string::npos) << log;
    std::set<std::string> names;
    std::map<unsigned, std::string> faces;
    for (const auto& [id, p] : Persons(&faces)) {
        names.insert(p.szName);
        EXPECT_EQ(faces[id], ReadFile(pictures + "/Ann.jpg"));
    }
    EXPECT_EQ(names, (std::set<std::string>{"Ann", "Cy"}));
}

// Pictures read ahead come back in the order asked for, whatever order their reading ends in (a PNG
// to convert takes longer than a JPEG), each with the answer ReadSourcePicture gives.
TEST_F(ImportTest, PicturesReadAheadComeBackInOrder)
{
    Picture("a.jpg");
    QImage shades(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < shades.height(); ++y)
        for (int x = 0; x < shades.width(); ++x) shades.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(shades.save(&buffer, "PNG"));
    Picture("big.png", png.toStdString());
    ASSERT_EQ(::symlink((out + "/outside").c_str(), (pictures + "/away").c_str()), 0);
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/x.jpg", std::ios::binary) << Face("x");
    const std::vector<std::pair<std::string, personnel::PictureRead>> asked = {
        {"big.png", personnel::PictureRead::Ok},         {"a.jpg", personnel::PictureRead::Ok},
        {"none.jpg", personnel::PictureRead::Unreadable}, {"away/x.jpg", personnel::PictureRead::Unreadable},
        {"a.jpg", personnel::PictureRead::Ok}};
    personnel::PictureReadAhead ahead;
    EXPECT_EQ(ahead.Take().read, personnel::PictureRead::Unreadable);  // nothing asked
    for (const auto& [file, read] : asked) ahead.Ask(pictures, pictures + "/" + file);
    for (const auto& [file, read] : asked) {
        SCOPED_TRACE(file);
        const personnel::SourcePicture picture = ahead.Take();
        EXPECT_EQ(picture.read, read);
        std::string direct;
        EXPECT_EQ(personnel::ReadSourcePicture(pictures, pictures + "/" + file, direct), read);
        EXPECT_TRUE(picture.bytes == direct);
    }
}

// A picture the folder held open refuses by what its read found (an over-size file, by its size) is
// refused so, opened once and logged once: not resolved and opened again to reach the same refusal.
TEST_F(ImportTest, APictureTheHeldFolderRefusesIsOpenedOnce)
{
    const std::string big = pictures + "/" + Picture("big.jpg", Padded(Face("big"), 600 << 10));
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    // Each open followed by its close: identical events in a row would be merged.
    ASSERT_GE(::inotify_add_watch(events, big.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    const plat::OutsideFolder held(pictures);
    std::string picture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(personnel::ReadSourcePicture(pictures, big, picture, &held), personnel::PictureRead::TooLarge);
    const std::string log = testing::internal::GetCapturedStderr();
    int opened = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(buffer + at)->len)
            opened += (reinterpret_cast<inotify_event*>(buffer + at)->mask & IN_OPEN) != 0;
    ::close(events);
    EXPECT_EQ(opened, 1);
    size_t lines = 0;
    for (size_t at = log.find("not taken"); at != std::string::npos; at = log.find("not taken", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

// The read-ahead's threads follow the cores the importing thread may run on, not the machine's: one
// core reads half as far ahead as two.
TEST(PictureReadAheadTest, ReadersFollowTheCoresTheThreadMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
    // The depth of a read-ahead made on a thread that may use the first `cores` allowed cores.
    auto depthOn = [&](int cores) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &some), ++taken;
        size_t depth = 0;
        std::thread([&] {
            if (::sched_setaffinity(0, sizeof some, &some) == 0) depth = personnel::PictureReadAhead().Depth();
        }).join();
        return depth;
    };
    const size_t one = depthOn(1);
    ASSERT_GT(one, 0u);
    EXPECT_EQ(depthOn(2), 2 * one);
}

// The read-ahead's threads check the pictures of the rows at once, within the one budget of memory the
// checks share: twelve rows of large pictures raise the import's peak by that budget and a little, as
// one thread would, not by one picture's memory for every thread. Progressive photos of 12 and 16 Mpx
// (36 and 46 MB of coefficients each), flat PNGs of 12.6 Mpx (37 MB decoded, then made JPEGs) are
// taken; flat arithmetic-coded frames of 16 Mpx in 363 bytes are refused before they cost anything.
TEST_F(ImportTest, LargePicturesAreCheckedWithinOneBudgetWhateverTheThreads)
{
    const struct {
        const char* what;
        std::string file, bytes;
        unsigned taken;
    } kinds[] = {
        {"12-Mpx progressive photos", "12.jpg", crafted::WrittenPhoto(4096, 3072, {.progressive = true}), 12},
        {"16-Mpx progressive photos", "16.jpg", crafted::WrittenPhoto(4608, 3456, {.progressive = true}), 12},
        {"flat PNGs of 12.6 Mpx", "flat.png", crafted::FlatPng(4096, 3072), 12},
        {"flat arithmetic-coded frames of 16 Mpx", "arith.jpg",
         crafted::Written(4608, 3456, {.progressive = true, .arithmetic = true}, [](int, int) { return crafted::Rgb{128, 128, 128}; }),
         0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        Picture(k.file, k.bytes);
        std::vector<Cells> rows;
        for (int i = 0; i < 12; ++i) rows.push_back({{NAME, k.file + std::to_string(i)}, {IMAGE, k.file}});
        Workbook(rows);
        const _stDeviceProgress before = Import()->DatabaseRow();
        const long long growth = usage::PeakGrowthMb([&] { EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED); });
        const _stDeviceProgress after = Import()->DatabaseRow();
        EXPECT_EQ(after.dwSuccess - before.dwSuccess, k.taken);
        EXPECT_EQ(after.dwFailed - before.dwFailed, 12 - k.taken);
        if (usage::kPeaksTell) {
            EXPECT_LT(growth, (plat::imaging::kPictureMemoryBudget >> 20) + 24);
        }
    }
}

// A sub-folder of the picture folder swapped again and again for a link to a folder outside it while
// the import's read-ahead reads the picture of row after row in it: a picture is read from inside the
// folder or refused, never from outside, whichever state of the folder the resolving and the opening
// of its path see.
TEST_F(ImportTest, AFolderSwappedForALinkWhileAnImportReadsLeadsNowhereOutside)
{
    const std::string inside = Face("inside"), outside = Face("outside");
    std::filesystem::create_directories(pictures + "/sub");
    Picture("sub/face.jpg", inside);
    std::filesystem::create_directories(out + "/outside");
    std::ofstream(out + "/outside/face.jpg", std::ios::binary) << outside;
    const std::string sub = pictures + "/sub", link = pictures + "/link";
    ASSERT_EQ(::symlink((out + "/outside").c_str(), link.c_str()), 0);
    for (int swap = 0; swap < 2; ++swap) {  // the file system trades names in one step
        if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) continue;
        if (errno == EINVAL || errno == ENOSYS) GTEST_SKIP() << "names cannot be traded here: " << std::strerror(errno);
        FAIL() << std::strerror(errno);
    }

    std::atomic<bool> stop = false;
    std::thread swapper([&] {  // the folder and the link trade names, each swap in one step
        while (!stop) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    size_t fromInside = 0, fromOutside = 0;
    {
        personnel::PictureReadAhead ahead;
        for (int asked = 0, taken = 0; taken < 3000; ++taken) {
            for (; asked < 3000 && asked < taken + int(ahead.Depth()); ++asked) ahead.Ask(pictures, sub + "/face.jpg");
            const personnel::SourcePicture picture = ahead.Take();
            fromInside += picture.read == personnel::PictureRead::Ok && picture.bytes == inside;
            fromOutside += picture.bytes == outside;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(fromOutside, 0u);
    EXPECT_GT(fromInside, 0u);
}

// ---- terminals ------------------------------------------------------------------------------------------

TEST_F(ImportTest, TerminalsTakeNoMoreThanTheSmallestFreeCount)
{
    Picture("a.jpg");
    std::vector<Cells> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({{NAME, "P" + std::to_string(i)}, {IMAGE, "a.jpg"}});
    Workbook(rows);
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2)});
    scripted.reqCount = {{FakeTerminal(1).hHandle, {1, 120}}, {FakeTerminal(2).hHandle, {0, 80}}};
    scripted.endResult = {{FakeTerminal(2).hHandle, 7}};
    ASSERT_EQ(Import()->SelectItem(1), 1);
    ASSERT_EQ(Import()->SelectItem(0), 1);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    EXPECT_EQ(scripted.Count("person 2"), 80u);
    EXPECT_EQ(scripted.Count("person 1"), 80u);
    EXPECT_EQ(Counts(Import()->DeviceRow(0)), "80/80/0");
    EXPECT_EQ(Counts(Import()->DeviceRow(1)), "80/0/80");  // its end refused the batch
    EXPECT_EQ(ImportLog().size(), 80u);
    EXPECT_EQ(ImportLog().front(), "2|1|P0:Import failed");
}

TEST_F(ImportTest, CapacityFailuresEndTheImportBeforeAnyRow)
{
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    ASSERT_EQ(Import()->SelectItem(1), 1);
    const struct {
        int result;
        int status;
        const char* log;
    } cases[] = {{12, IMPORT_LIST_FULL, "2|1|The list is full"},
                 {500, IMPORT_COUNT_FAILED, "2|1|Gets the number of imports"}};
    for (const auto& c : cases) {
        scripted.reqCount = {{FakeTerminal(2).hHandle, {c.result, 0}}};
        EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), c.status);
        EXPECT_EQ(ImportLog().back().rfind(c.log, 0), 0u) << ImportLog().back();
    }
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_TRUE(scripted.calls.empty());
}

TEST_F(ImportTest, StopEndsReadingAndSettlesWhatWasSent)
{
    Picture("a.jpg");
    std::vector<Cells> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({{NAME, "P" + std::to_string(i)}, {IMAGE, "a.jpg"}});
    Workbook(rows);
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // Stopped as the third row is read: the rows read are stored, sent and settled.
    Import()->ImportTask().SetSinks(
        [](size_t i, const _stDeviceProgress& row) {
            if (i == 0 && row.dwCount == 3) Import()->StopImport();
        },
        nullptr);
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/3/0");
    EXPECT_EQ(scripted.calls.back(), "end 1");
    EXPECT_EQ(scripted.Count("person"), 3u);
    EXPECT_EQ(Counts(Import()->DeviceRow(0)), "3/3/0");
}

// A terminal that took the whole batch and never answers for it: the import stopped while the answer is
// owed waits for it (the note names the terminal); Stop pressed again ends that wait, and the batch's
// persons fail, each with her line, and one line says the terminal may hold them.
TEST_F(ImportTest, StopPressedAgainEndsTheWaitForAnOwedAnswer)
{
    Picture("a.jpg");
    Workbook({{{NAME, "P0"}, {IMAGE, "a.jpg"}}, {{NAME, "P1"}, {IMAGE, "a.jpg"}}, {{NAME, "P2"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // Its end waits for the answer as the library's does: until the stop check says 2 (then 84), or until
    // the test lets it go.
    std::atomic<bool> letGo{false};
    int (*check)(void*) = nullptr;
    void* context = nullptr;
    personnel::BulkCalls calls = scripted.Calls();
    calls.stopWith = [&](int (*c)(void*), void* ctx) {
        check = c;
        context = ctx;
    };
    calls.owedMs = [](uint32_t, uint64_t) { return int64_t(600000); };
    calls.importEnd = [&, end = calls.importEnd](void* h) {
        end(h);
        Import()->StopImport();  // the terminal has the batch
        while (!letGo && check(context) != 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return letGo ? 1 : 84;
    };
    Import()->SetCalls(calls);
    Import()->SetImportSource(book, IMPORT_MODE_WORKBOOK);
    ASSERT_TRUE(Import()->StartImport(true));
    const bool owed = WaitUntil([] {
        const std::vector<personnel::OwedTerminal> o = Import()->OwedAnswers();
        return o.size() == 1 && o[0].deviceId == 1;
    });
    EXPECT_TRUE(owed) << "the silent terminal is waited for";
    if (owed) {
        EXPECT_NE(personnel::StopNote::Text(Import()->OwedAnswers()).find("Gate 1"), std::string::npos);
        EXPECT_GT(Import()->OwedAnswers()[0].until, std::time(nullptr) + 300) << "its batch's answer time";
    }
    EXPECT_TRUE(Import()->Running());
    Import()->StopImportAgain();
    const bool ended = WaitUntil([] { return !Import()->Running(); });
    letGo = true;
    EXPECT_TRUE(ended) << "Stop again ends the wait";
    ASSERT_TRUE(WaitUntil([] { return !Import()->Running(); }));
    EXPECT_EQ(Import()->LastStatus(), IMPORT_FINISHED);
    EXPECT_TRUE(Import()->OwedAnswers().empty());
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "3/3/0");
    EXPECT_EQ(Counts(Import()->DeviceRow(0)), "3/0/3");
    EXPECT_EQ(ImportLog(), (std::vector<std::string>{"1|1|P0:Import failed", "1|1|P1:Import failed", "1|1|P2:Import failed",
                                                     "1|1|Stopped unanswered: terminal may hold 3 failed"}));
}

TEST_F(ImportTest, AnEndedImportKeepsNothingOfItsRun)
{
    Picture("a.jpg");
    Workbook({{{NAME, "A"}, {IMAGE, "a.jpg"}}});
    Import()->SetDevices({FakeTerminal(1)});
    ASSERT_EQ(Import()->SelectItem(0), 1);
    // The run's transfer holds a copy of the calls; a token in them tells when the last copy goes.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    personnel::BulkCalls calls = scripted.Calls();
    calls.importEnd = [end = calls.importEnd, token](void* h) { return end(h); };
    Import()->SetCalls(calls);
    token.reset();
    calls = {};
    ASSERT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(scripted.Count("end"), 1u);
    Import()->SetCalls(scripted.Calls());  // the controller's own copy
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }, 3000));
}

// ---- a crash --------------------------------------------------------------------------------------------

constexpr int kKilledRows = 1000;

// The import that AKilledImportLosesNoRowItReportedStored runs in a process of its own: on the
// descriptor ORV_IMPORT_REPORT_FD it writes its program folder, then "stored N" each time the page
// hears of a stored row.
TEST_F(ImportTest, DISABLED_ImportReportingStoredRows)
{
    const char* fd = std::getenv("ORV_IMPORT_REPORT_FD");
    if (!fd) GTEST_SKIP();
    const int report = std::atoi(fd);
    auto say = [report](const std::string& line) { ASSERT_EQ(::write(report, line.data(), line.size()), ssize_t(line.size())); };
    std::vector<Cells> rows;
    for (int i = 0; i < kKilledRows; ++i)
        rows.push_back({{NAME, "P" + std::to_string(i)}, {ID, std::to_string(5000 + i)}, {IMAGE, Picture("p" + std::to_string(i) + ".jpg")}});
    Workbook(rows);
    Import()->ImportTask().SetSinks(
        [&](size_t i, const _stDeviceProgress& row) {
            if (i == 0 && row.dwSuccess > 0) say("stored " + std::to_string(row.dwSuccess) + "\n");
        },
        nullptr);
    say(dir.Path() + "\n");
    RunImport(book, IMPORT_MODE_WORKBOOK);
}

TEST_F(ImportTest, AKilledImportLosesNoRowItReportedStored)
{
    ChildTest child("ImportTest.DISABLED_ImportReportingStoredRows", "ORV_IMPORT_REPORT_FD");
    ASSERT_TRUE(child.Started());

    // Killed once the page has heard of a fifth of the rows as stored.
    std::string folder;
    unsigned reported = 0;
    child.ReadUntil(
        [&](const std::string& line) {
            if (folder.empty()) folder = line;
            else if (line.rfind("stored ", 0) == 0) reported = unsigned(std::stoul(line.substr(7)));
            return reported >= kKilledRows / 5;
        },
        120);
    EXPECT_TRUE(child.Kill());
    ASSERT_FALSE(folder.empty());
    ASSERT_GE(reported, unsigned(kKilledRows / 5));

    // Every row reported stored is in the child's store, with its picture.
    plat::SetProgramFolder(folder);
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < reported; ++i) ids.push_back(5000 + i);
    std::map<unsigned, std::string> faces;
    {
        CDataBaseOperation store;
        ASSERT_EQ(store.OpenDataBase(), 1);
        store.QueryLivePersonsByCustomizeIds(ids, [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&,
                                                      const char* picRef, const char*) {
            std::string face(blob::kPictureBufferSize, '\0');
            int length = 0;
            CRedundance::ReadPicture(picRef, blob::kPersonPicture, face.data(), length);
            faces[p.dwCustomizeID] = face.substr(0, size_t(length));
        });
        store.CloseDataBase();
    }
    plat::SetProgramFolder(dir.Path());
    EXPECT_EQ(faces.size(), ids.size());
    for (unsigned id : ids)
        EXPECT_EQ(faces[id], ReadFile(folder + "/out/Picture/p" + std::to_string(id - 5000) + ".jpg")) << id;
    std::filesystem::remove_all(folder);
}

TEST_F(ImportTest, ChoosingTerminalsKeepsOneRowEach)
{
    Import()->SetDevices({FakeTerminal(1), FakeTerminal(2), FakeTerminal(3)});
    ASSERT_EQ(Import()->SelectItem(1), 1);
    // Select-all on the page with terminal 2 already chosen.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Import()->SelectItem(i), 1);
    EXPECT_EQ(Import()->SelectItem(3), 0);
    EXPECT_EQ(Import()->GetSelectedCount(), 3);
    EXPECT_EQ(Import()->ImportTask().Rows().size(), 4u);
    EXPECT_EQ(Import()->UnselectItem(1), 1);
    EXPECT_EQ(Import()->UnselectItem(1), 0);
    EXPECT_EQ(Import()->IsItemSelected(1), 0);
    EXPECT_EQ(Import()->GetSelectedCount(), 2);
}

TEST_F(ImportTest, NothingToDoOrNoSource)
{
    EXPECT_EQ(RunImport(book, IMPORT_MODE_WORKBOOK, false), IMPORT_FINISHED);
    EXPECT_EQ(RunImport("", IMPORT_MODE_NONE, true), IMPORT_NO_SOURCE);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
}


// ---- the template ---------------------------------------------------------------------------------------

TEST_F(ImportTest, TheTemplateIsAnEmptyListOfTheLanguagesColumns)
{
    const std::string target = out + "/template.xls";
    std::ofstream(target) << "an older file";
    ASSERT_EQ(CPersonImportControl::CopyTemplate(target), 1);
    const exporttest::Sheet sheet = Read(target);
    ASSERT_EQ(sheet.size(), 1u);
    std::vector<std::string> names;
    for (LangKey k : personnel::ImportColumnKeys()) names.push_back(ToUtf8(GetLangText(k)));
    EXPECT_EQ(sheet[0], names);
    EXPECT_TRUE(std::filesystem::exists(CPersonImportControl::TemplateFile(LANGUAGE_ENGLISH)));
    EXPECT_EQ(CPersonImportControl::TemplateFile(LANGUAGE_RUSSIAN), "");
    EXPECT_EQ(RunImport(target, IMPORT_MODE_WORKBOOK), IMPORT_FINISHED);
    EXPECT_EQ(Counts(Import()->DatabaseRow()), "0/0/0");
    EXPECT_EQ(CPersonImportControl::CopyTemplate(out + "/no-such-folder/t.xls"), 2);
}

}  // namespace
