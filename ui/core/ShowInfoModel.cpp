/*
 * Computes what a list row needs without touching a window: where its pictures and cells go, and
 * what they hold. Layout picks a table entry by row kind and scales it to the client size, while
 * the fill functions turn one record into a RowFill. The two sides meet in the cell ids 1044 to
 * 1051, so a change to a kind's table has to be matched by its filler. Picture bytes are handed on
 * as bare pointers and must stay alive until the RowFill has been applied.
 */
#include "ui/core/ShowInfoModel.h"

#include <charconv>
#include <cstdio>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace rowview {
namespace {

// Share of the row's height an element takes: nearly all of it, one of two stacked lines, or one
// of three. Vert turns it into pixels.
enum Vertical { FULL, UPPER, LOWER, LINE1, LINE2, LINE3 };

struct Entry {
    int element;
    double x, w;  // fractions of W (or pixels for the fixed kinds)
    Vertical v;
};

constexpr int M = MAIN_PICTURE, S = SECOND_PICTURE;
// Same sum as CellElement: 1044 gives element 2 and 1051 gives element 9.
constexpr int C(int id) { return FIRST_CELL + id - kFirstCell; }

// The lists refer to arrays that live as long as the table object itself. Keep such layouts at
// namespace scope and pass them by pointer; a copy of a temporary one would be left with dangling
// lists.
struct KindLayout {
    int rowType;
    bool pixels;
    std::initializer_list<Entry> entries;
    std::initializer_list<int> hidden;
};

// Each kind names all eight cells, either placed or hidden; one left out of both would keep the
// position and visibility it had for another kind. Cell 1045 of kind 1 in a client 800 wide gets x
// = 300 and width 138 (138.4 cut). In the pixel kinds, the first cell of 16 spans the first two
// columns of 15 and 17 (150 + 127 = 277), so the columns at 289, 427 and 565 line up. Kind 7 has
// two tables of its own below.
const KindLayout kLayouts[] = {
    {1, false, {{M, 0.05, 0.132, FULL}, {C(1044), 0.234, 0.13, FULL}, {C(1045), 0.375, 0.173, FULL},
                {C(1046), 0.557, 0.157, FULL}, {C(1047), 0.725, 0.275, UPPER}, {C(1048), 0.725, 0.275, LOWER}},
     {1049, 1050, 1051}},
    {2, false, {{C(1044), 0, 0.121, FULL}, {C(1045), 0.131, 0.29, FULL}, {C(1046), 0.43, 0.29, FULL},
                {C(1047), 0.729, 0.271, FULL}},
     {1048, 1049, 1050, 1051}},
    {3, false, {{C(1044), 0, 0.34, FULL}, {C(1045), 0.354, 0.646, FULL}}, {1046, 1047, 1048, 1049, 1050, 1051}},
    {4, false, {{C(1044), 0, 0.107, FULL}, {C(1045), 0.117, 0.293, FULL}, {C(1046), 0.418, 0.218, FULL},
                {C(1047), 0.646, 0.218, FULL}, {C(1048), 0.873, 0.127, FULL}},
     {1049, 1050, 1051}},
    {5, false, {{M, 0.01, 0.085, FULL}, {C(1044), 0.115, 0.114, FULL}, {C(1045), 0.239, 0.093, FULL},
                {C(1046), 0.342, 0.235, FULL}, {C(1047), 0.587, 0.184, FULL}, {C(1048), 0.781, 0.219, FULL}},
     {1049, 1050, 1051}},
    {6, false, {{M, 0.01, 0.085, FULL}, {C(1044), 0.115, 0.137, FULL}, {C(1045), 0.261, 0.234, FULL},
                {C(1046), 0.504, 0.165, FULL}, {C(1047), 0.679, 0.162, UPPER}, {C(1048), 0.85, 0.15, FULL},
                {C(1049), 0.679, 0.162, LOWER}},
     {1050, 1051}},
    {11, false, {{C(1044), 0, 0.073, FULL}, {C(1045), 0.083, 0.175, FULL}, {C(1046), 0.267, 0.118, FULL},
                 {C(1047), 0.395, 0.207, FULL}, {C(1048), 0.611, 0.389, FULL}},
     {1049, 1050, 1051}},
    {12, false, {{C(1044), 0, 0.089, FULL}, {C(1045), 0.099, 0.213, FULL}, {C(1046), 0.322, 0.214, FULL},
                 {C(1047), 0.547, 0.214, FULL}, {C(1048), 0.771, 0.229, FULL}},
     {1049, 1050, 1051}},
    {13, false, {{M, 0.04, 0.137, FULL}, {C(1044), 0.229, 0.124, FULL}, {C(1045), 0.365, 0.181, FULL},
                 {C(1046), 0.555, 0.128, FULL}, {C(1047), 0.695, 0.305, FULL}},
     {1048, 1049, 1050, 1051}},
    {14, false, {{C(1044), 0, 0.137, FULL}, {C(1045), 0.147, 0.279, FULL}, {C(1046), 0.434, 0.136, FULL},
                 {C(1047), 0.578, 0.136, FULL}, {C(1048), 0.722, 0.137, FULL}, {C(1049), 0.868, 0.132, FULL}},
     {1050, 1051}},
    {15, true, {{C(1044), 0, 138, FULL}, {C(1045), 150, 127, FULL}, {C(1046), 289, 126, FULL},
                {C(1047), 427, 126, FULL}, {C(1048), 565, 125, FULL}},
     {1049, 1050, 1051}},
    {17, true, {{C(1044), 0, 138, FULL}, {C(1045), 150, 127, FULL}, {C(1046), 289, 126, FULL},
                {C(1047), 427, 126, FULL}, {C(1048), 565, 125, FULL}},
     {1049, 1050, 1051}},
    {16, true, {{C(1044), 0, 277, FULL}, {C(1045), 289, 126, FULL}, {C(1046), 427, 126, FULL},
                {C(1047), 565, 125, FULL}},
     {1048, 1049, 1050, 1051}},
    {19, false, {{C(1044), 0, 0.422, FULL}, {C(1045), 0.43, 0.57, FULL}}, {1046, 1047, 1048, 1049, 1050, 1051}},
};

// Record row without a temperature column: 1048 is hidden and the other columns share the full
// width.
const KindLayout kRecordOff = {
    7, false, {{S, 0.025, 0.085, FULL}, {M, 0.172, 0.085, FULL}, {C(1044), 0.294, 0.12, FULL},
               {C(1049), 0.424, 0.187, LINE1}, {C(1045), 0.424, 0.187, LINE2}, {C(1050), 0.424, 0.187, LINE3},
               {C(1046), 0.62, 0.187, FULL}, {C(1047), 0.816, 0.184, UPPER}, {C(1051), 0.816, 0.184, LOWER}},
    {1048}};
// Record row with temperature: the columns are narrower so that 1048 fits in the last 13 percent,
// and no cell is hidden.
const KindLayout kRecordOn = {
    7, false, {{S, 0.018, 0.085, FULL}, {M, 0.142, 0.085, FULL}, {C(1044), 0.253, 0.103, FULL},
               {C(1049), 0.365, 0.161, LINE1}, {C(1045), 0.365, 0.161, LINE2}, {C(1050), 0.365, 0.161, LINE3},
               {C(1046), 0.534, 0.161, FULL}, {C(1047), 0.702, 0.158, UPPER}, {C(1051), 0.702, 0.158, LOWER},
               {C(1048), 0.87, 0.13, FULL}},
    {}};

// Text lines are a fixed 20 pixels high and stand around the middle, while FULL scales. A height
// of 100 gives y = 4 and height 91 for FULL, y = 30 and 50 for the two lines, and y = 20, 40 and
// 60 for the three. Below a height of 60, LINE1 starts above the client (50 gives -5).
void Vert(Vertical v, double h, int& y, int& height)
{
    switch (v) {
    case FULL: y = static_cast<int>(0.041 * h); height = static_cast<int>(0.919 * h); return;
    case UPPER: y = static_cast<int>(h / 2 - 20); height = 20; return;
    case LOWER: y = static_cast<int>(h / 2); height = 20; return;
    case LINE1: y = static_cast<int>(h / 2 - 30); height = 20; return;
    case LINE2: y = static_cast<int>(h / 2 - 10); height = 20; return;
    case LINE3: y = static_cast<int>(h / 2 + 10); height = 20; return;
    }
}

// A fixed word of the language file, cut to the byte limit of the text that holds it.
std::string Word(LangKey key, size_t limit)
{
    std::string text = GetLangText(key);
    // The limit counts bytes, and a CP936 character may take two of them, so the cut position
    // comes from AnsiPrefixLength and not straight from the limit.
    text.resize(AnsiPrefixLength(text, limit));
    return text;
}

// Writes zero as "0", unlike Counter, which leaves the cell alone.
std::string Number(long long value)
{
    return std::to_string(value);
}

// Taking the array by reference keeps its size, so FieldText gets the bound of the record's
// buffer. A plain pointer does not match this template.
template <size_t N>
std::string Field(const char (&field)[N])
{
    return FieldText(field, N);
}

// Any type other than 1 and 2 gives no text, and the cell then keeps what it shows.
std::optional<std::string> AccessWord(int accessType, size_t limit)
{
    if (accessType == 1) return Word(LANG_KEY("Entrance", "ACCESS INFO"), limit);
    if (accessType == 2) return Word(LANG_KEY("Exit", "ACCESS INFO"), limit);
    return std::nullopt;
}

// Zero gives nullopt and not "0", so the cell stays untouched until there is something to count.
std::optional<std::string> Counter(uint32_t value)
{
    if (value == 0) return std::nullopt;
    return std::to_string(value);
}

struct ModeKey {
    int code;
    LangKey key;
};
// The texts are lookup keys, so their spelling has to agree with the language file. 256 and 512
// are bits above the low byte and can be added to a base mode; VerifyTypeLines takes such sums
// apart.
const ModeKey kModeKeys[] = {
    {1, LANG_KEY("Black/white list verification", "WAYS OF IDENTIFYING")},
    {2, LANG_KEY("ID verfication", "WAYS OF IDENTIFYING")},
    {3, LANG_KEY("ID + white list verification", "WAYS OF IDENTIFYING")},
    {4, LANG_KEY("ID or white list verification", "WAYS OF IDENTIFYING")},
    {5, LANG_KEY("Password verfication", "WAYS OF IDENTIFYING")},
    {6, LANG_KEY("Swipe verification", "WAYS OF IDENTIFYING")},
    {7, LANG_KEY("APP open the door", "WAYS OF IDENTIFYING")},
    {8, LANG_KEY("QR code", "WAYS OF IDENTIFYING")},
    {9, LANG_KEY("QR code and white list", "WAYS OF IDENTIFYING")},
    {10, LANG_KEY("QR code or white list", "WAYS OF IDENTIFYING")},
    {11, LANG_KEY("QR code or white list or ID card", "WAYS OF IDENTIFYING")},
    {21, LANG_KEY("RF card", "WAYS OF IDENTIFYING")},
    {22, LANG_KEY("RF card + white list", "WAYS OF IDENTIFYING")},
    {24, LANG_KEY("WiegandNo", "WAYS OF IDENTIFYING")},
    {25, LANG_KEY("WiegandNo + white list", "WAYS OF IDENTIFYING")},
    {26, LANG_KEY("WiegandNo or white list", "WAYS OF IDENTIFYING")},
    {256, LANG_KEY("Mask", "WAYS OF IDENTIFYING")},
    {512, LANG_KEY("Temperature", "WAYS OF IDENTIFYING")},
};
// Applies to the mode word alone; Plus adds two more bytes, so a line can reach 61.
constexpr size_t kModeLimit = 59;

LangKey ModeKeyOf(int code)
{
    for (const auto& m : kModeKeys)
        if (m.code == code) return m.key;
    // An empty key marks an unknown code; VerifyTypeLines tests for it with Empty().
    return {};
}

// Base modes that may be joined with 256 or 512. The others, 5 to 11, have a text only when they
// stand alone.
bool Combinable(int base)
{
    switch (base) {
    case 1: case 2: case 3: case 4: case 21: case 22: case 24: case 25: case 26: return true;
    default: return false;
    }
}

// The trailing plus tells the reader that the mode goes on in the next line.
std::string Plus(int code)
{
    return VerifyTypeText(code) + " +";
}

}  // namespace

