// The ID-card reader stand-ins and their loader: each reader kind loaded from a folder of the test's
// own and driven through the call sequence the person editor makes, against a simulated reader
// folder; what the loader reports of a library or function it cannot find; and the libraries found
// beside the executable whatever program folder ORVANTIS_HOME names.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/idcard/ReaderLibraries.h"
#include "platform/idcard/sim/SimReader.h"
#include "platform/win/ProgramFolder.h"

// Tests lay a card as plain files in a temporary reader folder, load copies of the reader
// libraries from a second one, and run an attempt whose results and call log are then compared
// with expected values. The environment variable named by sim::kFolderVariable ties the two
// together: it tells the libraries where the reader folder is, and unsetting it stands for no
// reader attached. A library must be loaded through Load before Attempt, which uses whatever
// function table the loader holds. Calls empties the log as it reads it, so each look covers just
// the calls made since the last one. The last two tests work as a pair, one starting a copy of
// this executable that runs the other.
extern char** environ;

using namespace idcard;
namespace fs = std::filesystem;

namespace {

// Each name here must be one LibraryFileName knows. It returns null for an unknown name, and the
// copy loops below build a path from its result without a check.
const char* const kWindowsNames[] = {"SDTAPI.DLL", "termb.dll", "HXReadIDCardAPI.dll", "DLL_File.dll"};

// GBK bytes of the texts on the test card.
const std::string kName = "\xD5\xC5\xC8\xFD";         // 张三
const std::string kFemale = "\xC5\xAE";               // 女
const std::string kHan = "\xBA\xBA";                  // 汉
const std::string kAddress = "\xB1\xB1\xBE\xA9\xCA\xD0";  // 北京市
const std::string kId = "11010519850307002X";

// The card's photo: a 24-bit 102 x 126 BMP, rows from the bottom up, each padded to 308 bytes.
std::string PixelRows()
{
    // Neighbouring bytes differ by 7 and neighbouring rows by 13, so a shifted, swapped or flipped
    // row shows up in a comparison. Row 0 starts 0, 7, 14 and row 1 starts 13, 20, 27. The rows
    // carry no padding; Bmp adds it.
    std::string rows;
    for (int y = 0; y < kHxPhotoHeight; ++y)
        for (int x = 0; x < kHxPhotoWidth * 3; ++x) rows.push_back(char((x * 7 + y * 13) & 0xFF));
    return rows;
}

// rows must hold height rows of width * 3 bytes each, in the order they go into the file. The
// positive height in the header marks them as running from the bottom up.
std::string Bmp(int width, int height, const std::string& rows)
{
    // BMP rows end on a multiple of four bytes. For 102 pixels rowBytes is 306 and (306 + 3) & ~3
    // gives 308, so two zero bytes follow each row; for 100 pixels it is 300 and nothing is added.
    const size_t rowBytes = size_t(width) * 3, stride = (rowBytes + 3) & ~size_t(3);
    std::string b(54, '\0');
    // Writes the low byte first, as BMP headers need, whatever the byte order of the machine. The
    // card photo's file size, 54 + 308 * 126 = 38862, is 0x97CE and becomes CE 97 00 00.
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(54 + stride * height));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    // One colour plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already
    // zero, as are the header fields not set here, compression among them.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < height; ++y) {
        b += rows.substr(size_t(y) * rowBytes, rowBytes);
        b.append(stride - rowBytes, '\0');
    }
    return b;
}

std::string CardPhoto() { return Bmp(kHxPhotoWidth, kHxPhotoHeight, PixelRows()); }

// A file that cannot be opened gives an empty string, not an error. Calls relies on this when
// nothing has been logged.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Field(const unsigned char* text, size_t offset, size_t width)
{
    // The length is given, so zero bytes are kept. That lets the tests check the terminator or
    // padding after a text as well as the text itself.
    return std::string(reinterpret_cast<const char*>(text) + offset, width);
}

// What the editor's attempt gets back from a reader.
struct Reading {
    unsigned char text[kHxTextSize] = {};  // large enough for kinds 0 and 2
    std::vector<std::string> fields;       // kind 1: name, sex, nation, birthday, address, ID code
    std::string photo;                     // kind 1: the BMP bytes
    std::vector<unsigned char> pixels;     // kind 2
};

