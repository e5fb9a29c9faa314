/*
 * Derives a repeatable key from what an event contains, so the same event from the same device
 * yields the same text. PassKey and SnapKey lay the fields out in a fixed byte order, Digest
 * hashes them to hex, and BindKey puts the result into a statement. Changing the order, width or
 * set of fields changes the keys, and they no longer match those already stored.
 */
#include "store/EventKey.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/crypto/LibCrypto.h"

namespace store {
namespace {

// The fields of an event as little-endian bytes, whatever the machine.
class Fields {
public:
    // The kind leads the bytes, so a pass and a snapshot with equal fields still hash differently.
    explicit Fields(const char* kind) { bytes_.insert(bytes_.end(), kind, kind + std::strlen(kind)); }
    Fields& U32(uint32_t v)
    {
        // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Fields& I32(int32_t v) { return U32(uint32_t(v)); }
    // A similarity by its bits; 0 and -0 are one value, as the store compares them.
    Fields& F32(float v)
    {
        uint32_t bits = 0;
        if (v != 0) std::memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    Fields& Time(const _stDateTime& t)
    {
        // Nine bytes in all, four for the year and one for each other part; fixed widths make
        // separators unnecessary.
        U32(t.wYear);
        for (uint8_t b : {t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond}) bytes_.push_back(b);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes the first `digits` hex digits of the SHA-256 of the fields and the picture at `out`.
bool Digest(const Fields& fields, const char* picture, size_t size, size_t digits, char* out)
{
    const crypto::Piece pieces[] = {{fields.Bytes().data(), fields.Bytes().size()}, {picture, picture ? size : 0}};
    unsigned char sha[32];
    if (!crypto::Sha256(pieces, 2, sha)) return false;
    static const char kHex[] = "0123456789abcdef";
    // An even i takes the high half of a byte, an odd i the low half: 0xA7 gives "a", then "7". No
    // terminator is written, and digits may be at most 64.
    for (size_t i = 0; i < digits; ++i) out[i] = kHex[(sha[i / 2] >> (i % 2 ? 0 : 4)) & 0xF];
    return true;
}

}  // namespace

// The first part hashes the fields alone, and the second, added only when there is a picture,
// hashes fields and picture. The same record with and without its picture therefore shares its
// first kRecordDigits characters.
EventKey PassKey(const _stRecordItem& record, const char* picture, int deviceId)
{
    Fields fields("pass");
    fields.I32(deviceId).Time(record.stCreateTime).U32(record.stPersonItem.dwCustomizeID).I32(record.dwVerfyType);
    fields.I32(record.dwStatus).I32(record.dwTemperature).F32(record.fSimilarity1).F32(record.fSimilarity2);
    EventKey key;
    const size_t size = picture ? record.dwImageSize1 : 0;
    if (!Digest(fields, nullptr, 0, EventKey::kRecordDigits, key.text) ||
        (size > 0 && !Digest(fields, picture, size, EventKey::kDigestDigits, key.text + EventKey::kRecordDigits)))
        return EventKey{};
    return key;
}

EventKey SnapKey(const _stSnapItem& snap, const char* picture, int deviceId)
{
    // A size without the bytes gives a blank key, since the picture could not be hashed.
    if (snap.dwImageSize > 0 && !picture) return EventKey{};
    Fields fields("snap");
    fields.I32(deviceId).Time(snap.stCreateTime).I32(snap.dwImageType).U32(snap.dwImageSize);
    fields.U32(snap.FacePictureType).I32(snap.dwTemperature);
    EventKey key;
    if (!Digest(fields, picture, snap.dwImageSize, EventKey::kDigestDigits, key.text)) return EventKey{};
    return key;
}

void BindKey(Stmt& st, int index, const EventKey* key)
{
    if (key && key->Known())
        st.Bind(index, std::string_view(key->text));
    else
        st.BindNull(index);
}

}  // namespace store