// Starts from a geometry that changes nothing and fills in what the kind's table names. Placed
// cells keep the visibility KEEP, so showing them again after another kind hid them is left to the
// caller.
RowGeometry Layout(int rowType, int width, int height, bool temperatureOn)
{
    RowGeometry g;
    const KindLayout* kind = nullptr;
    // Kind 7 is not in kLayouts; its table depends on whether the temperature column is wanted.
    if (rowType == 7) {
        kind = temperatureOn ? &kRecordOn : &kRecordOff;
    } else {
        for (const auto& k : kLayouts)
            if (k.rowType == rowType) kind = &k;
    }
    // An unknown kind returns with nothing placed and nothing hidden.
    if (!kind) return g;
    double w = width, h = height;
    for (const Entry& e : kind->entries) {
        Placement& p = g.element[e.element];
        p.placed = true;
        p.x = kind->pixels ? static_cast<int>(e.x) : static_cast<int>(e.x * w);
        p.w = kind->pixels ? static_cast<int>(e.w) : static_cast<int>(e.w * w);
        // The pixel kinds are fixed in x and width only; their height still follows the client.
        Vert(e.v, h, p.y, p.h);
        if (e.element == MAIN_PICTURE || e.element == SECOND_PICTURE) p.visibility = Placement::HIDE;
    }
    for (int id : kind->hidden) g.element[CellElement(id)].visibility = Placement::HIDE;
    return g;
}