// One attempt of each kind, call for call as the person editor makes it.
bool AttemptSdt(const SdtFunctions& f, const std::string& programFolder, Reading& r)
{
    // The result is not looked at: without a reader InitComm gives 0, and the attempt then fails
    // at Authenticate.
    f.InitComm(kSdtPort);
    if (f.Authenticate() != 1) return false;
    return f.ReadBaseMsgPhoto(r.text, 0, programFolder.c_str()) != 0;
}

bool AttemptTermb(const TermbFunctions& f, Reading& r)
{
    int port = 0;
    // The scan stops at the first port that answers, and port stays 0 when none does. With a
    // reader on 1003 the calls are 1001, 1002 and 1003.
    for (int p = kTermbFirstPort; p <= kTermbLastPort && !port; ++p)
        if (f.CVR_InitComm(p) == 1) port = p;
    // The && chain skips the later calls once one fails, so the call log ends at the failing step,
    // followed by the close below.
    bool ok = port && f.CVR_Authenticate() == 1 && f.CVR_Read_FPContent() == 1;
    if (ok) {
        for (GetPeopleFieldFn fn : {f.GetPeopleName, f.GetPeopleSex, f.GetPeopleNation, f.GetPeopleBirthday,
                                    f.GetPeopleAddress, f.GetPeopleIDCode}) {
            char buf[kTermbFieldSize] = {};
            // len goes in as the buffer's capacity and comes back as the number of bytes of text,
            // without the zero byte. A refused field comes back as 0 and is stored as an empty
            // string.
            int len = kTermbFieldSize;
            fn(buf, &len);
            r.fields.emplace_back(buf, size_t(len));
        }
        std::vector<unsigned char> photo(kTermbPhotoSize);
        int len = kTermbPhotoSize;
        // The result is left unchecked, so a card whose photo cannot be fetched still counts as
        // read; ok was settled before the fields were asked for.
        f.GetBMPData(photo.data(), &len);
        r.photo.assign(reinterpret_cast<const char*>(photo.data()), size_t(len));
    }
    // Outside the if, so the port is closed after a failed attempt too, even when no port
    // answered.
    f.CVR_CloseComm();
    return ok;
}

bool AttemptHx(const HxFunctions& f, Reading& r)
{
    unsigned char work[kHxWorkSize] = {};
    // Each step needs the one before it, and every function has its own success code, so the
    // results are compared with named constants and not with 1.
    if (f.HX_CarderOpen(kHxPort, kHxBaud) != kHxOpenOk || f.HX_SDT_OpenPort(kHxPort) != kHxOk ||
        f.HX_SDT_StartFindIDCard(kHxPort, work, 0) != kHxCardFound ||
        f.HX_SDT_SelectIDCard(kHxPort, work, 0) != kHxOk)
        return false;
    unsigned char photo[kHxPhotoSize] = {};
    // Both lengths are capacities on the way in and are changed by the call, so they must be set
    // again before each read.
    unsigned int textLen = kHxTextSize, photoLen = kHxPhotoSize;
    if (f.SDT_ReadBaseMsg(kHxPort, r.text, &textLen, photo, &photoLen, 0) != kHxOk) return false;
    r.pixels.assign(kHxPixelsSize, 0);
    // unpack is null when DLL_File.dll was not loaded. The attempt then still succeeds and the
    // pixels stay zero, though they already have their full size.
    return !f.unpack || f.unpack(photo, r.pixels.data(), 1) == 1;
}

class IdCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fatal assertion keeps a null out of fs::path, and gtest does not run the test body
        // after it.
        const char* bin = std::getenv("ORV_BIN_DIR");
        ASSERT_TRUE(bin);
        // Each test gets its own copies because the kind 0 and kind 2 attempts write a photo into
        // this folder, and one test removes a library from it.
        for (const char* name : kWindowsNames)
            fs::copy_file(fs::path(bin) / LibraryFileName(name), fs::path(program_.Path()) / LibraryFileName(name));
        ::setenv(sim::kFolderVariable, reader_.Path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv(sim::kFolderVariable); }

    void LayCard(const std::string& extra = {}, const std::string& photo = CardPhoto())
    {
        reader_.Write("face.bmp", photo);
        // extra comes after the good lines and the first of two equal keys wins, so it can add a
        // key such as type but cannot override one given here. The texts are UTF-8, while the
        // expected values are GBK, so the conversion is tested too.
        reader_.Write("card.ini", "[card]\nname=张三\ngender=女\nnation=汉\nbirth=19850307\naddress=北京市\nid=" + kId +
                                      "\nphoto=face.bmp\n" + extra);
    }
    // Without card.ini the reader is still attached but has no card on it, so ports open and the
    // finding call fails.
    void TakeCard() { fs::remove(reader_.File("card.ini")); }
    // Writes the whole of reader.ini, so settings of an earlier call do not carry over and several
    // must be passed together.
    void SetReader(const std::string& settings) { reader_.Write("reader.ini", "[reader]\n" + settings + "\n"); }

    // The lines of calls.log since the last look.
    std::vector<std::string> Calls()
    {
        // A line is the call, its port or "-" when it takes none, and its result, as in
        // "CVR_InitComm 1003 1".
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(reader_.File("calls.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removing the log is what makes the next call start afresh. It is no error when there was
        // no log.
        fs::remove(reader_.File("calls.log"));
        return lines;
    }

    ReaderLibraries& Load(int kind)
    {
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value. The reference is to the one shared loader, so a later Load changes what an
        // earlier result shows.
        EXPECT_EQ(libs_.Load(kind, program_.Path()), ReaderState::Available) << kind;
        return libs_;
    }
    bool Attempt(int kind, Reading& r)
    {
        switch (kind) {
        case kReaderSdt: return AttemptSdt(libs_.Sdt(), program_.Path(), r);
        case kReaderTermb: return AttemptTermb(libs_.Termb(), r);
        default: return AttemptHx(libs_.Hx(), r);
        }
    }

    // libs_ is declared last and so destroyed first, while the folder its libraries came from
    // still exists.
    TempDir program_;
    TempDir reader_;
    ReaderLibraries libs_;
};

TEST_F(IdCardTest, Kind0ReadsTheTextAtItsOffsetsAndWritesPhotoBmp)
{
    LayCard();
    Load(kReaderSdt);
    Reading r;
    ASSERT_TRUE(Attempt(kReaderSdt, r));
    // The widths are the text's bytes plus one for the terminator: two GBK characters take 4 + 1,
    // one takes 2 + 1, and the ID code 18 + 1.
    EXPECT_EQ(Field(r.text, kSdtNameOffset, 5), kName + '\0');
    EXPECT_EQ(Field(r.text, kSdtGenderOffset, 3), kFemale + '\0');
    EXPECT_EQ(Field(r.text, kSdtNationOffset, 3), kHan + '\0');
    EXPECT_EQ(Field(r.text, kSdtBirthOffset, 9), std::string("19850307") + '\0');
    EXPECT_EQ(Field(r.text, kSdtAddressOffset, 7), kAddress + '\0');
    EXPECT_EQ(Field(r.text, kSdtIdOffset, 19), kId + '\0');
    // EXPECT_TRUE with == keeps a mismatch from printing thousands of picture bytes, as EXPECT_EQ
    // would.
    EXPECT_TRUE(ReadAll(program_.File(kSdtPhotoFile)) == CardPhoto());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"InitComm 1001 1", "Authenticate - 1", "ReadBaseMsgPhoto - 1"}));

    TakeCard();
    Reading none;
    EXPECT_FALSE(Attempt(kReaderSdt, none));
    // The log stops at Authenticate, which shows that no read was tried without a card.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"InitComm 1001 1", "Authenticate - 0"}));
}

