/*
 * Turns a door-mode position into its code and its text, and parses the card number of a search.
 * Positions 1 to 16 are base modes; 17 to 26, 27 to 36 and 37 to 46 put mask, temperature or both
 * in front, first alone and then with each of nine base modes. DoorModeCode and DoorModeKeys index
 * the same tables, so code and text stay in step.
 */
#include "records/core/DoorModes.h"

namespace records {
namespace {

struct Mode {
    LangKey key;
    // Not the position: the codes have gaps, so position 12 has code 21.
    int code;
};

// Positions 1..16: the base modes.
const Mode kBase[] = {
    {LANG_KEY("Black/white list verification", "WAYS OF IDENTIFYING"), 1},
    {LANG_KEY("ID verfication", "WAYS OF IDENTIFYING"), 2},
    {LANG_KEY("ID + white list verification", "WAYS OF IDENTIFYING"), 3},
    {LANG_KEY("ID or white list verification", "WAYS OF IDENTIFYING"), 4},
    {LANG_KEY("Password verfication", "WAYS OF IDENTIFYING"), 5},
    {LANG_KEY("Swipe verification", "WAYS OF IDENTIFYING"), 6},
    {LANG_KEY("APP open the door", "WAYS OF IDENTIFYING"), 7},
    {LANG_KEY("QR code", "WAYS OF IDENTIFYING"), 8},
    {LANG_KEY("QR code and white list", "WAYS OF IDENTIFYING"), 9},
    {LANG_KEY("QR code or white list", "WAYS OF IDENTIFYING"), 10},
    {LANG_KEY("QR code or white list or ID card", "WAYS OF IDENTIFYING"), 11},
    {LANG_KEY("RF card", "WAYS OF IDENTIFYING"), 21},
    {LANG_KEY("RF card + white list", "WAYS OF IDENTIFYING"), 22},
    {LANG_KEY("WiegandNo", "WAYS OF IDENTIFYING"), 24},
    {LANG_KEY("WiegandNo + white list", "WAYS OF IDENTIFYING"), 25},
    {LANG_KEY("WiegandNo or white list", "WAYS OF IDENTIFYING"), 26},
};
// The base modes that combine with mask and temperature (kBase indexes).
const int kCombined[] = {0, 1, 2, 3, 11, 12, 13, 14, 15};
// Each group takes one position more than this, ten in all, which is why the groups start ten
// apart; a longer list would make them overlap.
constexpr int kCombinedCount = sizeof kCombined / sizeof kCombined[0];

// Must stand before kGroups, which copies these keys when it is initialized.
const LangKey kMask = LANG_KEY("Mask", "WAYS OF IDENTIFYING");
const LangKey kTemperature = LANG_KEY("Temperature", "WAYS OF IDENTIFYING");

// The prefix keys and code of one of the three combined groups (17 mask, 27 temperature, 37 both).
struct Group {
    int first;
    int code;
    std::vector<LangKey> keys;
};
// 768 is 256 + 512, and the base codes stay below 256, so adding one leaves the group's part
// intact.
const Group kGroups[] = {{17, 256, {kMask}}, {27, 512, {kTemperature}}, {37, 768, {kMask, kTemperature}}};

}  // namespace

int DoorModeCode(int position)
{
    if (position >= 1 && position <= 16) return kBase[position - 1].code;
    // Position 22 lies in the first group: 22 - 17 - 1 = 4, kCombined[4] = 11, and kBase[11] has
    // code 21, giving 256 + 21 = 277.
    for (const Group& g : kGroups)
        if (position >= g.first && position <= g.first + kCombinedCount)
            return g.code + (position == g.first ? 0 : kBase[kCombined[position - g.first - 1]].code);
    // Position 0, which DoorModeKeys names "All", and positions outside the tables end here.
    return 0;
}

std::vector<LangKey> DoorModeKeys(int position)
{
    if (position == 0) return {LANG_KEY("All", "ADVANCED SEARCH")};
    if (position >= 1 && position <= 16) return {kBase[position - 1].key};
    for (const Group& g : kGroups)
        if (position >= g.first && position <= g.first + kCombinedCount) {
            std::vector<LangKey> keys = g.keys;
            if (position > g.first) keys.push_back(kBase[kCombined[position - g.first - 1]].key);
            return keys;
        }
    return {};
}

std::string DoorModeText(int position)
{
    std::string text;
    // Position 46 joins three translated texts with plus signs: mask, temperature, and Wiegand
    // number or white list. An unknown position has no keys and gives an empty text.
    for (LangKey key : DoorModeKeys(position)) text += (text.empty() ? "" : "+") + GetLangText(key);
    return text;
}

uint32_t ParseSearchCardNumber(const std::string& text, int radix)
{
    size_t i = 0;
    // The prefix is skipped only when something follows it: "0x1F" gives 31, while a bare "0x" is
    // read as the digit 0.
    if (radix == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : radix == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : -1;
        // Parsing ends at the first character that is no digit, so decimal "12ab" gives 12.
        if (digit < 0) break;
        value = value * uint64_t(radix) + uint64_t(digit);
        // Tested after each digit, so the 64-bit value cannot overflow; 4294967296 already gives
        // 0.
        if (value > UINT32_MAX) return 0;
        any = true;
    }
    // Text without a leading digit gives 0, so a caller cannot tell it from "0" or from a number
    // too large.
    return any ? static_cast<uint32_t>(value) : 0;
}

}  // namespace records
