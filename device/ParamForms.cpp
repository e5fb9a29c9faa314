/*
 * Converts terminal parameter blocks into the values shown on the configuration pages, and builds
 * blocks back from those values. On most pages Fill loads a form from a block, click or pick
 * methods change it, and Read writes it to a block, so the two must agree on every field's
 * encoding. List choices and the verification page also carry the raw value they were filled with,
 * so something the page cannot show can be sent back unchanged. Edit texts become numbers through
 * the Parse helpers, which return a bounded number for any input and report no error, so range
 * limits are applied in Read. The password check and the network Read can refuse input, and both
 * do so before touching the block.
 */
#include "device/ParamForms.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/Language.h"
#include "platform/text/Text.h"

namespace devcfg {

namespace {

// The format must consume exactly one long long, because the callers pass "%lld" with a widened
// value. The longest result is 20 characters, so 32 bytes are enough.
std::string Format(const char* format, long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
std::string Decimal(int32_t v) { return Format("%lld", v); }
// Widening to long long before printing keeps large values positive: 4294967295 prints as such and
// not as -1.
std::string Unsigned(uint32_t v) { return Format("%lld", static_cast<long long>(v)); }

std::string Field(const char* field, size_t size) { return FieldText(field, size); }

}  // namespace

// ---- numbers --------------------------------------------------------------------------

int32_t ParseInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // At most one sign is taken, so "--5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that -2147483648 can still be formed after negation.
        // Capping on each digit also keeps v * 10 far from overflowing 64 bits, however long the
        // text is.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    // The sign is applied before the upper limit: "3000000000" is held at 2147483648 and then cut
    // to 2147483647, while "-3000000000" becomes -2147483648 and needs no further cut.
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return int32_t(v);
}

// No sign is accepted here: "-5" stops at the minus and gives 0 rather than wrapping to a huge
// number.
uint32_t ParseUInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The 64-bit accumulator lets the product exceed 32 bits before the cap: 4294967295 * 10 +
        // 9 still fits and is then cut back to 4294967295.
        v = v * 10 + uint64_t(text[i] - '0');
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    return uint32_t(v);
}

// Uses from_chars, so the decimal separator is a point whatever locale the process has set. A
// leading plus is not accepted and gives 0. Parsing stops at the first character that does not
// fit, so "12.5x" gives 12.5.
double ParseDecimal(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0.0;
    double v = 0.0;
    // With the fixed format an exponent is not read: "1e3" gives 1.
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::fixed);
    // from_chars also accepts "inf" and "nan" as numbers, so the finite test is needed besides the
    // error code to keep them out of the blocks.
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

// ---- time boxes -----------------------------------------------------------------------------------

int TypeTimeDigit(int part, int value, int digit)
{
    // For a valid part and a digit 0 to 9 the result stays in range without a clamp. Hour 1 then 9
    // gives 19, and hour 2 then 5 cannot become 25, so it starts again at 5.
    if (part == kTimeHour) {
        if (value < 2) return value * 10 + digit;
        if (value == 2) return digit <= 3 ? 20 + digit : digit;
        return digit;
    }
    // A value of 6 or more cannot be a leading digit, so typing starts over: 5 then 9 gives 59,
    // while 12 then 3 gives 3.
    return value < 6 ? value * 10 + digit : digit;
}

int StepTime(int part, int value, int delta)
{
    const int top = part == kTimeHour ? 23 : 59;
    // Comparing with >= also brings a value above the range back: hour 27 stepped up becomes 0.
    // Just the sign of delta counts, not its size.
    if (delta > 0) return value >= top ? 0 : value + 1;
    return value <= 0 ? top : value - 1;
}

// ---- verification ---------------------------------------------------------------------------------

int VerifyModeIndexOfCode(int32_t code)
{
    // The search starts at 1 because entry 0 stands for no mode. Code 21 gives index 5; a code
    // missing from the table, such as 12, gives 0.
    for (int k = 1; k <= 11; ++k)
        if (kVerifyModeCodes[k] == code) return k;
    return 0;
}