TEST_F(IdCardTest, Kind1ScansThePortsOnEveryAttemptAndAlwaysCloses)
{
    LayCard();
    SetReader("port=1003");
    Load(kReaderTermb);
    // The second round shows that the port found is not remembered: 1001 and 1002 are tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Reading r;
        ASSERT_TRUE(Attempt(kReaderTermb, r)) << attempt;
        EXPECT_EQ(r.fields, (std::vector<std::string>{kName, kFemale, kHan, "19850307", kAddress, kId}));
        EXPECT_TRUE(r.photo == CardPhoto());
        const std::vector<std::string> calls = Calls();
        // Three ports tried, one authentication, one read, six fields, one photo and one close
        // make 13.
        ASSERT_EQ(calls.size(), 13u);
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
                  (std::vector<std::string>{"CVR_InitComm 1001 0", "CVR_InitComm 1002 0", "CVR_InitComm 1003 1",
                                            "CVR_Authenticate - 1", "CVR_Read_FPContent - 1"}));
        EXPECT_EQ(calls.back(), "CVR_CloseComm - 1");
    }

    // The reader answers on no port any more: all sixteen are tried, and the port is still closed.
    SetReader("port=1020");
    // Port 1020 lies beyond the last one scanned, so the log holds the sixteen failed ports, 1001
    // to 1016, and then the close.
    Reading r;
    EXPECT_FALSE(Attempt(kReaderTermb, r));
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 17u);
    EXPECT_EQ(calls[15], "CVR_InitComm 1016 0");
    EXPECT_EQ(calls[16], "CVR_CloseComm - 1");
}

TEST_F(IdCardTest, Kind1CopiesNothingPastTheCapacityItIsGiven)
{
    LayCard();
    const TermbFunctions& f = Load(kReaderTermb).Termb();
    ASSERT_EQ(f.CVR_InitComm(1001), 1);
    ASSERT_EQ(f.CVR_Read_FPContent(), 1);

    char name[8];
    // The filler shows how far a call wrote. A refused call must leave all eight bytes alone, not
    // copy the part that fits.
    std::memset(name, 'G', sizeof(name));
    int len = 4;  // the name needs 5 bytes with its 0 byte
    EXPECT_EQ(f.GetPeopleName(name, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(std::string(name, sizeof(name)), std::string(8, 'G'));
    len = 5;
    EXPECT_EQ(f.GetPeopleName(name, &len), 1);
    EXPECT_EQ(len, 4);
    // Four name bytes and the zero byte fill the capacity of 5, and the sixth byte is still the
    // filler. The returned length of 4 leaves out the zero byte.
    EXPECT_EQ(std::string(name, 6), kName + '\0' + 'G');

    const std::string photo = CardPhoto();
    // One byte more than the photo serves as a guard. A photo has no terminator, so a capacity of
    // exactly its size is enough and one byte less is refused.
    std::vector<unsigned char> buf(photo.size() + 1, 0x77);
    len = int(photo.size()) - 1;
    EXPECT_EQ(f.GetBMPData(buf.data(), &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf.front(), 0x77);
    len = int(photo.size());
    EXPECT_EQ(f.GetBMPData(buf.data(), &len), 1);
    EXPECT_EQ(len, int(photo.size()));
    EXPECT_EQ(buf.back(), 0x77);

    // After the port is closed the card is forgotten.
    f.CVR_CloseComm();
    len = kTermbFieldSize;
    char again[kTermbFieldSize];
    EXPECT_EQ(f.GetPeopleName(again, &len), 0);
}

TEST_F(IdCardTest, Kind2GivesItsResultCodesTheTextAndThePhotoAsZpBmp)
{
    struct Case {
        const char* type;
        char expected;
    } cases[] = {{"", 0}, {"I", 'I'}, {"J", 'J'}};
    Load(kReaderHx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayCard(std::string("type=") + c.type + "\n");
        // Removed so that each case has to write its own zp.bmp; a file left by the case before
        // would otherwise pass the checks below.
        fs::remove(program_.File(kHxPhotoFile));
        Reading r;
        ASSERT_TRUE(Attempt(kReaderHx, r));
        // The whole fixed width is compared, so the bytes after the four of the name must be zero
        // and not leftovers.
        EXPECT_EQ(Field(r.text, kHxNameOffset, kHxNameWidth), kName + std::string(kHxNameWidth - 4, '\0'));
        EXPECT_EQ(Field(r.text, kHxGenderOffset, kHxGenderWidth), kFemale);
        EXPECT_EQ(Field(r.text, kHxBirthOffset, kHxBirthWidth), std::string("19850307") + std::string(8, '\0'));
        EXPECT_EQ(Field(r.text, kHxAddressOffset, 7), kAddress + '\0');
        EXPECT_EQ(Field(r.text, kHxIdOffset, 19), kId + '\0');
        EXPECT_EQ(r.text[kHxCardTypeOffset], c.expected);
        EXPECT_EQ(r.text[kHxCardTypeOffset + 1], 0);
        // The unpacked pixels are the rows without header or padding, 306 * 126 = 38556 bytes,
        // still from the bottom up.
        EXPECT_TRUE(std::string(r.pixels.begin(), r.pixels.end()) == PixelRows());
        // zp.bmp: the same picture (its header may differ in the fields a reader ignores).
        const std::string zp = ReadAll(program_.File(kHxPhotoFile));
        ASSERT_EQ(zp.size(), 38862u);
        EXPECT_TRUE(zp.compare(54, std::string::npos, CardPhoto(), 54) == 0);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"HX_CarderOpen 1001 0", "HX_SDT_OpenPort 1001 144",
                                                     "HX_SDT_StartFindIDCard 1001 159",
                                                     "HX_SDT_SelectIDCard 1001 144", "SDT_ReadBaseMsg 1001 144",
                                                     "unpack - 1"}));
    }
}

