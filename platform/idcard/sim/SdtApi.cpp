// Stand-in for "SDTAPI.DLL": the reader calls of kind 0 and the text read of kind 2, answered by the
// simulated reader.
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/idcard/ReaderApi.h"
#include "platform/idcard/sim/SimReader.h"

using namespace idcard;

namespace {

std::mutex g_mutex;
int g_openPort = 0;  // the port InitComm opened; 0 when none

// Copies the port under the lock, so the callers compare it without holding the mutex.
int OpenPort()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_openPort;
}

// Kind 0's text: every field is followed by at least one 0 byte before the next offset.
static_assert(kSdtNameOffset + sim::kNameWidth < kSdtGenderOffset);
static_assert(kSdtGenderOffset + sim::kGenderWidth < kSdtNationOffset);
static_assert(kSdtNationOffset + sim::kNationWidth < kSdtBirthOffset);
static_assert(kSdtBirthOffset + sim::kBirthWidth < kSdtAddressOffset);
static_assert(kSdtAddressOffset + sim::kAddressWidth < kSdtIdOffset);
static_assert(kSdtIdOffset + sim::kIdWidth < kSdtTextSize);

// Fills a zeroed local buffer and copies it once every field fits, so text is untouched on
// failure. text must have room for kSdtTextSize bytes, and the zeros between the fields end each
// one.
bool FillSdtText(const sim::Card& card, unsigned char* text)
{
    unsigned char out[kSdtTextSize] = {};
    if (!sim::PutField(out, sizeof(out), kSdtNameOffset, sim::kNameWidth, card.name) ||
        !sim::PutField(out, sizeof(out), kSdtGenderOffset, sim::kGenderWidth, card.gender) ||
        !sim::PutField(out, sizeof(out), kSdtNationOffset, sim::kNationWidth, card.nation) ||
        !sim::PutField(out, sizeof(out), kSdtBirthOffset, sim::kBirthWidth, card.birth) ||
        !sim::PutField(out, sizeof(out), kSdtAddressOffset, sim::kAddressWidth, card.address) ||
        !sim::PutField(out, sizeof(out), kSdtIdOffset, sim::kIdWidth, card.id))
        return false;
    std::memcpy(text, out, sizeof(out));
    return true;
}

// Kind 2's text. The citizen card stores its texts as 16-bit characters in these places; this reader
// hands them over as CP936 bytes padded with 0. The nation place stays empty: that reader delivers
// a code the platform does not read.
bool FillHxText(const sim::Card& card, unsigned char* text)
{
    unsigned char out[kHxTextSize] = {};
    if (!sim::PutField(out, sizeof(out), kHxNameOffset, kHxNameWidth, card.name) ||
        !sim::PutField(out, sizeof(out), kHxGenderOffset, kHxGenderWidth, card.gender) ||
        !sim::PutField(out, sizeof(out), kHxBirthOffset, kHxBirthWidth, card.birth) ||
        !sim::PutField(out, sizeof(out), kHxAddressOffset, kHxAddressWidth, card.address) ||
        !sim::PutField(out, sizeof(out), kHxIdOffset, kHxIdWidth, card.id))
        return false;
    // The type letter is a 16-bit character, low byte first: 'J' becomes 0x4A 0x00. A card without
    // a type gives two zeros.
    out[kHxCardTypeOffset] = static_cast<unsigned char>(card.type);
    out[kHxCardTypeOffset + 1] = 0;
    std::memcpy(text, out, sizeof(out));
    return true;
}

}  // namespace

ORV_IDCARD_EXPORT int InitComm(int port)
{
    auto reader = sim::AttachedReader();
    const bool ok = sim::Opens(reader, port);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A failed call also forgets the port opened earlier, so later reads fail until InitComm
        // succeeds again.
        g_openPort = ok ? port : 0;
    }
    sim::LogCall("InitComm", port, ok);
    return ok ? 1 : 0;
}

ORV_IDCARD_EXPORT int Authenticate()
{
    auto reader = sim::AttachedReader();
    // The reader's settings are loaded anew on each call, so after a change of its port the
    // remembered one no longer matches and InitComm is needed again.
    const bool ok = reader && OpenPort() == reader->port && reader->fail != sim::Step::Auth &&
                    sim::CardPresent(*reader);
    sim::LogCall("Authenticate", -1, ok);
    return ok ? 1 : 0;
}

ORV_IDCARD_EXPORT int ReadBaseMsgPhoto(unsigned char* text, int reserved, const char* photoFolder)
{
    int result = 0;
    auto reader = sim::AttachedReader();
    // An open port is enough here; whether Authenticate was called is not recorded.
    if (reader && text && photoFolder && OpenPort() == reader->port && reader->fail != sim::Step::Read) {
        // The wait comes before ReadCard, so a card removed or changed meanwhile is seen as it is
        // afterwards.
        sim::Delay(*reader);
        sim::Card card;
        if (sim::ReadCard(*reader, card) == sim::CardState::Ok && FillSdtText(card, text)) {
            result = 1;
            // The text is already in the caller's buffer when the photo cannot be written, yet the
            // call then reports 0.
            if (!reader->noPhoto &&
                !sim::WriteFile(std::string(photoFolder) + "/" + kSdtPhotoFile, card.photo))
                result = 0;
        }
    }
    sim::LogCall("ReadBaseMsgPhoto", -1, result);
    return result;
}

ORV_IDCARD_EXPORT int SDT_ReadBaseMsg(int port, unsigned char* text, unsigned int* textLen, unsigned char* photo,
                                      unsigned int* photoLen, int ifOpen)
{
    int result = kHxReadFailed;
    auto reader = sim::AttachedReader();
    // The port is compared with the reader's number and not with g_openPort: for kind 2 the port
    // is opened in the HX library, which keeps its own state. Both lengths carry the buffer sizes
    // in, and a buffer that is too small is refused before anything is written.
    if (reader && text && textLen && photo && photoLen && port == reader->port &&
        reader->fail != sim::Step::Read && *textLen >= kHxTextSize && *photoLen >= kHxPackedPhotoLength) {
        sim::Delay(*reader);
        sim::Card card;
        if (sim::ReadCard(*reader, card) == sim::CardState::Ok && FillHxText(card, text)) {
            sim::PackPhoto(card, photo);
            *textLen = kHxTextSize;
            *photoLen = kHxPackedPhotoLength;
            result = kHxOk;
        }
    }
    // On failure both lengths become 0, where given, so a caller does not take old buffer contents
    // for a result.
    if (result != kHxOk) {
        if (textLen) *textLen = 0;
        if (photoLen) *photoLen = 0;
    }
    sim::LogCall("SDT_ReadBaseMsg", port, result);
    return result;
}

// ReaderLibraries casts the looked-up symbols to these types unchecked; a signature that drifts
// from ReaderApi.h stops the build here.
static_assert(std::is_same_v<decltype(&InitComm), InitCommFn>);
static_assert(std::is_same_v<decltype(&Authenticate), AuthenticateFn>);
static_assert(std::is_same_v<decltype(&ReadBaseMsgPhoto), ReadBaseMsgPhotoFn>);
static_assert(std::is_same_v<decltype(&SDT_ReadBaseMsg), SDT_ReadBaseMsgFn>);
