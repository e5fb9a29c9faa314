#pragma once
// The parameter pages of the terminal configuration window without their widgets: what each page
// holds of its block (list choices, edit texts, switches, times) and how the block is built back
// from it. A page's FillControls runs the form's Fill and shows the form; its ReadControls takes
// the widgets' state into the form and runs Read. Forms are plain values: the UI thread owns them.
//
// Lists keep what they cannot show (ui::Choice): a block value for which a list has no entry (a
// threshold of 49, a day 9, a time zone outside the table) leaves the list's face empty and is sent
// back as it came until the operator picks an entry of that list, so a save of an untouched page
// never changes the terminal. Switches are sent as 0 or 1, texts as typed (cut to their field at a
// character boundary), and bytes a page does not name are zero in every block it builds. The time
// page sends the terminal's clock only when the operator set the time or asked for the workstation's.
//
// Texts are in the ANSI code page (CP936) as everywhere in memory.
#include <cstdint>
#include <string>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/text/Language.h"
#include "ui/core/Choice.h"

namespace devcfg {

// The ten pages of the window, by index.
enum ConfigPage {
    kPageVerify = 0,
    kPageSound = 1,
    kPagePassword = 2,
    kPageNet = 3,
    kPageCentre = 4,
    kPageNtp = 5,
    kPageUpgrade = 6,
    kPageFactory = 7,
    kPageMaintenance = 8,
    kPageSystem = 9,
    kPageCount = 10,
};

using ui::Choice;

// ---- numbers in edit texts (C locale, decimal) ---------------------------------------------------

// Leading spaces, an optional sign and decimal digits, as atoi reads them; saturates at the int range.
int32_t ParseInt(const std::string& text);
// Decimal digits as an unsigned 32-bit number: 0 for none, 4294967295 for anything larger.
uint32_t ParseUInt(const std::string& text);
// A decimal number with an optional fraction ("50.000000"); 0 when none.
double ParseDecimal(const std::string& text);

// ---- time boxes: typed digits and the arrows -----------------------------------------------------

enum TimePart { kTimeNone = 0, kTimeHour = 1, kTimeMinute = 2, kTimeSecond = 3 };

// The part's new value after typing digit d over value v: hours 0/1 then d give 10v + d, 2 then
// d <= 3 gives 20 + d, anything else d alone; minutes and seconds below 6 give 10v + d, else d.
int TypeTimeDigit(int part, int value, int digit);
// One step up (+1) or down (-1), hours wrapping 23 <-> 0, minutes and seconds 59 <-> 0.
int StepTime(int part, int value, int delta);

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    static TimeOfDay FromSeconds(uint32_t s) { return {int(s / 3600), int(s % 3600 / 60), int(s % 60)}; }
    uint32_t Seconds() const { return uint32_t(hour) * 3600u + uint32_t(minute) * 60u + uint32_t(second); }
    int Part(int part) const { return part == kTimeHour ? hour : part == kTimeMinute ? minute : second; }
    void SetPart(int part, int v) { (part == kTimeHour ? hour : part == kTimeMinute ? minute : second) = v; }
};

// ---- page 0: verification (get 16 / set 17) -------------------------------------------------------

// Codes of the eleven door-opening modes by mode index 1..11 (0: none).
constexpr int32_t kVerifyModeCodes[12] = {0, 1, 2, 3, 4, 21, 22, 23, 24, 25, 26, 27};
// The mode index of a code, 0 when the table has none.
int VerifyModeIndexOfCode(int32_t code);
// The check byte of a mode code with the mask and temperature checks: 2 temperature, 4 mask, 6 both
// (3, 5, 7 for code 27); 0 with neither check or with no mode.
int8_t VerifyCheckByte(int32_t code, bool mask, bool temperature);