TEST_F(IdCardTest, WithoutAReaderOrACardTheFindingCallFails)
{
    struct Case {
        int kind;
        std::vector<std::string> noCard;  // the calls with a reader but no card on it
    } cases[] = {
        {kReaderSdt, {"InitComm 1001 1", "Authenticate - 0"}},
        {kReaderTermb, {"CVR_InitComm 1001 1", "CVR_Authenticate - 0", "CVR_CloseComm - 1"}},
        {kReaderHx, {"HX_CarderOpen 1001 0", "HX_SDT_OpenPort 1001 144", "HX_SDT_StartFindIDCard 1001 128"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Load(c.kind);
        Reading r;
        EXPECT_FALSE(Attempt(c.kind, r));
        EXPECT_EQ(Calls(), c.noCard);

        ::unsetenv(sim::kFolderVariable);
        // The attempt would fail for want of a card anyway; the empty log checked below is what
        // shows that the library, already loaded, no longer uses the reader folder.
        EXPECT_FALSE(Attempt(c.kind, r));
        ::setenv(sim::kFolderVariable, reader_.Path().c_str(), 1);
        EXPECT_TRUE(Calls().empty());
    }
    // No reader attached: not even a port opens.
    ::unsetenv(sim::kFolderVariable);
    const TermbFunctions& termb = Load(kReaderTermb).Termb();
    for (int p = kTermbFirstPort; p <= kTermbLastPort; ++p) EXPECT_EQ(termb.CVR_InitComm(p), 0) << p;
    EXPECT_EQ(Load(kReaderSdt).Sdt().InitComm(kSdtPort), 0);
    EXPECT_EQ(Load(kReaderHx).Hx().HX_CarderOpen(kHxPort, kHxBaud), kHxOpenFailed);
    EXPECT_FALSE(fs::exists(program_.File(kSdtPhotoFile)));
}

// A card whose field does not fit its place, or whose photo is not a card photo, is refused by the
// read call of every kind, and the reader writes nothing into the caller's buffers.
TEST_F(IdCardTest, AnUnreadableCardIsRefusedWithBuffersUntouched)
{
    struct Case {
        const char* what;
        std::string line;  // a card.ini line ahead of the good ones (the first key wins)
        std::string photo;
    } cases[] = {
        {"name of 31 bytes", "name=" + std::string(31, 'A'), CardPhoto()},
        {"name of 16 double-byte characters", "name=一二三四五六七八九十一二三四五六", CardPhoto()},
        {"address of 71 bytes", "address=" + std::string(71, 'A'), CardPhoto()},
        {"ID of 37 bytes", "id=" + std::string(37, '1'), CardPhoto()},
        {"birth of 9 bytes", "birth=198503070", CardPhoto()},
        {"nation of 10 bytes", "nation=" + std::string(10, 'N'), CardPhoto()},
        {"text that is not UTF-8", "name=\xFF\xFE", CardPhoto()},
        {"two-letter card type", "type=IJ", CardPhoto()},
        {"photo outside the folder", "photo=../face.bmp", CardPhoto()},
        {"photo of another size", "", Bmp(100, 126, std::string(100 * 3 * 126, 'x'))},
        {"photo larger than 524287 bytes", "", "BM" + std::string(600000, 'x')},
    };
    // The reader lives in a subfolder, so that a good photo lies just outside it.
    ::setenv(sim::kFolderVariable, reader_.File("reader").c_str(), 1);
    reader_.Write("face.bmp", CardPhoto());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_.Write("reader/face.bmp", c.photo);
        // The bad line goes first because the first key wins, so the good value of the same key
        // further down is not used. When the bad part is the photo, the line is empty and all the
        // text is good.
        reader_.Write("reader/card.ini", "[card]\n" + c.line +
                                      "\nname=A\ngender=女\nnation=汉\nbirth=19850307\naddress=A\nid=1\nphoto=face.bmp\n");

        unsigned char text[kHxTextSize];
        std::memset(text, 0x5A, sizeof(text));
        // One text buffer serves all three kinds and is compared once at the end, so a write by
        // any of them is caught there.
        const std::string untouched(sizeof(text), 0x5A);

        const SdtFunctions& sdt = Load(kReaderSdt).Sdt();
        // Opening and authenticating still succeed: the card is found, and its contents are first
        // judged by the read call.
        ASSERT_EQ(sdt.InitComm(kSdtPort), 1);
        ASSERT_EQ(sdt.Authenticate(), 1);
        EXPECT_EQ(sdt.ReadBaseMsgPhoto(text, 0, program_.Path().c_str()), 0);
        EXPECT_FALSE(fs::exists(program_.File(kSdtPhotoFile)));

        const TermbFunctions& termb = Load(kReaderTermb).Termb();
        ASSERT_EQ(termb.CVR_InitComm(1001), 1);
        ASSERT_EQ(termb.CVR_Authenticate(), 1);
        EXPECT_EQ(termb.CVR_Read_FPContent(), 0);
        int len = kTermbFieldSize;
        EXPECT_EQ(termb.GetPeopleName(reinterpret_cast<char*>(text), &len), 0);
        termb.CVR_CloseComm();

        const HxFunctions& hx = Load(kReaderHx).Hx();
        unsigned char photo[kHxPhotoSize];
        std::memset(photo, 0x5A, sizeof(photo));
        unsigned int textLen = kHxTextSize, photoLen = kHxPhotoSize;
        EXPECT_EQ(hx.SDT_ReadBaseMsg(kHxPort, text, &textLen, photo, &photoLen, 0), kHxReadFailed);
        // The length comes back as 0 from the capacity passed in, so a caller that looks just at
        // the length sees no text.
        EXPECT_EQ(textLen, 0u);
        EXPECT_EQ(photo[0], 0x5A);

        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), sizeof(text)), untouched);
    }
}

