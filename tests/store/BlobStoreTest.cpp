#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <thread>
#include <set>

#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/BlobStore.h"

namespace {

class BlobStoreTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetProgramFolder(dir.Path()); }
    void TearDown() override { plat::SetProgramFolder(""); }

    std::string Append(int kind, size_t size, char fill = 'x')
    {
        std::string bytes(size, fill);
        char ref[32] = "untouched";
        EXPECT_EQ(blob::Append(kind, bytes.data(), bytes.size(), ref), blob::kDone);
        return ref;
    }
    std::string RecordFile(int n) const { return blob::Folder(blob::kRecordPicture) + "/pic_" + std::to_string(n) + ".data"; }
    static std::string FileBytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A blob file of `size` bytes made of well-formed records (one big record is enough for the count).
    void Presize(int n, size_t size)
    {
        std::filesystem::create_directories(blob::Folder(blob::kRecordPicture));
        std::ofstream f(RecordFile(n), std::ios::binary);
        std::string bytes(size, '\0');
        f << bytes;
    }

    TempDir dir;
};

TEST_F(BlobStoreTest, ReferencesNameFileAndOffsetOfEachRecord)
{
    EXPECT_EQ(Append(blob::kRecordPicture, 500, 'a'), "1_0");
    EXPECT_EQ(Append(blob::kRecordPicture, 1000, 'b'), "1_504");
    EXPECT_EQ(std::filesystem::file_size(RecordFile(1)), 4u + 500 + 4 + 1000);
    // Other kinds keep their own files and numbering.
    EXPECT_EQ(Append(blob::kPersonPicture, 10), "1_0");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Data/Picture/User/pic_1.data"));

    std::vector<char> buf(blob::kPictureBufferSize);
    size_t len = 99;
    ASSERT_EQ(blob::Read(blob::kRecordPicture, "1_504", buf.data(), buf.size(), len), blob::kDone);
    EXPECT_EQ(std::string(buf.data(), len), std::string(1000, 'b'));
    ASSERT_EQ(blob::Read(blob::kRecordPicture, "1_0", buf.data(), buf.size(), len), blob::kDone);
    EXPECT_EQ(std::string(buf.data(), len), std::string(500, 'a'));
    // Into a string: exactly the record's bytes.
    std::string text;
    ASSERT_EQ(blob::Read(blob::kRecordPicture, "1_504", text), blob::kDone);
    EXPECT_EQ(text, std::string(1000, 'b'));
}

TEST_F(BlobStoreTest, RecordNeverCrossesTheFileLimit)
{
    // Ends exactly at 0x9FFFFF: stays in file 1; one byte more starts file 2.
    Presize(1, blob::kFileLimit - 4 - 100);
    EXPECT_EQ(Append(blob::kRecordPicture, 100), "1_" + std::to_string(blob::kFileLimit - 4 - 100));
    EXPECT_EQ(std::filesystem::file_size(RecordFile(1)), blob::kFileLimit);

    TempDir other;
    plat::SetProgramFolder(other.Path());
    Presize(1, blob::kFileLimit - 4 - 100);
    EXPECT_EQ(Append(blob::kRecordPicture, 101), "2_0");
    EXPECT_EQ(std::filesystem::file_size(RecordFile(1)), blob::kFileLimit - 4 - 100);
    // A record larger than a whole file lands alone in a fresh file; the next one moves on.
    EXPECT_EQ(Append(blob::kRecordPicture, blob::kFileLimit + 10), "3_0");
    EXPECT_EQ(Append(blob::kRecordPicture, 10), "4_0");
}

TEST_F(BlobStoreTest, CurrentFileIsTheHighestNumberPresent)
{
    Presize(1, 10);
    Presize(3, 20);
    EXPECT_EQ(Append(blob::kRecordPicture, 5), "3_20");
    Presize(3, blob::kFileLimit);
    EXPECT_EQ(Append(blob::kRecordPicture, 5), "4_0");
}

TEST_F(BlobStoreTest, TheCurrentFileIsFoundOnceAndKept)
{
    EXPECT_EQ(Append(blob::kRecordPicture, 100), "1_0");
    // A file that appears later is not looked for: appends never list the folder again.
    Presize(7, 10);
    EXPECT_EQ(Append(blob::kRecordPicture, 100), "1_104");
    // ... but a new program folder is looked at once.
    TempDir other;
    plat::SetProgramFolder(other.Path());
    Presize(5, 10);
    EXPECT_EQ(Append(blob::kRecordPicture, 100), "5_10");
}

