#pragma once
// What tells a terminal's event from every other of its second without reading a stored picture: a
// digest of what the event carries, kept with its row in the spare column szRes1 of RecordItemTable or
// SnapItemTable (docs/internals.md) and found through an index on (createTimeNO, szRes1).
//  - A pass: 16 hex digits of the SHA-256 of its record (its terminal, time, person, door-opening mode,
//    status, temperature word and similarities), what a resend without its picture and a row stored
//    without one are found by; when it comes with its picture, followed by the 64 hex digits of the
//    SHA-256 of the record and the picture.
//  - A snapshot: the 64 hex digits of the SHA-256 of its terminal, time, header and picture.
// The sizes a pulled pass states otherwise are left out. A row of an older program has no key (NULL):
// it is compared by its picture, as before. Without the crypto library no key is made (Known() is
// false) and the event is stored and compared as an older program's.
#include <cstddef>
#include <string>

#include "platform/orvantis/OrvantisTypes.h"
#include "store/Db.h"

namespace store {

struct EventKey {
    static constexpr size_t kRecordDigits = 16, kDigestDigits = 64;
    char text[kRecordDigits + kDigestDigits + 1] = {};

    bool Known() const { return text[0] != '\0'; }
    // A pass's key of its record alone (the whole key of a pass without its picture).
    std::string RecordPart() const { return std::string(text, Known() ? kRecordDigits : 0); }
};

// A pass as the terminal sent it; picture: its first picture (record.dwImageSize1 bytes), or null
// when the pass is stored without one.
EventKey PassKey(const _stRecordItem& record, const char* picture, int deviceId);
// A snapshot and its picture (snap.dwImageSize bytes; none when that is 0).
EventKey SnapKey(const _stSnapItem& snap, const char* picture, int deviceId);
// Binds a row's key: its text, or NULL for none.
void BindKey(Stmt& st, int index, const EventKey* key);

}  // namespace store