// The reader settings the editor's tests use to make one step fail.
TEST_F(IdCardTest, ReaderSettingsMakeTheNamedStepFail)
{
    // attemptOk follows from what the attempts check. A failed GetBMPData is ignored, so that case
    // still succeeds, while a failed unpack ends the kind 2 attempt.
    struct Case {
        int kind;
        const char* settings;
        const char* failingCall;  // "" when every call succeeds
        bool attemptOk;
        const char* photoFile;    // that is not written ("" for kind 1)
    } cases[] = {
        {kReaderSdt, "fail=auth", "Authenticate - 0", false, kSdtPhotoFile},
        {kReaderSdt, "no_photo=1", "", true, kSdtPhotoFile},
        {kReaderTermb, "fail=init", "CVR_InitComm 1001 0", false, ""},
        {kReaderTermb, "fail=read", "CVR_Read_FPContent - 0", false, ""},
        {kReaderTermb, "fail=bmp", "GetBMPData - 0", true, ""},
        {kReaderHx, "fail=init", "HX_CarderOpen 1001 -1", false, kHxPhotoFile},
        {kReaderHx, "fail=unpack", "unpack - 0", false, kHxPhotoFile},
        {kReaderHx, "no_photo=1", "", true, kHxPhotoFile},
    };
    LayCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        SetReader(c.settings);
        Load(c.kind);
        Reading r;
        EXPECT_EQ(Attempt(c.kind, r), c.attemptOk);
        const std::vector<std::string> calls = Calls();
        if (*c.failingCall) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.failingCall), calls.end());
        }
        // program_ is shared by all the cases, so this holds just as long as no earlier case has
        // written the same file. A new case that does write a photo must come last or remove it.
        if (*c.photoFile) {
            EXPECT_FALSE(fs::exists(program_.File(c.photoFile)));
        }
    }
}