TEST_F(BlobStoreTest, AFileDeletedOrReplacedUnderTheStoreIsWrittenByItsName)
{
    // The current file stays open between appends; what goes in after a data clearance or a file
    // put in its place must land in the file the reference names, not in the one that is gone.
    EXPECT_EQ(Append(blob::kRecordPicture, 100), "1_0");
    std::filesystem::remove(RecordFile(1));
    EXPECT_EQ(Append(blob::kRecordPicture, 50, 'n'), "1_0");
    std::filesystem::rename(dir.Write("other.bin", std::string(30, '\0')), RecordFile(1));
    EXPECT_EQ(Append(blob::kRecordPicture, 20, 'r'), "1_30");

    ASSERT_EQ(blob::Sync(blob::kRecordPicture, 1), blob::kDone);
    std::vector<char> buf(200);
    size_t len = 0;
    ASSERT_EQ(blob::Read(blob::kRecordPicture, "1_30", buf.data(), buf.size(), len), blob::kDone);
    EXPECT_EQ(std::string(buf.data(), len), std::string(20, 'r'));
    EXPECT_EQ(std::filesystem::file_size(RecordFile(1)), 30u + 4 + 20);
}

TEST_F(BlobStoreTest, FilesAreTheOperatorsOnlyAndNeverFollowedOrWaitedFor)
{
    EXPECT_EQ(Append(blob::kPersonPicture, 100, 'p'), "1_0");
    struct stat st {};
    ASSERT_EQ(::stat(RecordFile(1).c_str(), &st), -1) << "other kinds untouched";
    const std::string folder = blob::Folder(blob::kPersonPicture);
    ASSERT_EQ(::stat((folder + "/pic_1.data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const std::string& f : {folder, dir.Path() + "/Data/Picture", dir.Path() + "/Data"}) {
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }

    // In place of blob files: a FIFO (no writer ever comes) and a link to a file elsewhere.
    const std::string outside = dir.Write("outside.bin", std::string("\x03\x00\x00\x00" "abc", 7));
    ASSERT_EQ(::mkfifo((folder + "/pic_2.data").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/pic_3.data").c_str()), 0);
    std::vector<char> buf(256);
    size_t len = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(blob::Read(blob::kPersonPicture, "2_0", buf.data(), buf.size(), len), blob::kFailed);
    EXPECT_EQ(blob::Read(blob::kPersonPicture, "3_0", buf.data(), buf.size(), len), blob::kFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "nothing waited for";
    EXPECT_EQ(blob::Read(blob::kPersonPicture, "1_0", buf.data(), buf.size(), len), blob::kDone);

    // A new program folder whose highest file is the link: the next number is used, and the
    // file behind the link is never written.
    TempDir other;
    plat::SetProgramFolder(other.Path());
    std::filesystem::create_directories(blob::Folder(blob::kPersonPicture));
    ASSERT_EQ(::symlink(outside.c_str(), (blob::Folder(blob::kPersonPicture) + "/pic_4.data").c_str()), 0);
    EXPECT_EQ(Append(blob::kPersonPicture, 10), "5_0");
    EXPECT_EQ(std::filesystem::file_size(outside), 7u);
}

TEST_F(BlobStoreTest, TerminalListIsStoredAsCommaText)
{
    char ref[32] = {};
    std::string payload = blob::FormatIdList({3, 12, 7});
    ASSERT_EQ(blob::Append(blob::kDevIDList, payload.data(), payload.size(), ref), blob::kDone);
    EXPECT_STREQ(ref, "1_0");
    EXPECT_EQ(FileBytes(dir.Path() + "/Data/ModUserDev/dev_1.data"),
              std::string("\x06\x00\x00\x00" "3,12,7", 10));

    std::vector<int> ids{42};
    std::string text = "3,12, ,7,,x";
    blob::ParseIdList(text.data(), text.size(), ids);
    EXPECT_EQ(ids, (std::vector<int>{42, 3, 12, 7}));
}

TEST_F(BlobStoreTest, BadReferencesAndDamagedFilesFailWithLengthZero)
{
    Append(blob::kRecordPicture, 500);
    std::filesystem::create_directories(blob::Folder(blob::kSnapPicture));
    // A length word claiming 1000 bytes with 10 behind it; a length word beyond any buffer.
    std::ofstream(blob::Folder(blob::kSnapPicture) + "/pic_1.data", std::ios::binary)
        << std::string("\xE8\x03\x00\x00" "0123456789", 14) << std::string("\xFF\xFF\xFF\xFF" "ab", 6);
    std::ofstream(blob::Folder(blob::kSnapPicture) + "/pic_2.data", std::ios::binary);  // 0 bytes

    struct Case { int kind; const char* ref; size_t capacity; };
    const Case cases[] = {
        {blob::kRecordPicture, "abc", blob::kPictureBufferSize},
        {blob::kRecordPicture, "1_", blob::kPictureBufferSize},
        {blob::kRecordPicture, "_0", blob::kPictureBufferSize},
        {blob::kRecordPicture, "1_-4", blob::kPictureBufferSize},
        {blob::kRecordPicture, "-1_-5", blob::kPictureBufferSize},
        {blob::kRecordPicture, "0_0", blob::kPictureBufferSize},
        {blob::kRecordPicture, "1_0 ", blob::kPictureBufferSize},
        {blob::kRecordPicture, "1_99999999999", blob::kPictureBufferSize},
        {blob::kRecordPicture, "99_0", blob::kPictureBufferSize},      // missing file
        {blob::kRecordPicture, "1_504", blob::kPictureBufferSize},     // beyond the end
        {blob::kRecordPicture, "1_2", blob::kPictureBufferSize},       // inside a record: garbage length
        {blob::kRecordPicture, "1_0", 499},                             // longer than the buffer
        {3 + 1, "1_0", blob::kPictureBufferSize},                       // no such kind
        {blob::kSnapPicture, "1_0", blob::kPictureBufferSize},         // truncated record
        {blob::kSnapPicture, "1_14", blob::kPictureBufferSize},        // corrupt length word
        {blob::kSnapPicture, "2_0", blob::kPictureBufferSize},         // empty file
    };
    std::vector<char> buf(blob::kPictureBufferSize);
    for (const Case& c : cases) {
        size_t len = 12345;
        EXPECT_EQ(blob::Read(c.kind, c.ref, buf.data(), c.capacity, len), blob::kFailed) << c.ref;
        EXPECT_EQ(len, 0u) << c.ref;
        std::string text = "left over";
        EXPECT_EQ(blob::Read(c.kind, c.ref, text, c.capacity), blob::kFailed) << c.ref;
        EXPECT_EQ(text, "") << c.ref;
    }

    // Refused appends leave the reference alone.
    char ref[32] = "keep";
    EXPECT_EQ(blob::Append(blob::kRecordPicture, "x", 0, ref), blob::kFailed);
    EXPECT_STREQ(ref, "keep");
    EXPECT_EQ(blob::Append(7, "x", 1, ref), blob::kFailed);
    EXPECT_STREQ(ref, "keep");
}

TEST_F(BlobStoreTest, UnwritableFolderFailsAndLeavesReference)
{
    // A plain file where the folder should be.
    dir.Write("Data/Picture", "not a folder");
    char ref[32] = "keep";
    EXPECT_EQ(blob::Append(blob::kRecordPicture, "abc", 3, ref), blob::kFailed);
    EXPECT_STREQ(ref, "keep");
}

TEST_F(BlobStoreTest, ConcurrentAppendsGetDistinctOffsets)
{
    std::set<std::string> refs;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string bytes(100 + t, char('a' + t));
                char ref[32] = {};
                ASSERT_EQ(blob::Append(blob::kSnapPicture, bytes.data(), bytes.size(), ref), blob::kDone);
                std::lock_guard<std::mutex> lock(m);
                refs.insert(ref);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(refs.size(), 200u);
    std::vector<char> buf(200);
    for (const std::string& r : refs) {
        size_t len = 0;
        ASSERT_EQ(blob::Read(blob::kSnapPicture, r.c_str(), buf.data(), buf.size(), len), blob::kDone);
        EXPECT_EQ(std::string(buf.data(), len), std::string(len, char('a' + len - 100)));
    }
}

}  // namespace
