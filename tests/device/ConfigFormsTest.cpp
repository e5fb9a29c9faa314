// The parameter pages' forms: block bytes to what the page shows, and what it shows back to block
// bytes. Blocks are written and read at their byte offsets here, independently of the structs, so the
// tests pin the layouts the terminals receive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/ParamForms.h"
#include "tests/device/ConfigBytes.h"
#include "platform/orvantis/LittleEndian.h"
#include "ui/core/TextFilters.h"

using namespace devcfg;

namespace {

using namespace cfgtest;

// Checks the conversion between parameter blocks and the state their pages show. Many tests lay
// out a block with Block and PutText and send it through RoundTrip, which fills a form and reads
// it straight into a zeroed struct; then they compare the shown fields and the bytes that come
// out. Others click, pick or type on a form first and look at what Read builds. Two rules recur: a
// list value the page cannot show goes back unchanged until another is picked, and reserved bytes
// go out as zero.
uint32_t Word(const Bytes& b, size_t offset) { return orv::le::Get32(b.data() + offset); }
int32_t Int(const Bytes& b, size_t offset) { return int32_t(Word(b, offset)); }
// The length is bounded by the field size, so a text that fills its field without a NUL does not
// run on into the next field.
std::string Text(const Bytes& b, size_t offset, size_t size)
{
    return std::string(reinterpret_cast<const char*>(b.data()) + offset, strnlen(reinterpret_cast<const char*>(b.data()) + offset, size));
}
// The end is exclusive: 144 to 256 covers the last byte of a 256-byte block.
bool ZeroFrom(const Bytes& b, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (b[i]) return false;
    return true;
}

// Fills a form from bytes and reads it straight back.
template <class T, class Form> Bytes RoundTrip(Form& form, const Bytes& in)
{
    // The input must hold at least sizeof(T) bytes, since As copies that many. The form may carry
    // state from earlier picks, which some tests use to show what Fill replaces and what it leaves
    // alone. Bytes that Read does not write stay 0 in the result.
    form.Fill(As<T>(in));
    T out{};
    form.Read(out);
    return Of(out);
}

// ---- verification ---------------------------------------------------------------------------------

TEST(VerifyForm, ModeAndCheckByteBothWays)
{
    // In the check byte 2 is the temperature and 4 the mask, and code 27 adds 1 whenever a check
    // is on: both checks give 6 under code 1 and 7 under code 27. So an odd byte under code 3, or
    // an even one under 27, belongs to the other family. The shown mode is a list position, not
    // the code: 21 is position 5 and 27 is position 11.
    struct Case {
        int32_t code;
        int8_t checks;
        int mode, mask, temperature;  // shown
    } cases[] = {
        {1, 2, 1, 0, 1},   {4, 4, 4, 1, 0},   {21, 6, 5, 1, 1},  {26, 2, 10, 0, 1}, {27, 3, 11, 0, 1},
        {27, 5, 11, 1, 0}, {27, 7, 11, 1, 1}, {24, 0, 8, 0, 0},
        // bytes that do not belong to the mode's family show no check, and go back as they came
        {3, 5, 3, 0, 0},   {27, 4, 11, 0, 0}, {99, 6, 0, 0, 0},  {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes in = Block(128, {{8, uint32_t(c.code)}});
        in[56] = uint8_t(c.checks);
        VerifyForm f;
        Bytes out = RoundTrip<_stVerifyParam>(f, in);
        EXPECT_EQ(f.mode, c.mode) << c.code << "/" << int(c.checks);
        EXPECT_EQ(f.mask, c.mask) << c.code << "/" << int(c.checks);
        EXPECT_EQ(f.temperature, c.temperature) << c.code << "/" << int(c.checks);
        EXPECT_EQ(Int(out, 8), c.code);
        EXPECT_EQ(int8_t(out[56]), c.checks);
    }
}

TEST(VerifyForm, ClickedModesAndChecksBuildTheirByte)
{
    struct Case {
        int mode, mask, temperature;  // clicked
        int32_t code;
        int8_t checks;
    } cases[] = {
        {1, 1, 1, 1, 6}, {4, 0, 1, 4, 2}, {10, 1, 0, 26, 4}, {11, 0, 1, 27, 3}, {11, 1, 1, 27, 7},
        {5, 0, 0, 21, 0},
    };
    for (const Case& c : cases) {
        VerifyForm f;
        // Starting from code 27 with byte 5 proves that the byte is rebuilt for the new mode: in
        // the first row the checks are clicked while 27 still stands, and moving to mode 1 must
        // give 4 + 2 = 6, without the extra 1. The mode is clicked last for that reason.
        f.Fill(As<_stVerifyParam>(Block(128, {{8, 27}, {56, 5}})));  // mode 27 with the mask on
        f.ClickMask();                                                // off again
        if (c.temperature) f.ClickTemperature();
        if (c.mask) f.ClickMask();
        f.ClickMode(c.mode);
        _stVerifyParam out{};
        f.Read(out);
        EXPECT_EQ(out.dwDoorMode, c.code) << c.mode;
        EXPECT_EQ(out.cChecks, c.checks) << c.mode;
    }
    // Mode 27 with neither check on turns the mask on; with one already on nothing else changes.
    VerifyForm f;
    f.ClickMode(11);
    EXPECT_EQ(f.mask, 1);
    EXPECT_EQ(f.temperature, 0);
    VerifyForm g;
    g.ClickTemperature();
    g.ClickMode(11);
    EXPECT_EQ(g.mask, 0);
    // A check changed under a mode the page cannot show keeps that mode and builds the byte for it.
    VerifyForm h;
    // Code 5 is not list position 5, which stands for code 21. The code must survive the click,
    // and the mask gives a plain 4 because the extra 1 belongs to code 27.
    h.Fill(As<_stVerifyParam>(Block(128, {{8, 5}})));
    h.ClickMask();
    _stVerifyParam out{};
    h.Read(out);
    EXPECT_EQ(out.dwDoorMode, 5);
    EXPECT_EQ(out.cChecks, 4);
}

TEST(VerifyForm, EveryFieldAtItsOffsetAndReservedBytesZero)
{
    // The fields get differing values and the whole block is compared at the end, so a field read
    // or written at a wrong offset shows up. 4000000000 does not fit a signed 32-bit integer,
    // which pins the card number as unsigned.
    Bytes in = Block(128, {{0, 75}, {4, 60}, {8, 2}, {12, 3}, {16, 4000000000u}, {20, 100}, {24, 200},
                           {28, 2}, {32, 1}, {36, 4500}, {40, 2}, {44, 10}, {48, 1}, {52, 0xDEADBEEF}});
    in[56] = 6;
    std::memset(in.data() + 57, 0x5A, 71);
    VerifyForm f;
    Bytes out = RoundTrip<_stVerifyParam>(f, in);
    // The threshold lists start at 50, so 75 is entry 25 and 60 is entry 10. The reset time list
    // starts at 1, so 10 is entry 9.
    EXPECT_EQ(f.listThreshold.Shown(), 25);
    EXPECT_EQ(f.idThreshold.Shown(), 10);
    EXPECT_EQ(f.resetTime.Shown(), 9);
    EXPECT_EQ(f.publicCard, "4000000000");
    EXPECT_EQ(f.duration, "4500");
    Bytes expected = in;
    // Two ranges are reserved, the word at 52 and bytes 57 to 127. The check byte at 56 lies
    // between them and must come through, so the two are cleared separately.
    std::memset(expected.data() + 52, 0, 4);
    std::memset(expected.data() + 57, 0, 71);
    EXPECT_EQ(out, expected);
}

TEST(VerifyForm, ValuesTheListsCannotShowGoBackUntilPicked)
{
    VerifyForm f;
    f.listThreshold.Pick(30);  // 80 shown before the fill
    f.Fill(As<_stVerifyParam>(Block(128, {{0, 49}, {4, 101}, {40, 7}, {44, 0}, {12, 9}})));
    EXPECT_EQ(f.listThreshold.Shown(), -1);
    // The index still holds the 30 picked before the fill, and Shown() is what tells that it no
    // longer counts. Sending by index would write 50 + 30 = 80 over the block's 49.
    EXPECT_EQ(f.listThreshold.index, 30);
    EXPECT_EQ(f.openingMode.Shown(), -1);
    _stVerifyParam out{};
    f.Read(out);
    EXPECT_EQ(out.dwListThreshold, 49);
    EXPECT_EQ(out.dwIDThreshold, 101);
    EXPECT_EQ(out.dwOpeningMode, 7);
    EXPECT_EQ(out.dwResetTime, 0);
    EXPECT_EQ(out.dwWiegandProtocol, 9);
    // A pick replaces the kept value for its own list alone: entry 0 sends 50 and entry 4 sends 5,
    // while the ID threshold, not picked, still sends 101.
    f.listThreshold.Pick(0);
    f.resetTime.Pick(4);
    f.Read(out);
    EXPECT_EQ(out.dwListThreshold, 50);
    EXPECT_EQ(out.dwResetTime, 5);
    EXPECT_EQ(out.dwIDThreshold, 101);
}

TEST(VerifyForm, CardNumbersAreDecimalAndSaturate)
{
    VerifyForm f;
    // A leading zero does not mean octal, so "010" is 10 and not 8. 4294967296 is one more than 32
    // bits hold and stops at the maximum instead of wrapping to 0, and an empty text counts as 0.
    // The duration is signed and keeps its minus.
    f.publicCard = "010";
    f.rangeStart = "4294967296";
    f.rangeEnd = "";
    f.duration = "-5";
    _stVerifyParam out{};
    f.Read(out);
    EXPECT_EQ(out.dwPublicCard, 10u);
    EXPECT_EQ(out.dwCardRangeStart, 4294967295u);
    EXPECT_EQ(out.dwCardRangeEnd, 0u);
    EXPECT_EQ(out.dwOpenDuration, -5);
    EXPECT_EQ(ui::ClampNumberText("99999999999", 4294967295u), "4294967295");
    EXPECT_EQ(ui::ClampNumberText("4294967295", 4294967295u), "4294967295");
    EXPECT_EQ(ui::ClampNumberText("123", 4294967295u), "123");
}

TEST(VerifyForm, ControlInterfaceEnablesItsOutputs)
{
    OutputEnables e;
    ASSERT_TRUE(OutputEnabling(0, e));
    EXPECT_TRUE(e.wiegandProtocol && e.cardNumbers && !e.openAction && !e.duration);
    ASSERT_TRUE(OutputEnabling(1, e));
    EXPECT_TRUE(!e.wiegandProtocol && !e.cardNumbers && e.openAction && e.duration);
    ASSERT_TRUE(OutputEnabling(2, e));
    EXPECT_TRUE(e.wiegandProtocol && e.cardNumbers && e.openAction && e.duration);
    // A mixed starting pattern, so that switching everything on or everything off for an unknown
    // interface value would be noticed. The answer false means the outputs stay as they were.
    OutputEnables kept{false, true, false, true};
    EXPECT_FALSE(OutputEnabling(3, kept));
    EXPECT_TRUE(!kept.wiegandProtocol && kept.cardNumbers);
}

// ---- sound ----------------------------------------------------------------------------------------

TEST(SoundForm, SwitchesVolumeAndDisplayBits)
{
    // Here a switch counts as on at any nonzero value and goes back as 1: the 2 at offset 0, the 7
    // at 16 and the 3 at 44 are all sent as 1. The system page differs, where just 1 is on. The
    // bytes at 48 and 50 surround the hide byte to catch a read that is off by one.
    Bytes in = Block(64, {{0, 2}, {4, 0}, {8, 35}, {12, 1}, {16, 7}, {20, 0}, {24, 1}, {28, 0x5}, {32, 1}, {44, 3}});
    in[48] = 1;  // next to the IC number hide byte: not it
    in[50] = 1;
    SoundForm f;
    Bytes out = RoundTrip<_stSoundParam>(f, in);
    EXPECT_EQ(f.volume.Shown(), 34);
    EXPECT_EQ(f.picture.Shown(), 1);
    const int expected[kSoundSwitches] = {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < kSoundSwitches; ++i) EXPECT_EQ(f.switches[i], expected[i]) << i;
    Bytes sent = Block(64, {{0, 1}, {8, 35}, {12, 1}, {16, 1}, {24, 1}, {28, 0x5}, {32, 1}, {44, 1}});
    EXPECT_EQ(out, sent);

    // One bit order both ways; the IC number hide is the byte at 49.
    SoundForm g;
    // These two display switches are bits 1 and 3, which make 0xA. The block above used bits 0 and
    // 2, 0x5, so the two cases together cover all four bits.
    g.switches[kVersionDisplay] = g.switches[kTimeDisplay] = g.switches[kICNumberHide] = 1;
    _stSoundParam b{};
    g.Read(b);
    Bytes bytes = Of(b);
    EXPECT_EQ(Word(bytes, 28), 0xAu);
    EXPECT_EQ(bytes[49], 1);
    EXPECT_EQ(Word(bytes, 44), 0u);
}

TEST(SoundForm, VolumeOutOfRangeIsSentBack)
{
    // The volume list runs from 1 to 100, so these are the nearest values on either side. Entry
    // 79, picked before the fill, must not reach the block as 80; a pick after the fill does
    // count, and entry 9 sends 10.
    for (uint32_t v : {0u, 101u}) {
        SoundForm f;
        f.volume.Pick(79);
        Bytes out = RoundTrip<_stSoundParam>(f, Block(64, {{8, v}}));
        EXPECT_EQ(f.volume.Shown(), -1);
        EXPECT_EQ(Word(out, 8), v);
        f.volume.Pick(9);
        _stSoundParam b{};
        f.Read(b);
        EXPECT_EQ(b.dwVolume, 10);
    }
}

// ---- system parameters ----------------------------------------------------------------------------

TEST(SystemForm, FieldsAtTheirOffsets)
{
    // Times travel as seconds of the day: 3661 is 1 * 3600 + 1 * 60 + 1, shown as 01:01:01, and
    // 86399 is 23:59:59. The boxes do not follow the block's order, as box 1 comes from offset 100
    // and box 2 from offset 48.
    Bytes in = Block(128, {{0, 2}, {4, 1}, {8, 1}, {24, 7}, {44, 4}, {48, 3661}, {52, 72000}, {56, 55}, {68, 1},
                           {80, 1}, {84, 120}, {88, 40}, {92, 2}, {96, 25200}, {100, 86399}, {104, 1}});
    orv::le::PutF64(in.data() + 16, 62.5);
    std::memset(in.data() + 108, 0x77, 20);
    SystemForm f;
    Bytes out = RoundTrip<_stDeviceSystemParam>(f, in);
    EXPECT_EQ(f.threshold, "62.500000");
    EXPECT_EQ(f.boxes[2].hour, 1);
    EXPECT_EQ(f.boxes[2].minute, 1);
    EXPECT_EQ(f.boxes[2].second, 1);
    EXPECT_EQ(f.boxes[1].hour, 23);
    EXPECT_TRUE(f.BoxEditable(0) && f.BoxEditable(3));
    Bytes expected = in;
    std::memset(expected.data() + 108, 0, 20);
    EXPECT_EQ(out, expected);
}

TEST(SystemForm, LimitsOnSave)
{
    // Threshold and brightness are held between 1 and 100 and the screen-off delay between 10 and
    // 600. An empty text counts as 0 first and so ends at the lower limit, 1.0 or 10. The frame
    // count has no such lower limit: 0 and empty both send 0.
    struct Case {
        const char *threshold, *brightness, *screenOff, *frames;
        double sentThreshold;
        int32_t sentBrightness, sentScreenOff, sentFrames;
    } cases[] = {
        {"0.5", "0", "5", "250", 1.0, 1, 10, 250},
        {"250", "101", "601", "0", 100.0, 100, 600, 0},
        {"37.25", "-3", "", "2", 37.25, 1, 10, 2},
        {"", "100", "600", "", 1.0, 100, 600, 0},
    };
    for (const Case& c : cases) {
        SystemForm f;
        f.threshold = c.threshold;
        f.brightness = c.brightness;
        f.screenOff = c.screenOff;
        f.frames = c.frames;
        _stDeviceSystemParam b{};
        f.Read(b);
        EXPECT_DOUBLE_EQ(b.dbHumanThreshold, c.sentThreshold) << c.threshold;
        EXPECT_EQ(b.dwLedBrightness, c.sentBrightness) << c.brightness;
        EXPECT_EQ(b.dwScreenOffDelay, c.sentScreenOff) << c.screenOff;
        EXPECT_EQ(b.dwHumanFrames, c.sentFrames) << c.frames;
    }
}

TEST(SystemForm, SwitchesAreOnOnlyAtOneAndListsKeepWhatTheyCannotShow)
{
    SystemForm f;
    // The words at 4 and 68 are switches, so their 2 shows as off and is sent as 0. Those at 0, 44
    // and 92 belong to lists, so their 9, 6 and 3 cannot be shown but go back as they came.
    Bytes out = RoundTrip<_stDeviceSystemParam>(f, Block(128, {{0, 9}, {4, 2}, {44, 6}, {68, 2}, {92, 3}}));
    EXPECT_EQ(f.record, 0);
    EXPECT_EQ(f.faceFrame, 0);
    EXPECT_EQ(f.language.Shown(), -1);
    EXPECT_FALSE(f.BoxEditable(0) || f.BoxEditable(2));
    EXPECT_EQ(Int(out, 0), 9);
    EXPECT_EQ(Int(out, 4), 0);
    EXPECT_EQ(Int(out, 44), 6);
    EXPECT_EQ(Int(out, 68), 0);
    EXPECT_EQ(Int(out, 92), 3);
    bool brightness = false, lightOff = true;
    EXPECT_FALSE(LedEnabling(6, brightness, lightOff));
    EXPECT_TRUE(LedEnabling(2, brightness, lightOff));
    EXPECT_TRUE(brightness && !lightOff);
    EXPECT_TRUE(LedEnabling(0, brightness, lightOff));
    EXPECT_TRUE(!brightness && !lightOff);
}

TEST(TimeBox, DigitsAndArrows)
{
    // A typed digit is appended to the value, and where the result would pass 23 or 59 the digit
    // stands alone. "593" in the minutes goes 5, 59, 3, and "25" in the hours goes 2, 5. The
    // starting value takes part too: 2 followed by "3" is 23.
    struct Case {
        int part, start;
        const char* digits;
        int result;
    } cases[] = {
        {kTimeHour, 0, "15", 15},   {kTimeHour, 23, "27", 7},   {kTimeHour, 2, "3", 23},   {kTimeHour, 0, "25", 5},
        {kTimeHour, 0, "19", 19},   {kTimeHour, 0, "23", 23},   {kTimeMinute, 0, "59", 59}, {kTimeMinute, 0, "593", 3},
        {kTimeMinute, 0, "67", 7},  {kTimeSecond, 5, "9", 59},
    };
    for (const Case& c : cases) {
        int v = c.start;
        for (const char* d = c.digits; *d; ++d) v = TypeTimeDigit(c.part, v, *d - '0');
        EXPECT_EQ(v, c.result) << c.part << " " << c.start << " " << c.digits;
    }
    // The arrows wrap at both ends. StepTime sees one part and its value, so there is no carry:
    // stepping the seconds past 59 cannot move the minutes.
    EXPECT_EQ(StepTime(kTimeSecond, 59, +1), 0);
    EXPECT_EQ(StepTime(kTimeHour, 0, -1), 23);
    EXPECT_EQ(StepTime(kTimeHour, 23, +1), 0);
    EXPECT_EQ(StepTime(kTimeMinute, 0, -1), 59);
    EXPECT_EQ(StepTime(kTimeMinute, 30, +1), 31);
}

// ---- centre ---------------------------------------------------------------------------------------

TEST(CentreForm, BlockOf256WithReservedZero)
{
    // Enable and the word at 140 come in as 3 and 9 and go out as 1, since any nonzero value means
    // on. The text fields take 64, 32 and 32 bytes, at 4, 72 and 104, with the port word between
    // the first two.
    Bytes in = Block(256, {{0, 3}, {68, 6666}, {136, 0}, {140, 9}});
    PutText(in, 4, "127.0.0.1");
    PutText(in, 72, "gate");
    PutText(in, 104, "p4ss");
    std::memset(in.data() + 144, 0xEE, 112);
    CentreForm f;
    Bytes out = RoundTrip<_stCenterParam>(f, in);
    EXPECT_EQ(f.enable, 1);
    EXPECT_EQ(f.uploadSnap, 0);
    EXPECT_EQ(f.port, "6666");
    EXPECT_EQ(Int(out, 0), 1);
    EXPECT_EQ(Text(out, 4, 64), "127.0.0.1");
    EXPECT_EQ(Int(out, 68), 6666);
    EXPECT_EQ(Text(out, 72, 32), "gate");
    EXPECT_EQ(Text(out, 104, 32), "p4ss");
    EXPECT_EQ(Int(out, 140), 1);
    EXPECT_TRUE(ZeroFrom(out, 144, 256));

    f.port = "";
    // The user field has 32 bytes, so 40 characters are cut to 31 to leave room for the NUL. The
    // empty port is sent as 0.
    f.user = std::string(40, 'u');
    _stCenterParam b{};
    f.Read(b);
    Bytes sent = Of(b);
    EXPECT_EQ(Int(sent, 68), 0);
    EXPECT_EQ(Text(sent, 72, 32), std::string(31, 'u'));
}

// ---- password -------------------------------------------------------------------------------------

TEST(PasswordCheck, ChecksInOrderAndTheRestOfTheBlockStays)
{
    Bytes block(160);
    // 7 is odd, so the 160 values are all different modulo 256, and a byte that was moved or
    // overwritten outside the password field stands out. The field itself, bytes 68 to 131, is
    // cleared first so that the stored text ends in zeros.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 1);
    std::memset(block.data() + 68, 0, 64);
    PutText(block, 68, "Secret");
    // The order is: the current password must match, the new one must differ from it, then both
    // entries must agree. The fourth row fails all three and must report the first.
    struct Case {
        const char *current, *next, *again;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"secret", "new", "new", "Original password input error"},  // letter case counts
        {"Secret", "Secret", "Secret", "The new password matches the original one"},
        {"Secret", "new1", "new2", "Inconsistent with the password twice"},
        {"wrong", "Secret", "x", "Original password input error"},  // only the first failure
        {"Secret", "", "", nullptr},                                // an empty new password is accepted
        {"Secret", "Abc 123", "Abc 123", nullptr},
    };
    for (const Case& c : cases) {
        Bytes b = block;
        // Starts with a text so that success is seen to empty it.
        LangKey message = LANG_KEY("unset", "TIPS");
        int r = CheckNewPassword(c.current, c.next, c.again, b.data(), &message);
        if (c.message) {
            EXPECT_EQ(r, 2) << c.next;
            EXPECT_STREQ(message.Key(), c.message);
            EXPECT_STREQ(message.Section(), "TIPS");
            // A refusal must leave the block untouched, because it is compared whole; after an
            // acceptance just the 64 bytes from 68 may differ.
            EXPECT_EQ(b, block);
        } else {
            EXPECT_EQ(r, 1) << c.next;
            EXPECT_TRUE(message.Empty());
            EXPECT_EQ(Text(b, 68, 64), c.next);
            EXPECT_TRUE(std::equal(b.begin(), b.begin() + 68, block.begin()));
            EXPECT_TRUE(std::equal(b.begin() + 132, b.end(), block.begin() + 132));
        }
    }
    // 63 characters end with their NUL at 131; an empty stored password refuses an empty new one.
    Bytes b = block;
    // The last character lands at 68 + 62 = 130. The call also shows that the message pointer may
    // be null.
    EXPECT_EQ(CheckNewPassword("Secret", std::string(63, 'p'), std::string(63, 'p'), b.data(), nullptr), 1);
    EXPECT_EQ(b[130], 'p');
    EXPECT_EQ(b[131], 0);
    Bytes empty(160, 0);
    LangKey message;
    EXPECT_EQ(CheckNewPassword("", "", "", empty.data(), &message), 2);
    EXPECT_STREQ(message.Key(), "The new password matches the original one");
}

// ---- factory defaults -----------------------------------------------------------------------------

TEST(FactoryForm, ItemsToTheirBytes)
{
    auto sent = [](const FactoryForm& f) {
        _stFactoryDefaultParam b{};
        f.Read(b);
        return Of(b);
    };
    FactoryForm f;
    EXPECT_EQ(sent(f), Bytes(40, 0));
    f.ClickAll();
    Bytes all(40, 0);
    // The last items are not in byte order: item 10 sets byte 15, item 11 byte 13 and item 12 byte
    // 14. Bytes 10 to 12 belong to no item and stay 0 even with everything on.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}) all[size_t(i)] = 1;
    EXPECT_EQ(sent(f), all);
    f.ClickItem(12);  // "RTST"
    all[14] = 0;
    EXPECT_EQ(sent(f), all);
    // Taking one item out leaves the "all" state on, so the next ClickAll clears the items instead
    // of filling in the missing one.
    EXPECT_EQ(f.all, 1);
    f.ClickAll();
    EXPECT_EQ(sent(f), Bytes(40, 0));
    f.ClickItem(10);  // "Video params" alone
    Bytes video(40, 0);
    video[15] = 1;
    EXPECT_EQ(sent(f), video);
    f.ClickItem(11);  // "HTTP subscription"
    video[13] = 1;
    EXPECT_EQ(sent(f), video);
}

// ---- maintenance ----------------------------------------------------------------------------------

TEST(MaintenanceForm, DayAndHour)
{
    // Day and hour are used as list positions without a shift, so 8 and 23 show as entries 8 and
    // 23. The 0x55 at offset 8 lies in the reserved part and must not come back.
    MaintenanceForm f;
    Bytes out = RoundTrip<_stAutoMaintainParam>(f, Block(48, {{0, 8}, {4, 23}, {8, 0x55}}));
    EXPECT_EQ(f.day.Shown(), 8);
    EXPECT_EQ(f.hour.Shown(), 23);
    EXPECT_TRUE(f.hourShown);
    EXPECT_EQ(out, Block(48, {{0, 8}, {4, 23}}));

    f.PickDay(0);
    EXPECT_FALSE(f.hourShown);
    _stAutoMaintainParam b{};
    f.Read(b);
    EXPECT_EQ(b.dwRebootDay, 0);
    EXPECT_EQ(b.dwRebootHour, 23);  // the hidden list still sends its hour

    // "Never" in a block hides the hour and leaves it; a day 9 goes back as it came.
    MaintenanceForm g;
    // The hour picked here is what tells the two sources apart: a block whose day is 0 does not
    // load its hour, so 5 is sent and not the block's 17. The second fill has day 9, which the
    // list cannot show but which is not 0, so its hour 2 is loaded again.
    g.hour.Pick(5);
    out = RoundTrip<_stAutoMaintainParam>(g, Block(48, {{0, 0}, {4, 17}}));
    EXPECT_FALSE(g.hourShown);
    EXPECT_EQ(Int(out, 4), 5);
    out = RoundTrip<_stAutoMaintainParam>(g, Block(48, {{0, 9}, {4, 2}}));
    EXPECT_EQ(g.day.Shown(), -1);
    EXPECT_EQ(Int(out, 0), 9);
    EXPECT_EQ(Int(out, 4), 2);
}

// ---- network --------------------------------------------------------------------------------------

TEST(NetForm, NameLengthRule)
{
    const std::string wide = "\xD6\xD0";  // one double-byte character (CP936)
    // The limit counts bytes and depends on the content. A name of single-byte characters may take
    // 63, but once it holds a double-byte character the limit is 42: 40 + 2 passes and 41 + 2 = 43
    // does not. So 21 double-byte characters fit and 22 do not.
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {std::string(63, 'n'), true},
        {[&] { std::string s; for (int i = 0; i < 21; ++i) s += wide; return s; }(), true},   // 42 bytes
        {[&] { std::string s; for (int i = 0; i < 22; ++i) s += wide; return s; }(), false},  // 44 bytes
        {std::string(50, 'n') + wide, false},
        {std::string(40, 'n') + wide, true},
        {std::string(41, 'n') + wide, false},
        {[&] { std::string s = "n"; for (int i = 0; i < 31; ++i) s += wide; return s; }(), false},  // 63 bytes of GBK
    };
    for (const Case& c : cases) {
        NetForm f;
        f.name = c.name;
        _stNetParam b{};
        // The pattern shows whether a refused name left the block alone. For an accepted one it
        // means that Read must write the NUL itself, as no zero follows the name by chance.
        std::memset(&b, 0x33, sizeof b);
        LangKey message;
        EXPECT_EQ(f.Read(b, &message), c.accepted ? 1 : 2) << c.name.size();
        if (c.accepted) {
            EXPECT_TRUE(message.Empty());
            EXPECT_EQ(std::string(b.szDeviceName), c.name);  // GBK bytes travel unchanged
        } else {
            EXPECT_STREQ(message.Key(), "Device name length exceeds maximum character");
            EXPECT_EQ(b.szDeviceName[0], 0x33);  // nothing written
        }
    }
}