int8_t VerifyCheckByte(int32_t code, bool mask, bool temperature)
{
    if (code == 0 || (!mask && !temperature)) return 0;
    // The base is the even value for the chosen checks, and code 27 uses the odd one after it:
    // both checks give 6 for code 1 and 7 for code 27.
    const int base = mask && temperature ? 6 : mask ? 4 : 2;
    return int8_t(code == 27 ? base + 1 : base);
}

bool OutputEnabling(int32_t controlInterface, OutputEnables& out)
{
    // The braces fill OutputEnables in declaration order (Wiegand protocol, card numbers, open
    // action, duration), so reordering that struct would silently change which controls are
    // enabled.
    switch (controlInterface) {
    case 0: out = {true, true, false, false}; return true;
    case 1: out = {false, false, true, true}; return true;
    case 2: out = {true, true, true, true}; return true;
    default: return false;
    }
}

void VerifyForm::Fill(const _stVerifyParam& b)
{
    openingMode.Fill(b.dwOpeningMode, 0, 3);
    listThreshold.Fill(b.dwListThreshold, 50, 51);
    idThreshold.Fill(b.dwIDThreshold, 50, 51);
    resetTime.Fill(b.dwResetTime, 1, 10);
    mask = temperature = 0;
    mode = VerifyModeIndexOfCode(b.dwDoorMode);
    const int c = b.cChecks;
    // Reverses VerifyCheckByte. The check byte is read according to the mode's group, so byte 6
    // means both checks for code 1 but matches nothing for code 27. Unmatched bytes leave both
    // boxes off, and rawChecks still holds the original.
    if (b.dwDoorMode >= 1 && b.dwDoorMode <= 26) {
        temperature = c == 2 || c == 6;
        mask = c == 4 || c == 6;
    } else if (b.dwDoorMode == 27) {
        temperature = c == 3 || c == 7;
        mask = c == 5 || c == 7;
    }
    // Both raw values count as valid until a click clears their flag, which lets Read return a
    // mode or check byte that the controls cannot represent.
    modeKept = checksKept = true;
    rawMode = b.dwDoorMode;
    rawChecks = b.cChecks;
    controlInterface.Fill(b.dwControlInterface, 0, 3);
    byteOrder.Fill(b.dwWiegandByteOrder, 0, 2);
    openAction.Fill(b.dwOpenAction, 0, 2);
    wiegand.Fill(b.dwWiegandProtocol, 0, 4);
    publicCard = Unsigned(b.dwPublicCard);
    rangeStart = Unsigned(b.dwCardRangeStart);
    rangeEnd = Unsigned(b.dwCardRangeEnd);
    duration = Decimal(b.dwOpenDuration);
}

void VerifyForm::Read(_stVerifyParam& b) const
{
    b.dwOpeningMode = openingMode.Value(0);
    b.dwListThreshold = listThreshold.Value(50);
    b.dwIDThreshold = idThreshold.Value(50);
    b.dwResetTime = resetTime.Value(1);
    // The door mode must be written before the check byte, since the next line reads it from the
    // block. The index test keeps the table access in bounds.
    b.dwDoorMode = modeKept ? rawMode : kVerifyModeCodes[mode >= 0 && mode <= 11 ? mode : 0];
    // After a click on a check alone, the byte is computed for the kept raw mode: raw mode 27 with
    // just temperature on gives 3.
    b.cChecks = checksKept ? rawChecks : VerifyCheckByte(b.dwDoorMode, mask, temperature);
    b.dwControlInterface = controlInterface.Value(0);
    b.dwWiegandByteOrder = byteOrder.Value(0);
    b.dwOpenAction = openAction.Value(0);
    b.dwWiegandProtocol = wiegand.Value(0);
    b.dwPublicCard = ParseUInt(publicCard);
    b.dwCardRangeStart = ParseUInt(rangeStart);
    b.dwCardRangeEnd = ParseUInt(rangeEnd);
    b.dwOpenDuration = ParseInt(duration);
}

void VerifyForm::ClickMode(int k)
{
    mode = k;
    // The check byte depends on the mode, so a new mode invalidates it too. Temperature alone is 2
    // under code 1 but must become 3 under code 27.
    modeKept = checksKept = false;
    if (k == 11 && !mask && !temperature) mask = 1;
}

