#pragma once
// The person record as personnel uses it: the terminal library's 512-byte _stPersonItem (laid out in
// platform/orvantis/OrvantisTypes.h) with its platform-only companion _stPersonExtraItem
// (store/SearchCondition.h), and the rules and limits that every producer of a person keeps.
//
// The record is the wire format of the terminals too, so its layout is fixed byte for byte; every
// field's offset is checked here. A record is zero-filled before any field is set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/orvantis/OrvantisTypes.h"
#include "store/SearchCondition.h"

static_assert(sizeof(_stPersonItem) == 512);
static_assert(offsetof(_stPersonItem, dwID) == 0);
static_assert(offsetof(_stPersonItem, dwPersonType) == 4);
static_assert(offsetof(_stPersonItem, szName) == 8);
static_assert(offsetof(_stPersonItem, dwGender) == 40);
static_assert(offsetof(_stPersonItem, dwNation) == 44);
static_assert(offsetof(_stPersonItem, dwCardType) == 48);
static_assert(offsetof(_stPersonItem, szIDCard) == 52);
static_assert(offsetof(_stPersonItem, stBirthday) == 84);
static_assert(offsetof(_stPersonItem, szTelNum1) == 88);
static_assert(offsetof(_stPersonItem, szTelNum2) == 120);
static_assert(offsetof(_stPersonItem, szNative) == 152);
static_assert(offsetof(_stPersonItem, szAddress) == 184);
static_assert(offsetof(_stPersonItem, szNotes) == 256);
static_assert(offsetof(_stPersonItem, dwMjCardFrom) == 320);
static_assert(offsetof(_stPersonItem, dwMjCardNo) == 324);
static_assert(offsetof(_stPersonItem, dwPicSize) == 328);
static_assert(offsetof(_stPersonItem, bUserValidList) == 332);
static_assert(offsetof(_stPersonItem, dwCustomizeID) == 336);
static_assert(offsetof(_stPersonItem, ValidBeginTime) == 340);
static_assert(offsetof(_stPersonItem, ValidBeginTime) + offsetof(_stDateTime, byMonth) == 342);
static_assert(offsetof(_stPersonItem, ValidBeginTime) + offsetof(_stDateTime, byDay) == 343);
static_assert(offsetof(_stPersonItem, ValidBeginTime) + offsetof(_stDateTime, byHour) == 345);
static_assert(offsetof(_stPersonItem, ValidBeginTime) + offsetof(_stDateTime, bySecond) == 347);
static_assert(offsetof(_stPersonItem, ValidEndTime) == 348);
static_assert(offsetof(_stPersonItem, stUpdateTime) == 356);
static_assert(offsetof(_stPersonItem, bAllChannelEnable) == 364);
static_assert(offsetof(_stPersonItem, dwChn) == 368);
static_assert(offsetof(_stPersonItem, dwEffectNumber) == 372);
static_assert(offsetof(_stPersonItem, szIdCardId) == 376);
static_assert(offsetof(_stPersonItem, szAccessId) == 400);
static_assert(offsetof(_stPersonItem, szWardenId) == 424);
static_assert(offsetof(_stPersonItem, szRoomInfo) == 448);
static_assert(offsetof(_stPersonItem, byRes0) == 472);
static_assert(offsetof(_stPersonItem, szRFIDCard) == 480 && sizeof(_stPersonItem::szRFIDCard) == 18);
static_assert(offsetof(_stPersonItem, dwRes1) == 498 && sizeof(_stPersonItem::dwRes1) == 1);
static_assert(offsetof(_stPersonItem, byRes2) == 499 && sizeof(_stPersonItem::byRes2) == 13);
static_assert(sizeof(_stDate) == 4 && sizeof(_stDateTime) == 8);
// A pass record carries the matched person at 28 and the pass picture's length at 540.
static_assert(offsetof(_stRecordItem, stPersonItem) == 28);
static_assert(offsetof(_stRecordItem, stPersonItem) + offsetof(_stPersonItem, bUserValidList) == 360);
static_assert(offsetof(_stRecordItem, stPersonItem) + offsetof(_stPersonItem, dwCustomizeID) == 364);
static_assert(offsetof(_stRecordItem, dwImageSize1) == 540);

namespace personnel {

// A face picture travels beside the record: 1 to kMaxPicture bytes of an encoded image file, in
// buffers of kPictureBuffer bytes.
constexpr int kMaxPicture = 524287;
constexpr int kPictureBuffer = 524288;
inline bool PictureSizeValid(long long size) { return size >= 1 && size <= kMaxPicture; }
// The limit in words, as every text in English tells it (a tool's usage, the diagnostic log): the
// buffer's 512 KB are 524 288 bytes, one more than a picture may have. The macro is for usage texts
// made of literals.
#define PERSON_PICTURE_LIMIT_TEXT "at most 524 287 bytes (under 512 KB)"
constexpr const char* kPictureLimitText = PERSON_PICTURE_LIMIT_TEXT;
static_assert(kMaxPicture == 524287 && kPictureBuffer == 512 * 1024, "kPictureLimitText tells these numbers");

// bUserValidList: 0 staff; visitors 1 date window, 2 time window, 3 count-limited.
enum ValidityKind : int32_t { VALID_PERMANENT = 0, VALID_DATE_WINDOW = 1, VALID_TIME_WINDOW = 2, VALID_COUNT = 3 };
inline bool IsVisitor(const _stPersonItem& p) { return p.bUserValidList != VALID_PERMANENT; }

// dwMjCardFrom: 0 no card; the editor writes 2 for a number typed in.
constexpr int32_t kCardNone = 0;
constexpr int32_t kCardTyped = 2;

// Text limits in ANSI bytes: a plain limit, and a smaller one once a double-byte character is present
// (so that the UTF-8 form fits the same field).
struct ByteLimits {
    int plain;
    int doubleByte;
};
constexpr ByteLimits kNameLimits{31, 20};        // names and a visitor's host
constexpr ByteLimits kDepartmentLimits{63, 42};
constexpr ByteLimits kAddressLimits{71, 46};

// How a typed number read.
enum class NumberParse { Number, NotANumber, OutOfRange };

// A card number as typed in radix 10 or 16: leading blanks, an optional '+' and (radix 16) an optional
// "0x", then digits up to the first non-digit. Nothing readable is NotANumber; a '-' sign or a value
// above 4 294 967 295 is OutOfRange (never wrapped).
NumberParse ParseCardNumber(std::string_view text, int radix, uint32_t& value);
// A count with C prefixes (0x hexadecimal, a leading 0 octal), read the same way: "010" is 8 and
// "08" reads as 0.
NumberParse ParseCount(std::string_view text, uint32_t& value);
// "%u" or "%x" (lower case) of a card number.
std::string FormatCardNumber(uint32_t value, int radix);

// A staff member's department, by its name (ANSI), in both places a record keeps it: the person's
// szNotes (the home page counts passes by it, terminals carry it) and the companion's szGroupInfo
// (the lists, searches and attendance read it).
void SetDepartment(_stPersonItem& person, _stPersonExtraItem& extra, const std::string& department);

}  // namespace personnel
