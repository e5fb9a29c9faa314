#pragma once
// The door-opening mode list of the record searches: 47 entries, position 0 "All" (no criterion),
// then the base modes, mask, temperature and their combinations. A search always carries an entry's
// VerifyType code, never its position.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Language.h"

namespace records {

constexpr int kDoorModeCount = 47;

// The VerifyType code of an entry (0 for position 0 and for positions outside the list).
int DoorModeCode(int position);
// The language keys whose texts make an entry, in order (empty outside the list).
std::vector<LangKey> DoorModeKeys(int position);
// The entry's text (ANSI): its keys' texts joined with "%s+%s" or "%s+%s+%s".
std::string DoorModeText(int position);

// A typed card number as the searches read it: digits of the radix (10 or 16; "0x" may lead a
// hexadecimal one) up to the first other character; a text that starts with no digit (a sign
// included) or a number beyond 32 bits gives 0, no card criterion.
uint32_t ParseSearchCardNumber(const std::string& text, int radix);

}  // namespace records