// Has to name the same kinds as the tables that place M: 1, 5, 6, 13 and both tables of 7.
bool HasMainPicture(int rowType)
{
    return rowType == 1 || rowType == 5 || rowType == 6 || rowType == 7 || rowType == 13;
}

bool HasSecondPicture(int rowType) { return rowType == 7; }

bool MainPictureIsPersons(int rowType) { return rowType == ROW_PERSON || rowType == ROW_VISITOR || rowType == ROW_RECORD; }

bool PostsDoubleClick(int rowType)
{
    return rowType == 4 || rowType == 5 || rowType == 6 || rowType == 12 || rowType == 14;
}

// 15 to 17, the kinds laid out in pixels, share a darker background.
unsigned Background(int rowType)
{
    return rowType >= 15 && rowType <= 17 ? 0x04223A : 0x133C5B;
}

// Fields are not checked, so an empty time would print as 0000/00/00. FillVisitorCard tests the
// year first for that reason.
std::string DateText(const _stDateTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", t.wYear, t.byMonth, t.byDay);
    return buf;
}

std::string TimeText(const _stDateTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.byHour, t.byMinute, t.bySecond);
    return buf;
}

std::string VerifyTypeText(int code)
{
    return Word(ModeKeyOf(code), kModeLimit);
}

// Spreads a mode over three lines. 789 is 768 + 21, both flags with base 21, and gives the words
// of 256 and 512, each with a plus, and then the word of 21. Lines without a part stay unset.
VerifyLines VerifyTypeLines(int code)
{
    VerifyLines out;
    // Codes with a text of their own, 256 and 512 alone among them, go on the middle line.
    if (!ModeKeyOf(code).Empty()) {
        out.line2 = VerifyTypeText(code);
        return out;
    }
    // Splits off the low byte: 277 gives flags 256 and base 21.
    int flags = code & ~0xFF, base = code & 0xFF;
    // 794 is the largest valid sum, 768 + 26. A base of 0 passes this test for the sake of 768
    // alone, handled below.
    if (code > 0 && code <= 794 && (base == 0 || Combinable(base))) {
        if (flags == 256 && base) {
            out.line2 = Plus(256);
            out.line3 = VerifyTypeText(base);
            return out;
        }
        if (flags == 512 && base) {
            out.line2 = Plus(512);
            out.line3 = VerifyTypeText(base);
            return out;
        }
        // Both flags without a base need just two lines, so the first stays unset.
        if (flags == 768 && !base) {
            out.line2 = Plus(256);
            out.line3 = VerifyTypeText(512);
            return out;
        }
        if (flags == 768) {
            out.line1 = Plus(256);
            out.line2 = Plus(512);
            out.line3 = VerifyTypeText(base);
            return out;
        }
    }
    // An empty text and not nullopt, so that the cell is cleared of an earlier mode. 264 ends
    // here, because its base 8 is not combinable.
    out.line2 = std::string();
    return out;
}