void VerifyForm::ClickMask()
{
    mask = !mask;
    // modeKept is left alone, so changing a check does not replace a door mode that has no button.
    checksKept = false;
}

void VerifyForm::ClickTemperature()
{
    temperature = !temperature;
    checksKept = false;
}

// ---- sound ----------------------------------------------------------------------------------------

void SoundForm::Fill(const _stSoundParam& b)
{
    volume.Fill(b.dwVolume, 1, 100);
    picture.Fill(b.dwPictureAfterSuccess, 0, 2);
    int* s = switches;
    // Any non-zero word counts as on, and Read sends it back as 1.
    s[kSuccessSound] = b.dwSuccessSound != 0;
    s[kFailedSound] = b.dwFailedSound != 0;
    s[kRemoteSound] = b.dwRemoteSound != 0;
    s[kSuccessTips] = b.dwSuccessTips != 0;
    s[kFailedTips] = b.dwFailedTips != 0;
    s[kUnregisteredTips] = b.dwUnregisteredTips != 0;
    // The four display switches share one word: a value of 5 turns on title and date and leaves
    // version and time off.
    s[kTitleDisplay] = (b.dwDisplayBits & 1) != 0;
    s[kVersionDisplay] = (b.dwDisplayBits & 2) != 0;
    s[kDateDisplay] = (b.dwDisplayBits & 4) != 0;
    s[kTimeDisplay] = (b.dwDisplayBits & 8) != 0;
    s[kICNumberHide] = b.byICHide != 0;
    s[kIPHide] = b.dwIPHide != 0;
}

void SoundForm::Read(_stSoundParam& b) const
{
    const int* s = switches;
    b.dwVolume = volume.Value(1);
    b.dwPictureAfterSuccess = picture.Value(0);
    b.dwSuccessSound = s[kSuccessSound] ? 1 : 0;
    b.dwFailedSound = s[kFailedSound] ? 1 : 0;
    b.dwRemoteSound = s[kRemoteSound] ? 1 : 0;
    b.dwSuccessTips = s[kSuccessTips] ? 1 : 0;
    b.dwFailedTips = s[kFailedTips] ? 1 : 0;
    b.dwUnregisteredTips = s[kUnregisteredTips] ? 1 : 0;
    // One bit order both ways: bit 0 title, 1 version, 2 date, 3 time.
    b.dwDisplayBits = (s[kTitleDisplay] ? 1u : 0u) | (s[kVersionDisplay] ? 2u : 0u) | (s[kDateDisplay] ? 4u : 0u) |
                      (s[kTimeDisplay] ? 8u : 0u);
    b.byICHide = s[kICNumberHide] ? 1 : 0;
    b.dwIPHide = s[kIPHide] ? 1 : 0;
}

// ---- system parameters ----------------------------------------------------------------------------

bool LedEnabling(int32_t ledMode, bool& brightness, bool& lightOff)
{
    // The range test comes before the outputs are written, so on false the caller's flags keep
    // their earlier values. Modes 1 and 2 enable brightness alone, and 3 to 5 enable both edits.
    if (ledMode < 0 || ledMode > 5) return false;
    brightness = ledMode != 0;
    lightOff = ledMode >= 3;
    return true;
}