TEST_F(IdCardTest, LoaderReportsAMissingLibraryOrFunction)
{
    EXPECT_STREQ(LibraryFileName("termb.dll"), "libtermb.so");
    // The lookup ignores the case of the Windows name.
    EXPECT_STREQ(LibraryFileName("TERMB.DLL"), "libtermb.so");
    EXPECT_EQ(LibraryFileName("kernel32.dll"), nullptr);

    TempDir empty, other;
    ReaderLibraries libs;
    // Kind 3 has to stay last, since the check of the empty library name after the loop looks at
    // the problem left by the final Load.
    for (int kind : {0, 1, 2, 3}) {
        EXPECT_EQ(libs.Load(kind, empty.Path()), ReaderState::LibraryMissing) << kind;
        ASSERT_TRUE(libs.Problem()) << kind;
    }
    EXPECT_EQ(libs.Termb().CVR_InitComm, nullptr);
    EXPECT_EQ(libs.Problem()->library, "") << "kind 3 is no reader";

    // A missing library is named with every folder it was looked for in, in order, each with why.
    struct Case {
        int kind;
        const char* library;
        const char* file;
    } cases[] = {{kReaderSdt, "SDTAPI.DLL", "libsdtapi.so"},
                 {kReaderTermb, "termb.dll", "libtermb.so"},
                 {kReaderHx, "HXReadIDCardAPI.dll", "libhxreadidcardapi.so"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(libs.Load(c.kind, {empty.Path(), other.Path()}), ReaderState::LibraryMissing);
        ASSERT_TRUE(libs.Problem());
        EXPECT_EQ(libs.Problem()->library, c.library);
        EXPECT_EQ(libs.Problem()->file, c.file);
        EXPECT_EQ(libs.Problem()->folders, (std::vector<std::string>{empty.Path(), other.Path()}));
        EXPECT_EQ(libs.Problem()->function, "");
        EXPECT_EQ(libs.Problem()->detail, empty.File(c.file) + ": missing; " + other.File(c.file) + ": missing");
    }
    // A file no one else may swap is all that is loaded: one that others may write is passed over.
    fs::copy_file(program_.File("libtermb.so"), other.File("libtermb.so"));
    fs::permissions(other.File("libtermb.so"), fs::perms::others_write, fs::perm_options::add);
    // The folder with the writable copy comes first, so finding the library in program_ shows that
    // the search went on past it and did not stop there.
    EXPECT_EQ(libs.Load(kReaderTermb, {other.Path(), program_.Path()}), ReaderState::Available);
    EXPECT_EQ(libs.FolderOf("TERMB.DLL"), program_.Path());
    EXPECT_FALSE(libs.Problem());

    // A termb library without CVR_Authenticate: no attempt can be made.
    const char* noAuth = std::getenv("ORV_IDCARD_NOAUTH_DIR");
    ASSERT_TRUE(noAuth);
    EXPECT_EQ(libs.Load(kReaderTermb, noAuth), ReaderState::FunctionMissing);
    EXPECT_EQ(libs.Missing(), std::vector<std::string>{"CVR_Authenticate"});
    EXPECT_EQ(libs.Termb().CVR_Authenticate, nullptr);
    // The functions that were found stay in the table although the load failed, so a caller must
    // go by the state and not by a single pointer.
    EXPECT_NE(libs.Termb().CVR_InitComm, nullptr);
    ASSERT_TRUE(libs.Problem());
    EXPECT_EQ(libs.Problem()->library, "termb.dll");
    EXPECT_EQ(libs.Problem()->folders, std::vector<std::string>{noAuth});
    EXPECT_EQ(libs.Problem()->function, "CVR_Authenticate");

    // Kind 2 reads without DLL_File.dll; the photo is then not unpacked.
    fs::remove(program_.File(LibraryFileName("DLL_File.dll")));
    EXPECT_EQ(libs.Load(kReaderHx, program_.Path()), ReaderState::Available);
    EXPECT_EQ(libs.Hx().unpack, nullptr);
    // Available does not mean that nothing is missing: an optional library is still listed here.
    ASSERT_EQ(libs.Missing().size(), 1u);
    EXPECT_EQ(libs.Missing()[0].rfind("DLL_File.dll", 0), 0u);

    EXPECT_EQ(libs.FolderOf("DLL_File.dll"), "");
    EXPECT_EQ(libs.FolderOf("HXReadIDCardAPI.dll"), program_.Path());

    libs.Unload();
    EXPECT_EQ(libs.State(), ReaderState::NotLoaded);
    EXPECT_EQ(libs.Hx().HX_CarderOpen, nullptr);
    EXPECT_FALSE(libs.Problem());
}

// The program's libraries are found beside it, as its picture modules are: a copy of this executable
// in a folder of its own, with the stand-ins beside it and a program folder (ORVANTIS_HOME) that holds
// none, loads every kind from its own folder.
TEST(IdCardBeside, LibrariesAreFoundBesideTheExecutableWhateverTheProgramFolder)
{
    EXPECT_EQ(ReaderFolders().front(), plat::ExecutableFolder());

    TempDir program, home;
    const char* bin = std::getenv("ORV_BIN_DIR");
    ASSERT_TRUE(bin);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::copy_file(self, program.File("copy"));
    for (const char* name : kWindowsNames)
        fs::copy_file(fs::path(bin) / LibraryFileName(name), program.File(LibraryFileName(name)));

    std::vector<std::string> env;
    // An ORVANTIS_HOME already set is left out before the new one is added, because with two
    // entries the child could see the old value. The rest is passed on unchanged.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ORVANTIS_HOME=", 0) != 0) env.push_back(*e);
    env.push_back("ORVANTIS_HOME=" + home.Path());
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so they are taken once env is complete: a later
    // push_back could move the strings and leave them dangling.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The filter must keep matching the name of the test below, since by default gtest also ends
    // with status 0 when no test matches. The second flag is needed because that test's DISABLED_
    // prefix keeps it out of normal runs.
    std::string exe = program.File("copy"), filter = "--gtest_filter=IdCardBeside.DISABLED_Child",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, with 0 for success, and does not report through
    // errno.
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The child must not have written anything into its program folder either.
    EXPECT_TRUE(fs::is_empty(home.Path()));
}

// The copy's part: every kind loads, each library from the copy's own folder.
TEST(IdCardBeside, DISABLED_Child)
{
    const std::string beside = plat::ExecutableFolder();
    // If both folders were the same, the checks below could not tell which of them the libraries
    // came from.
    ASSERT_NE(plat::ProgramFolder(), beside);
    // Indexed by reader kind, so the order must follow the values 0, 1 and 2. Kind 2 is expected
    // to load SDTAPI.DLL as well as its own two libraries.
    const std::vector<std::vector<const char*>> libraries = {
        {"SDTAPI.DLL"}, {"termb.dll"}, {"HXReadIDCardAPI.dll", "SDTAPI.DLL", "DLL_File.dll"}};
    for (int kind : {kReaderSdt, kReaderTermb, kReaderHx}) {
        // A new loader for each kind, so FolderOf cannot answer from a library loaded for the kind
        // before.
        ReaderLibraries libs;
        EXPECT_EQ(libs.Load(kind), ReaderState::Available) << kind;
        for (const char* library : libraries[size_t(kind)]) EXPECT_EQ(libs.FolderOf(library), beside) << library;
    }
}

}  // namespace