// Which output controls the control interface enables (0 Wiegand, 1 switching value, 2 both).
struct OutputEnables {
    bool wiegandProtocol = true;  // combo 1081
    bool cardNumbers = true;      // edits 9061 to 9063
    bool openAction = true;       // combo 1080
    bool duration = true;         // edit 9064
};
// False (and nothing changed) for any other value.
bool OutputEnabling(int32_t controlInterface, OutputEnables& out);

struct VerifyForm {
    Choice openingMode;       // 1074: 0 face, 1 remote, 2 face or remote
    Choice listThreshold;     // 1075: 50..100
    Choice idThreshold;       // 1076: 50..100
    Choice resetTime;         // 1077: 1..10 s
    Choice controlInterface;  // 1078
    Choice byteOrder;         // 1079
    Choice openAction;        // 1080
    Choice wiegand;           // 1081
    std::string publicCard, rangeStart, rangeEnd, duration;  // edits 9061 to 9064
    int mode = 0;             // selected mode index 1..11, 0 none
    int mask = 0, temperature = 0;
    // The door mode and the check byte as filled, sent back while their controls are untouched.
    bool modeKept = false, checksKept = false;
    int32_t rawMode = 0;
    int8_t rawChecks = 0;

    void Fill(const _stVerifyParam& block);
    void Read(_stVerifyParam& block) const;
    // Mode button k (1..11); mode 27 with neither check on turns the mask check on.
    void ClickMode(int k);
    void ClickMask();
    void ClickTemperature();
};

// ---- page 1: sound (get 18 / set 19) --------------------------------------------------------------

// The twelve switches in the order of their check boxes 301041 to 301052.
enum SoundSwitch {
    kSuccessSound, kFailedSound, kRemoteSound, kSuccessTips, kFailedTips, kUnregisteredTips,
    kTitleDisplay, kVersionDisplay, kDateDisplay, kTimeDisplay, kICNumberHide, kIPHide, kSoundSwitches
};

struct SoundForm {
    Choice volume;   // 1075: 1..100
    Choice picture;  // 1076: 0 snap image, 1 registration image
    int switches[kSoundSwitches] = {};

    void Fill(const _stSoundParam& block);
    void Read(_stSoundParam& block) const;
};

// ---- page 9: system parameters (get 5 / set 6) ----------------------------------------------------

// Which edits the LED mode enables (9063 brightness, 9064 lighting off delay); false for a mode
// outside 0..5, which changes neither.
bool LedEnabling(int32_t ledMode, bool& brightness, bool& lightOff);

struct SystemForm {
    Choice language;    // 1078
    Choice idType;      // 1079
    Choice humanMode;   // 1080: 0 open, 1 close, 2 schedule
    Choice ledMode;     // 1081: 0..5
    Choice screenType;  // 1082: 0 always on, 1 off when nobody passes
    std::string threshold, frames, brightness, lightOff, screenOff;  // edits 9061 to 9065
    int faceFrame = 0, record = 0, helmet = 0;                      // 301161 to 301163
    // Time boxes 1 to 4: human detection start and end, day and night switch.
    TimeOfDay boxes[4] = {{7, 0, 0}, {19, 0, 0}, {7, 0, 0}, {19, 0, 0}};
    // The modes last filled or picked, which decide which boxes take clicks.
    int32_t shownHuman = 0, shownLed = 0, shownScreen = 0;

    void Fill(const _stDeviceSystemParam& block);
    void Read(_stDeviceSystemParam& block) const;
    // Boxes 1 and 2 while the human detection mode is "Schedule"; 3 and 4 while the LED mode is
    // "Schedules" or "Face or Schedule". box: 0..3.
    bool BoxEditable(int box) const;
};

// ---- page 4: centre connection (get 28 / set 29) --------------------------------------------------

struct CentreForm {
    int enable = 0, uploadSnap = 0, uploadVerify = 0;  // 301091 to 301093
    std::string address, port, user, password;          // edits 9061 to 9064

    void Fill(const _stCenterParam& block);
    void Read(_stCenterParam& block) const;
};