// The word holds thousandths of a degree, and its last digit gives the unit: 1 for Fahrenheit,
// anything else for Celsius. 36500 becomes 36.5 with C, 97701 becomes 97.7 with F; the unit digit
// adds just a thousandth to the number.
std::optional<std::string> TemperatureText(int word)
{
    if (word <= 0) return std::nullopt;
    char number[32];
    // to_chars writes a '.' whatever the locale and adds no terminating zero, hence the string
    // built from its end pointer.
    auto end = std::to_chars(number, number + sizeof number, word / 1000.0, std::chars_format::fixed, 1).ptr;
    std::string text(number, end);
    text += Word(LANG_KEY("Temperature symbol", "COMMON"), 7);
    text += word % 10 == 1 ? "F" : "C";
    return text;
}

// Tests for a positive type before the cast, since a negative one would turn into a huge unsigned
// number.
std::optional<std::string> LogClassText(int t)
{
    // The store's table of class keys is marked with LANG_KEY where it is written.
    const char* key = t > 0 ? CRedundance::LogGroupKey(static_cast<unsigned>(t)) : nullptr;
    if (!key) return std::nullopt;
    std::string text = GetLangText(key, "SYSTEM LOG");
    text.resize(AnsiPrefixLength(text, 63));
    return text;
}

