#pragma once
// The person of the console's enroll command: either a small JSON file of the person's fields
// ("enroll i <person.json> [photo]") or key=value words ("enroll i id=N name=...").
//
// Field names are the record's own (dwCustomizeID, szName, szIDCard, stBirthday, dwMjCardNo,
// bUserValidList, ValidBeginTime, dwEffectNumber, ...) or the console's short names (id, name,
// idcard, card, kind, passes, photo). Dates are "YYYY-MM-DD", date-times "YYYY-MM-DD HH:MM:SS".
#include <map>
#include <string>
#include <string_view>

#include "platform/orvantis/OrvantisTypes.h"

namespace sim {

// Parses a JSON object whose values are texts, numbers, true/false (as "1"/"0") or null (left
// out) into name -> value; texts come out as UTF-8. False with a message on anything else.
bool ParseJsonObject(std::string_view text, std::map<std::string, std::string>& out, std::string& error);

// Fills a person record from named fields; texts are converted from UTF-8 to the terminal's CP936
// when utf8Texts. *photoPath receives the "photo" field. Returns an empty text or why the fields
// are refused (unknown name, bad number or date, no customize id).
std::string FillPerson(const std::map<std::string, std::string>& fields, bool utf8Texts, _stPersonItem& p,
                       std::string* photoPath);

}  // namespace sim