// ---- page 2: login password (get 20 / set 21) -----------------------------------------------------

constexpr int kUserParamPasswordOffset = 68;
constexpr int kUserParamPasswordSize = 64;

// Checks the typed passwords against the user block that get 20 returned (at least 132 bytes: the
// password field ends there) and writes the new password into it; every other byte stays as it came.
// Byte for byte, in this order: the current password, a new one equal to it, the repeat.
// 1 accepted; 2 refused, with *message the key (section "TIPS") that tells the operator why.
int CheckNewPassword(const std::string& current, const std::string& next, const std::string& again,
                     uint8_t* block, LangKey* message);

// ---- page 7: factory defaults (command 30) --------------------------------------------------------

// Bytes of the thirteen items in the order of their check boxes 301132 to 301144.
constexpr int kFactoryItemBytes[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 13, 14};

struct FactoryForm {
    int all = 0;
    int items[13] = {};

    // "Restore all" sets or clears every item; an item's own box never touches "Restore all".
    void ClickAll();
    void ClickItem(int k);
    void Read(_stFactoryDefaultParam& block) const;
};

// ---- page 8: maintenance (get 8 / set 9) ----------------------------------------------------------

struct MaintenanceForm {
    Choice day;   // 1077: 0 never, 1 every day, 2 Monday .. 8 Sunday
    Choice hour;  // 1028: 0..23
    bool hourShown = false;

    void Fill(const _stAutoMaintainParam& block);
    // A pick in the day list: "Never" hides the hour list, the other days show it.
    void PickDay(int i);
    // Words 0 and 1 of the block (set 9 sends its first 40 bytes).
    void Read(_stAutoMaintainParam& block) const;
};

// ---- page 3: network (get 22 / set 23) ------------------------------------------------------------

// A name with a double-byte character may be 42 bytes long; one of single-byte characters 63.
bool NetNameAcceptable(const std::string& name);

struct NetForm {
    std::string name, deviceId, version, webPort, ip, mask, gateway, mac, dns1, dns2;  // 9061 to 9070
    int dhcp = 0;

    void Fill(const _stNetParam& block);
    // 1 with the block written; 2 with nothing written when the name is refused (*message: its key).
    int Read(_stNetParam& block, LangKey* message = nullptr) const;
};

// ---- page 5: time (get 24, 26 / set 25, 27) -------------------------------------------------------

struct TimeZoneEntry {
    LangKey key;  // section "NTP PARAM"
    double hours;
};
constexpr int kTimeZoneCount = 35;
extern const TimeZoneEntry kTimeZones[kTimeZoneCount];

// The first table entry whose offset lies within 0.1 h of seconds / 3600; -1 when none does.
int TimeZoneIndexOfOffset(int32_t seconds);
// The entry's offset in seconds, truncated toward zero.
int32_t TimeZoneSecondsOfIndex(int index);

struct NtpForm {
    Choice timeZone;                                 // list 1076
    int mode = 0;                                    // 1 NTP timing, 0 manual timing
    std::string server, port, interval, deviceTime;  // edits 9061 to 9064
    int sync = 0;                                    // "Sync local time"
    int year = 2000, month = 1, day = 1;             // the setup date and time (manual timing)
    TimeOfDay time;
    int field = kTimeNone;                           // the selected part of the time box
    // The setup date or time was picked, stepped or typed since the page opened or last sent it.
    bool clockSet = false;

    void Fill(const _stDateTime& clock, const _stNtpParam& block);
    void Read(_stNtpParam& block, _stDateTime& clock) const;
    // Whether a save sets the terminal's clock: in manual timing, to a time the operator set or, with
    // "Sync local time", to the workstation's. A time nobody touched is the one the page opened
    // with, behind the terminal's by as long as the page has been open: it is never sent.
    bool SendsClock() const { return mode == 0 && (sync != 0 || clockSet); }
};

}  // namespace devcfg