// The layout of kind 1 stacks the date in 1047 over the time in 1048; kind 13 hides 1048.
RowFill FillPassPanel(const _stPassPanel& r, const char* picture)
{
    RowFill f;
    f.main = {PictureFill::SET_AND_SHOW, picture, r.nPicLen};
    f.Cell(1044) = Field(r.szName);
    f.Cell(1045) = Field(r.szText);
    f.Cell(1046) = AccessWord(r.nAccessType, 15);
    f.Cell(1047) = DateText(r.stTime);
    f.Cell(1048) = TimeText(r.stTime);
    return f;
}

RowFill FillAccessRow(const _stAccessRow& r)
{
    RowFill f;
    f.Cell(1044) = Number(r.nItem);
    f.Cell(1045) = Field(r.szDeviceName);
    f.Cell(1046) = Field(r.szIP);
    f.Cell(1047) = AccessWord(r.nAccessType, 47);
    return f;
}

RowFill FillDepartmentRow(const char* name, int itemNumber)
{
    RowFill f;
    f.Cell(1044) = Number(itemNumber);
    // A null name clears the cell; building a std::string from a null pointer is undefined.
    f.Cell(1045) = name ? std::string(name) : std::string();
    return f;
}

RowFill FillSearchDeviceRow(const DiscoveryRow& r, int itemNumber)
{
    RowFill f;
    f.Cell(1044) = Number(itemNumber);
    f.Cell(1045) = r.name;
    f.Cell(1046) = r.ip;
    f.Cell(1047) = r.mac;
    if (r.pushResult == 1) f.Cell(1048) = Word(LANG_KEY("Success", "DEVICE INFO"), 15);
    // 0: not pushed; every other result, a refused logon (106) or a broken link (84) among them, failed.
    else if (r.pushResult != 0) f.Cell(1048) = Word(LANG_KEY("Failed", "DEVICE INFO"), 15);
    return f;
}

// A person whose photo could not be read (or who has none) still shows its texts.
RowFill FillPersonCard(const _stPersonCard& r, const char* picture)
{
    RowFill f;
    if (r.nPicLen <= 0) f.main.action = PictureFill::HIDE;
    else f.main = {PictureFill::SET_AND_SHOW, picture, r.nPicLen};
    f.Cell(1044) = Field(r.szName);
    // Any other gender value leaves the cell unset.
    if (r.nGender == 0) f.Cell(1045) = Word(LANG_KEY("Male", "ADD PERSONNEL"), 11);
    else if (r.nGender == 1) f.Cell(1045) = Word(LANG_KEY("Female", "ADD PERSONNEL"), 11);
    f.Cell(1046) = Field(r.szIDNumber);
    f.Cell(1047) = Field(r.szPhone);
    f.Cell(1048) = Field(r.szDepartment);
    return f;
}

RowFill FillVisitorCard(const _stVisitorCard& r, const char* picture)
{
    RowFill f;
    if (r.nPicLen < 1) f.main.action = PictureFill::HIDE;
    else f.main = {PictureFill::SET_AND_SHOW, picture, r.nPicLen};
    f.Cell(1044) = Field(r.szName);
    f.Cell(1045) = Field(r.szIDNumber);
    f.Cell(1046) = Field(r.szPhone);
    // A visitor counted by passes has no window: no visit time rather than a year 0.
    f.Cell(1047) = r.stVisitTime.wYear ? DateText(r.stVisitTime) : std::string();
    // 1049 sits under 1047 in the same column of kind 6, which is why the time takes this id and
    // 1048 holds the visited person's field.
    f.Cell(1049) = r.stVisitTime.wYear ? TimeText(r.stVisitTime) : std::string();
    f.Cell(1048) = Field(r.szVisited);
    return f;
}

