#pragma once
// The calls the person editor makes into the three kinds of ID-card reader library, as this platform
// defines them: prototypes, buffer sizes, text offsets and result codes. The libraries are loaded at
// run time from beside the executable (ReaderLibraries.h); on this system our own stand-ins in sim/
// answer them. A real reader library must be checked against its own documentation before it is
// bound to these prototypes.
//
// Lengths: where a call takes a buffer with a pointer to its length, the length holds the buffer's
// capacity on entry and the number of bytes written on return, and nothing is written past the
// capacity; the caller sets the capacity again before every call. Buffers without a length have the
// fixed sizes given here. Texts are CP936 (GBK) byte strings.
#include <cstddef>

namespace idcard {

// Reader kinds, as the settings row stores them.
enum ReaderKind : int { kReaderSdt = 0, kReaderTermb = 1, kReaderHx = 2 };

// ---- Kind 0: "SDTAPI.DLL" (InitComm, Authenticate, ReadBaseMsgPhoto).
constexpr int kSdtPort = 1001;
constexpr size_t kSdtTextSize = 200;
// Fields of the ReadBaseMsgPhoto text; each ends with a 0 byte before the next one starts.
constexpr size_t kSdtNameOffset = 0;
constexpr size_t kSdtGenderOffset = 31;
constexpr size_t kSdtNationOffset = 34;
constexpr size_t kSdtBirthOffset = 44;  // YYYYMMDD
constexpr size_t kSdtAddressOffset = 53;
constexpr size_t kSdtIdOffset = 124;
constexpr const char* kSdtPhotoFile = "photo.bmp";

using InitCommFn = int (*)(int port);  // 1: the reader answers on the port
using AuthenticateFn = int (*)();      // 1: a card lies on the reader
// Reads the card into `text` (kSdtTextSize bytes) and writes its photo as "<photoFolder>/photo.bmp";
// `reserved` is 0. 0 on failure.
using ReadBaseMsgPhotoFn = int (*)(unsigned char* text, int reserved, const char* photoFolder);

// ---- Kind 1: "termb.dll".
constexpr int kTermbFirstPort = 1001;
constexpr int kTermbLastPort = 1016;
constexpr int kTermbFieldSize = 128;
constexpr int kTermbPhotoSize = 524288;

using CVR_InitCommFn = int (*)(int port);  // 1: the reader answers on the port
using CVR_CloseCommFn = int (*)();
using CVR_AuthenticateFn = int (*)();    // 1: a card lies on the reader
using CVR_Read_FPContentFn = int (*)();  // 1: the card was read; the field functions answer from it
// GetPeopleName, GetPeopleSex, GetPeopleNation, GetPeopleBirthday (YYYYMMDD), GetPeopleAddress,
// GetPeopleIDCode: the text with its 0 byte; the length returned leaves the 0 byte out. 1 on success.
using GetPeopleFieldFn = int (*)(char* buf, int* len);
// The photo as the bytes of a BMP file. 1 on success.
using GetBMPDataFn = int (*)(unsigned char* buf, int* len);

// ---- Kind 2: "HXReadIDCardAPI.dll", SDT_ReadBaseMsg of "SDTAPI.DLL" and unpack of "DLL_File.dll".
constexpr int kHxPort = 1001;
constexpr int kHxBaud = 115200;
constexpr int kHxOpenOk = 0;       // HX_CarderOpen
constexpr int kHxOk = 144;         // HX_SDT_OpenPort, HX_SDT_SelectIDCard, SDT_ReadBaseMsg
constexpr int kHxCardFound = 159;  // HX_SDT_StartFindIDCard
constexpr int kHxOpenFailed = -1;
constexpr int kHxPortFailed = 1;
constexpr int kHxNoCard = 128;
constexpr int kHxNotSelected = 129;
constexpr int kHxReadFailed = 65;
constexpr size_t kHxWorkSize = 8;  // the work buffer of the find and select calls
constexpr size_t kHxTextSize = 256;
constexpr size_t kHxPhotoSize = 1025;
constexpr size_t kHxPackedPhotoLength = 1024;  // what SDT_ReadBaseMsg puts into the photo buffer
constexpr int kHxPhotoWidth = 102;
constexpr int kHxPhotoHeight = 126;
constexpr size_t kHxPixelsSize = size_t(kHxPhotoWidth) * kHxPhotoHeight * 3;  // 38,556
// Fields of the SDT_ReadBaseMsg text: fixed widths, padded with 0 bytes, no terminator of their own.
constexpr size_t kHxNameOffset = 0, kHxNameWidth = 30;
constexpr size_t kHxGenderOffset = 30, kHxGenderWidth = 2;
constexpr size_t kHxBirthOffset = 36, kHxBirthWidth = 16;  // eight digits YYYYMMDD, then 0 bytes
constexpr size_t kHxAddressOffset = 52, kHxAddressWidth = 70;
constexpr size_t kHxIdOffset = 122, kHxIdWidth = 36;
// A letter 'I' or 'J' here with a 0 byte after it marks a card of another kind than the citizen card.
constexpr size_t kHxCardTypeOffset = 248;
constexpr const char* kHxPhotoFile = "zp.bmp";

using HX_CarderOpenFn = int (*)(int port, int baud);  // kHxOpenOk
using HX_SDT_OpenPortFn = int (*)(int port);          // kHxOk
// `work` holds kHxWorkSize bytes; `ifOpen` is 0.
using HX_SDT_StartFindIDCardFn = int (*)(int port, unsigned char* work, int ifOpen);  // kHxCardFound
using HX_SDT_SelectIDCardFn = int (*)(int port, unsigned char* work, int ifOpen);     // kHxOk
// The card's text (kHxTextSize) and packed photo (kHxPackedPhotoLength in a kHxPhotoSize buffer);
// both lengths are capacity in, bytes out. kHxOk on success.
using SDT_ReadBaseMsgFn = int (*)(int port, unsigned char* text, unsigned int* textLen, unsigned char* photo,
                                  unsigned int* photoLen, int ifOpen);
// Unpacks the photo into kHxPixelsSize bytes (blue, green, red; rows from the bottom up) and, when
// `saveBmp` is 1, writes it as zp.bmp into the folder the library was loaded from (the program
// folder). 1 on success.
using unpackFn = int (*)(const unsigned char* packed, unsigned char* pixels, int saveBmp);

}  // namespace idcard