void SystemForm::Fill(const _stDeviceSystemParam& b)
{
    language.Fill(b.dwLanguage, 0, 4);
    idType.Fill(b.dwIDReadingType, 0, 3);
    // These three switches are on for exactly 1, unlike the sound page, where any non-zero value
    // is on. A 2 here shows as off and is sent back as 0.
    faceFrame = b.dwFaceFrame == 1;
    record = b.dwRecordSwitch == 1;
    helmet = b.dwHelmetCheck == 1;
    humanMode.Fill(b.dwHumanDetectMode, 0, 3);
    // The raw mode is kept beside the list choice because BoxEditable tests the mode's value, not
    // the list entry.
    shownHuman = b.dwHumanDetectMode;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", b.dbHumanThreshold);
    threshold = buf;
    frames = Decimal(b.dwHumanFrames);
    ledMode.Fill(b.dwLedMode, 0, 6);
    shownLed = b.dwLedMode;
    brightness = Decimal(b.dwLedBrightness);
    lightOff = Decimal(b.dwLightOffDelay);
    screenType.Fill(b.dwScreenType, 0, 2);
    shownScreen = b.dwScreenType;
    screenOff = Decimal(b.dwScreenOffDelay);
    // The hour is not wrapped at 24, so an out-of-range count survives the round trip: 100000
    // becomes 27:46:40, and Seconds gives 100000 again.
    boxes[0] = TimeOfDay::FromSeconds(b.dwHumanDetectStart);
    boxes[1] = TimeOfDay::FromSeconds(b.dwHumanDetectEnd);
    boxes[2] = TimeOfDay::FromSeconds(b.dwDaySwitch);
    boxes[3] = TimeOfDay::FromSeconds(b.dwNightSwitch);
}

void SystemForm::Read(_stDeviceSystemParam& b) const
{
    b.dwLanguage = language.Value(0);
    b.dwIDReadingType = idType.Value(0);
    b.dwFaceFrame = faceFrame ? 1 : 0;
    b.dwRecordSwitch = record ? 1 : 0;
    b.dwHelmetCheck = helmet ? 1 : 0;
    b.dwHumanDetectMode = humanMode.Value(0);
    double t = ParseDecimal(threshold);
    // An empty or unreadable text parses as 0 and is therefore sent as 1.0; 150 is sent as 100.
    b.dbHumanThreshold = t < 1.0 ? 1.0 : t > 100.0 ? 100.0 : t;
    b.dwHumanFrames = ParseInt(frames);
    b.dwLedMode = ledMode.Value(0);
    int32_t led = ParseInt(brightness);
    // The limits are 1 to 100, so "0" and an empty text both send 1, and "250" sends 100.
    b.dwLedBrightness = led <= 0 ? 1 : led > 100 ? 100 : led;
    b.dwLightOffDelay = ParseInt(lightOff);
    b.dwScreenType = screenType.Value(0);
    int32_t off = ParseInt(screenOff);
    // Kept within 10 to 600: "5" sends 10 and "900" sends 600. The frame count and the lighting
    // off delay have no such limits beyond the int range.
    b.dwScreenOffDelay = off < 10 ? 10 : off > 600 ? 600 : off;
    b.dwHumanDetectStart = boxes[0].Seconds();
    b.dwHumanDetectEnd = boxes[1].Seconds();
    b.dwDaySwitch = boxes[2].Seconds();
    b.dwNightSwitch = boxes[3].Seconds();
}

bool SystemForm::BoxEditable(int box) const
{
    // box is zero-based here, so boxes 0 and 1 follow the human detection mode and the other two
    // the LED mode.
    if (box < 2) return shownHuman == 2;
    return shownLed == 1 || shownLed == 4;
}

// ---- centre ---------------------------------------------------------------------------------------

void CentreForm::Fill(const _stCenterParam& b)
{
    enable = b.dwbEnable != 0;
    uploadSnap = b.dwbUploadSnap != 0;
    uploadVerify = b.dwbUploadVerify != 0;
    address = Field(b.szServerIP, sizeof b.szServerIP);
    port = Decimal(b.dwPort);
    user = Field(b.szUserName, sizeof b.szUserName);
    password = Field(b.szPassword, sizeof b.szPassword);
}

void CentreForm::Read(_stCenterParam& b) const
{
    b.dwbEnable = enable ? 1 : 0;
    b.dwbUploadSnap = uploadSnap ? 1 : 0;
    b.dwbUploadVerify = uploadVerify ? 1 : 0;
    CopyToField(b.szServerIP, sizeof b.szServerIP, address);
    b.dwPort = ParseInt(port);
    CopyToField(b.szUserName, sizeof b.szUserName, user);
    CopyToField(b.szPassword, sizeof b.szPassword, password);
}

// ---- password -------------------------------------------------------------------------------------