TEST(NetForm, FieldsAtTheirOffsets)
{
    Bytes in = Block(384, {{196, 8080}, {200, 1003}, {332, 5}});
    PutText(in, 0, "Gate \xB6\xAB");
    PutText(in, 64, "127.0.0.12");
    PutText(in, 128, "255.255.255.0");
    // 35 characters and their NUL take bytes 160 to 195, right up to the port word at 196, so a
    // field taken one byte too short or too long would spoil the comparison.
    PutText(in, 160, std::string(35, '1'));
    PutText(in, 204, "SIM-1.0");
    PutText(in, 268, "127.0.0.53");
    PutText(in, 300, "127.0.0.54");
    std::memset(in.data() + 336, 0x44, 48);
    NetForm f;
    f.Fill(As<_stNetParam>(in));
    EXPECT_EQ(f.dhcp, 1);
    EXPECT_EQ(f.deviceId, "1003");
    EXPECT_EQ(f.mac, "");
    _stNetParam b{};
    ASSERT_EQ(f.Read(b, nullptr), 1);
    Bytes out = Of(b);
    Bytes expected = in;
    // The 5 at this offset shows as on and goes out as 1. The one other difference from the input
    // is the reserved tail from 336, which is zeroed.
    orv::le::Put32(expected.data() + 332, 1);
    std::memset(expected.data() + 336, 0, 48);
    EXPECT_EQ(out, expected);

    // A name that fills its whole field comes back cut to 63 bytes with its NUL.
    Bytes full = Block(384);
    std::memset(full.data(), 'x', 64);
    f.Fill(As<_stNetParam>(full));
    ASSERT_EQ(f.Read(b, nullptr), 1);
    EXPECT_EQ(std::string(b.szDeviceName), std::string(63, 'x'));
}

