#pragma once
// Operator passwords at rest: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>", a salted
// PBKDF2-HMAC-SHA256 of the password's bytes. Checks compare in constant time.
#include <string>
#include <string_view>

namespace store {

std::string HashPassword(std::string_view plain);
// True when the stored text has the hash form (anything else is a plain password of an older store).
bool IsPasswordHash(std::string_view stored);
// True when plain matches the stored text: a hash is recomputed with its salt and iteration count;
// a plain stored text is compared byte for byte, in constant time either way.
bool VerifyPassword(std::string_view plain, std::string_view stored);

}  // namespace store