int CheckNewPassword(const std::string& current, const std::string& next, const std::string& again,
                     uint8_t* block, LangKey* message)
{
    // Points into the caller's block, so the final copy changes that block directly. The block
    // must reach at least offset 68 + 64 = 132.
    char* field = reinterpret_cast<char*>(block) + kUserParamPasswordOffset;
    const std::string stored = FieldText(field, kUserParamPasswordSize);
    LangKey refusal;
    if (current != stored) refusal = LANG_KEY("Original password input error", "TIPS");
    else if (next == stored) refusal = LANG_KEY("The new password matches the original one", "TIPS");
    else if (next != again) refusal = LANG_KEY("Inconsistent with the password twice", "TIPS");
    // Written on success as well: the empty key clears a message left by an earlier refusal.
    if (message) *message = refusal;
    if (!refusal.Empty()) return 2;
    // Reached after all three checks have passed, so a refused change leaves the stored password
    // as it was.
    CopyToField(field, kUserParamPasswordSize, next);
    return 1;
}

// ---- factory defaults -----------------------------------------------------------------------------

void FactoryForm::ClickAll()
{
    // Toggles its own flag without looking at the items. If "Restore all" is on and one item was
    // cleared by hand, the next click clears the rest instead of setting that one again.
    all = !all;
    for (int& item : items) item = all;
}

void FactoryForm::ClickItem(int k)
{
    // The bounds test makes a stray index do nothing instead of writing past the 13 items.
    if (k >= 0 && k < 13) items[k] = !items[k];
}

void FactoryForm::Read(_stFactoryDefaultParam& b) const
{
    // Sets bytes but never clears any, so the caller must pass a zeroed block. Index and byte
    // differ after item 9: item 10 sets byte 15, item 11 byte 13 and item 12 byte 14.
    for (int k = 0; k < 13; ++k)
        if (items[k]) b.byGroup[kFactoryItemBytes[k]] = 1;
}

// ---- maintenance ----------------------------------------------------------------------------------

void MaintenanceForm::Fill(const _stAutoMaintainParam& b)
{
    day.Fill(b.dwRebootDay, 0, 9);
    // Tests the raw day rather than the list entry, so a day with no entry, such as 9, still shows
    // the hour list.
    if (b.dwRebootDay == 0) {
        hourShown = false;
        return;
    }
    hourShown = true;
    hour.Fill(b.dwRebootHour, 0, 24);
}

void MaintenanceForm::PickDay(int i)
{
    day.Pick(i);
    // An index outside 0 to 8 leaves the hour list's visibility unchanged.
    if (i == 0) hourShown = false;
    else if (i >= 1 && i <= 8) hourShown = true;
}

void MaintenanceForm::Read(_stAutoMaintainParam& b) const
{
    b.dwRebootDay = day.Value(0);
    b.dwRebootHour = hour.Value(0);
}

// ---- network --------------------------------------------------------------------------------------

bool NetNameAcceptable(const std::string& name)
{
    // The first lead byte found settles the answer for the whole name. The length is counted in
    // bytes, not characters, so 21 double-byte characters just fit in 42.
    for (unsigned char c : name)
        if (IsAnsiLeadByte(c)) return name.size() <= 42;
    return true;
}

void NetForm::Fill(const _stNetParam& b)
{
    name = Field(b.szDeviceName, sizeof b.szDeviceName);
    deviceId = Decimal(b.dwDeviceID);
    version = Field(b.szVersion, sizeof b.szVersion);
    webPort = Decimal(b.dwWebPort);
    dhcp = b.dwbDHCP != 0;
    ip = Field(b.szIPAddr, sizeof b.szIPAddr);
    mask = Field(b.szNetMask, sizeof b.szNetMask);
    gateway = Field(b.szGateway, sizeof b.szGateway);
    dns1 = Field(b.szDNS1, sizeof b.szDNS1);
    dns2 = Field(b.szDNS2, sizeof b.szDNS2);
}