// ---- time -----------------------------------------------------------------------------------------

TEST(NtpForm, TimeZoneTableBothWays)
{
    // The position cannot be calculated from the offset, because entries are not spaced evenly: 0
    // is at 14, 3600 at 15 and 7200 at 19. 20700 seconds, 5:45 hours, is a plausible offset the
    // table lacks, so it answers -1 just as 99999 does.
    struct Case {
        int32_t seconds;
        int index;
    } cases[] = {{28800, 29}, {-12600, 10}, {19800, 26}, {-18000, 7}, {3600, 15}, {7200, 19},
                 {0, 14},     {-43200, 0},  {43200, 34}, {20700, -1}, {99999, -1}};
    for (const Case& c : cases) EXPECT_EQ(TimeZoneIndexOfOffset(c.seconds), c.index) << c.seconds;
    EXPECT_EQ(TimeZoneSecondsOfIndex(26), 19800);
    EXPECT_EQ(TimeZoneSecondsOfIndex(10), -12600);
    EXPECT_EQ(TimeZoneSecondsOfIndex(22), 12600);

    NtpForm f;
    _stNtpParam b{};
    _stDateTime clock{};
    f.Fill(clock, As<_stNtpParam>(Block(128, {{72, uint32_t(20700)}})));
    EXPECT_EQ(f.timeZone.Shown(), -1);
    f.Read(b, clock);
    EXPECT_EQ(b.nTimeZone, 20700);
    // Until this pick the block's own 20700 was sent back. From here the table decides, and entry
    // 10 shows that offsets below zero stay signed on the way out.
    f.timeZone.Pick(26);
    f.Read(b, clock);
    EXPECT_EQ(b.nTimeZone, 19800);
    f.timeZone.Pick(10);
    f.Read(b, clock);
    EXPECT_EQ(b.nTimeZone, -12600);
}