// temperatureOn has to be the value given to Layout, or the temperature is written to a hidden
// cell or its column is left without a text.
RowFill FillRecordRow(const _stRecordRow& r, const char* picture1, const char* picture2, bool temperatureOn)
{
    RowFill f;
    // The first picture's length decides for both windows.
    if (r.nPicLen < 1) {
        f.main.action = f.second.action = PictureFill::HIDE;
    } else {
        // The first picture goes to the second window, which stands at the left edge; picture2
        // goes to the main window beside it.
        f.second = {PictureFill::SET_AND_SHOW, picture1, r.nPicLen};
        f.main = {PictureFill::SET_AND_SHOW, picture2, r.nPicLen2};
    }
    f.Cell(1044) = Field(r.szName);
    VerifyLines lines = VerifyTypeLines(r.nVerifyType);
    // The ids do not follow the screen order: from top to bottom the lines are 1049, 1045 and
    // 1050.
    f.Cell(1049) = lines.line1;
    f.Cell(1045) = lines.line2;
    f.Cell(1050) = lines.line3;
    f.Cell(1046) = Field(r.szDeviceName);
    f.Cell(1047) = DateText(r.stTime);
    f.Cell(1051) = TimeText(r.stTime);
    if (temperatureOn) f.Cell(1048) = TemperatureText(r.nTemperature);
    return f;
}

RowFill FillLogRow(const _stLogRow& r)
{
    RowFill f;
    f.Cell(1044) = Number(r.nItem);
    f.Cell(1045) = Field(r.szTime);
    // A type without a class leaves this cell unset.
    f.Cell(1046) = LogClassText(r.nLogType);
    f.Cell(1047) = Field(r.szDevice);
    f.Cell(1048) = Field(r.szInfo);
    return f;
}

RowFill FillAccountRow(const _stAccountRow& r)
{
    RowFill f;
    f.Cell(1044) = Number(r.nItem);
    f.Cell(1045) = Field(r.szAccount);
    f.Cell(1046) = Field(r.szName);
    // Role types other than 0 and 1 leave the cell unset.
    if (r.dwRoleType == 0) f.Cell(1047) = Word(LANG_KEY("ADMIN", "ACCOUNT INFO"), 23);
    else if (r.dwRoleType == 1) f.Cell(1047) = Word(LANG_KEY("SUPER ADMIN", "ACCOUNT INFO"), 31);
    f.Cell(1048) = Field(r.szPhone);
    return f;
}

// Kind 14 also places 1048, which this filler leaves unset. The word in 1049 does not depend on
// the record.
RowFill FillLinkDeviceRow(const _stLinkDeviceRow& r)
{
    RowFill f;
    f.Cell(1044) = Number(r.nItem);
    f.Cell(1045) = Field(r.szDeviceName);
    f.Cell(1046) = Field(r.szIP);
    f.Cell(1047) = Number(r.nPort);
    f.Cell(1049) = Word(LANG_KEY("Online", "DEVICE INFO"), 11);
    return f;
}

RowFill FillDistributeRow(const _stProgressRow& r)
{
    RowFill f;
    f.Cell(1044) = Field(r.szDeviceName);
    f.Cell(1045) = Field(r.szIP);
    // The total is written even when it is 0, while the two results below appear from 1 on.
    f.Cell(1046) = std::to_string(r.dwCount);
    f.Cell(1047) = Counter(r.dwSuccess);
    f.Cell(1048) = Counter(r.dwFailed);
    return f;
}

// There is no device here, so a fixed word fills the wide first cell and the counts start at 1045,
// one cell earlier than in the device rows.
RowFill FillImportDatabaseRow(const _stProgressRow& r)
{
    RowFill f;
    f.Cell(1044) = Word(LANG_KEY("Database", "IMPORT INFO"), 15);
    f.Cell(1045) = Counter(r.dwCount);
    f.Cell(1046) = Counter(r.dwSuccess);
    f.Cell(1047) = Counter(r.dwFailed);
    return f;
}

// Unlike the distribute row, a total of 0 is left unset too.
RowFill FillImportDeviceRow(const _stProgressRow& r)
{
    RowFill f;
    f.Cell(1044) = Field(r.szDeviceName);
    f.Cell(1045) = Field(r.szIP);
    f.Cell(1046) = Counter(r.dwCount);
    f.Cell(1047) = Counter(r.dwSuccess);
    f.Cell(1048) = Counter(r.dwFailed);
    return f;
}

}  // namespace rowview