int NetForm::Read(_stNetParam& b, LangKey* message) const
{
    // This check runs before the first write, which is what keeps the block whole when the name is
    // refused.
    if (!NetNameAcceptable(name)) {
        if (message) *message = LANG_KEY("Device name length exceeds maximum character", "TIPS");
        return 2;
    }
    // Clears the key on success, so a caller reusing the variable does not show an old refusal.
    if (message) *message = {};
    CopyToField(b.szDeviceName, sizeof b.szDeviceName, name);
    b.dwDeviceID = ParseInt(deviceId);
    CopyToField(b.szVersion, sizeof b.szVersion, version);
    b.dwWebPort = ParseInt(webPort);
    b.dwbDHCP = dhcp ? 1 : 0;
    CopyToField(b.szIPAddr, sizeof b.szIPAddr, ip);
    CopyToField(b.szNetMask, sizeof b.szNetMask, mask);
    CopyToField(b.szGateway, sizeof b.szGateway, gateway);
    CopyToField(b.szDNS1, sizeof b.szDNS1, dns1);
    CopyToField(b.szDNS2, sizeof b.szDNS2, dns2);
    return 1;
}

// ---- time -----------------------------------------------------------------------------------------

const TimeZoneEntry kTimeZones[kTimeZoneCount] = {
    {LANG_KEY("(GMT-12:00) International Date Line", "NTP PARAM"), -12},
    {LANG_KEY("(GMT-11:00) Midway, Samoa", "NTP PARAM"), -11},
    {LANG_KEY("(GMT-10:00) Hawaii", "NTP PARAM"), -10},
    {LANG_KEY("(GMT-09:00) Alaska", "NTP PARAM"), -9},
    {LANG_KEY("(GMT-08:00) Pacific(USA and Canada)", "NTP PARAM"), -8},
    {LANG_KEY("(GMT-07:00) Mountain(USA and Canada)", "NTP PARAM"), -7},
    {LANG_KEY("(GMT-06:00) Central(USA and Canada)", "NTP PARAM"), -6},
    {LANG_KEY("(GMT-05:00) Bogota,Lima,Quito", "NTP PARAM"), -5},
    {LANG_KEY("(GMT-05:00) Eastern(USA and Canada)", "NTP PARAM"), -5},
    {LANG_KEY("(GMT-04:00) Atlantic(Canada)", "NTP PARAM"), -4},
    {LANG_KEY("(GMT-03:30) Newfoundland", "NTP PARAM"), -3.5},
    {LANG_KEY("(GMT-03:00) Georgetown,Brasilia", "NTP PARAM"), -3},
    {LANG_KEY("(GMT-02:00) Mid-Atlantic", "NTP PARAM"), -2},
    {LANG_KEY("(GMT-01:00) Cape Verde islands,Azores", "NTP PARAM"), -1},
    {LANG_KEY("(GMT+00:00) Dublin,Edinburgh,London", "NTP PARAM"), 0},
    {LANG_KEY("(GMT+01:00) Amsterdam,Berlin,Rome", "NTP PARAM"), 1},
    {LANG_KEY("(GMT+01:00) Prague,Belgrade", "NTP PARAM"), 1},
    {LANG_KEY("(GMT+01:00) Madrid,Paris", "NTP PARAM"), 1},
    {LANG_KEY("(GMT+01:00) Sarajevo,Skopje", "NTP PARAM"), 1},
    {LANG_KEY("(GMT+02:00) Athens,Istanbul", "NTP PARAM"), 2},
    {LANG_KEY("(GMT+02:00) Harare,Jerusalem", "NTP PARAM"), 2},
    {LANG_KEY("(GMT+03:00) Baghdad,Kuwait,Moscow", "NTP PARAM"), 3},
    {LANG_KEY("(GMT+03:30) Teheran", "NTP PARAM"), 3.5},
    {LANG_KEY("(GMT+04:00) Caucasian standard time", "NTP PARAM"), 4},
    {LANG_KEY("(GMT+04:30) Kabul", "NTP PARAM"), 4.5},
    {LANG_KEY("(GMT+05:00) Islamabad,Karachi,Tashkent", "NTP PARAM"), 5},
    {LANG_KEY("(GMT+05:30) Madras,Mumbai,New Delhi", "NTP PARAM"), 5.5},
    {LANG_KEY("(GMT+06:00) Almaty,Novosibirsk,Dhaka", "NTP PARAM"), 6},
    {LANG_KEY("(GMT+07:00) Bangkok,Hanoi,Jakarta", "NTP PARAM"), 7},
    {LANG_KEY("(GMT+08:00) Beijing,Urumqi,Singapore", "NTP PARAM"), 8},
    {LANG_KEY("(GMT+09:00) Seoul,Tokyo,Osaka,Sapporo", "NTP PARAM"), 9},
    {LANG_KEY("(GMT+09:30) Adelaide,Darwin", "NTP PARAM"), 9.5},
    {LANG_KEY("(GMT+10:00) Melbourme,Sydney,Canberra", "NTP PARAM"), 10},
    {LANG_KEY("(GMT+11:00) Magadan,Solomon islands", "NTP PARAM"), 11},
    {LANG_KEY("(GMT+12:00) Oakland,Wellington", "NTP PARAM"), 12},
};