TEST(NtpForm, BlockAndClock)
{
    Bytes in = Block(128, {{0, 1}, {68, 123}, {72, 28800}, {76, 24}});
    PutText(in, 4, "127.0.0.123");
    std::memset(in.data() + 80, 0x66, 48);
    const _stDateTime clock{2024, 5, 6, 1, 8, 30, 15};
    NtpForm f;
    f.Fill(clock, As<_stNtpParam>(in));
    EXPECT_EQ(f.mode, 1);
    EXPECT_EQ(f.timeZone.Shown(), 29);
    EXPECT_EQ(f.deviceTime, "2024/05/06 08:30:15");
    // The clock to send is taken from these fields, not from the deviceTime text, which still
    // shows 2024. Changing them must leave the NTP block as it was.
    f.year = 2025, f.month = 12, f.day = 31;
    f.time = {23, 59, 58};
    _stNtpParam b{};
    _stDateTime c{};
    f.Read(b, c);
    Bytes expected = in;
    std::memset(expected.data() + 80, 0, 48);
    EXPECT_EQ(Of(b), expected);
    // 2025 is 0x07E9, stored low byte first as E9 07; the other parts take one byte each. The
    // weekday goes out as 0 although the clock filled in had 1.
    const uint8_t sent[8] = {0xE9, 0x07, 12, 31, 0, 23, 59, 58};  // 2025, weekday left 0
    EXPECT_EQ(std::memcmp(&c, sent, 8), 0);

    // Zeros (the gets failed): manual timing, London, a clock of zeros.
    NtpForm z;
    z.Fill(_stDateTime{}, _stNtpParam{});
    EXPECT_EQ(z.mode, 0);
    // Offset 0 is a real entry of the table, so a zeroed block shows position 14 and not -1.
    EXPECT_EQ(z.timeZone.Shown(), 14);
    EXPECT_EQ(z.port, "0");
    EXPECT_EQ(z.interval, "0");
    EXPECT_EQ(z.deviceTime, "0000/00/00 00:00:00");
}

}  // namespace