// Several zones share an offset, and the first in table order wins: -18000 gives index 7 (Bogota)
// even if the operator had picked index 8 (Eastern). The seconds sent for both are the same.
int TimeZoneIndexOfOffset(int32_t seconds)
{
    const float h = static_cast<float>(static_cast<double>(seconds) / 3600.0);
    for (int i = 0; i < kTimeZoneCount; ++i) {
        // The tolerance is 0.1 h, or 360 seconds, on either side. 20700 seconds is 5.75 h, which
        // lies between the 5.5 and 6 entries without touching either, so it gives -1.
        const double v = kTimeZones[i].hours;
        if (v - 0.1 < h && h < v + 0.1) return i;
    }
    return -1;
}

int32_t TimeZoneSecondsOfIndex(int index)
{
    // An index outside the table, including -1, gives 0, the same offset as the GMT entry.
    // NtpForm::Read therefore tests the kept flag before calling this.
    if (index < 0 || index >= kTimeZoneCount) return 0;
    // The table holds whole and half hours, so the product is exact: -3.5 gives -12600.
    return static_cast<int32_t>(std::trunc(kTimeZones[index].hours * 3600.0));
}

void NtpForm::Fill(const _stDateTime& clock, const _stNtpParam& b)
{
    // Passes the raw offset along with the index, so an offset missing from the table can be
    // returned by Read.
    timeZone.FillIndex(TimeZoneIndexOfOffset(b.nTimeZone), b.nTimeZone);
    mode = b.dwbNtpEnable != 0 ? 1 : 0;
    server = Field(b.szNtpServer, sizeof b.szNtpServer);
    port = Decimal(b.dwNtpPort);
    interval = Unsigned(b.dwInterval);
    char buf[64];
    // The terminal's clock goes into the display text alone. The setup date and time that Read
    // uses are separate fields, and this method does not set them.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", clock.wYear, clock.byMonth, clock.byDay,
                  clock.byHour, clock.byMinute, clock.bySecond);
    deviceTime = buf;
}

void NtpForm::Read(_stNtpParam& b, _stDateTime& clock) const
{
    // A kept zone returns its raw seconds, so 20700 goes back as 20700 and not as the 0 that index
    // -1 would give.
    b.nTimeZone = timeZone.kept ? timeZone.raw : TimeZoneSecondsOfIndex(timeZone.index);
    b.dwbNtpEnable = mode == 1 ? 1 : 0;
    CopyToField(b.szNtpServer, sizeof b.szNtpServer, server);
    b.dwNtpPort = ParseInt(port);
    b.dwInterval = ParseUInt(interval);
    // Must come before the assignments below: it zeroes the members of the clock that are not set
    // here.
    clock = {};
    // The clock is built from the setup fields in either mode. Whether it is meant to be sent is a
    // separate question, answered by SendsClock.
    clock.wYear = uint16_t(year);
    clock.byMonth = uint8_t(month);
    clock.byDay = uint8_t(day);
    clock.byHour = uint8_t(time.hour);
    clock.byMinute = uint8_t(time.minute);
    clock.bySecond = uint8_t(time.second);
}

}  // namespace devcfg
