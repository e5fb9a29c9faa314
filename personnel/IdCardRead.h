#pragma once
// The person editor's ID-card polling reads through this seam: one attempt with the reader of the
// settings' kind (0, 1 or 2) on the editor's card worker. The reader sequence of each kind is
// installed here (the reader stand-ins are under platform/idcard/); with none installed the editor
// makes no attempt. An attempt returns the card's texts as the reader delivers them (ANSI) and its
// photo bytes, or nothing when no card was read.
#include <functional>
#include <optional>
#include <string>

namespace personnel {

struct IdCardData {
    std::string name;
    std::string gender;    // the reader's text: "\xC4\xD0" male, "\xC5\xAE" female
    std::string nation;    // compared with the nation texts of the language file
    std::string birth;     // YYYYMMDD
    std::string address;
    std::string idNumber;
    std::string photo;     // encoded picture bytes (BMP), empty when none
};

using IdCardReadFn = std::function<std::optional<IdCardData>(int readerKind)>;

// Any thread. An empty function removes the reader.
void SetIdCardReader(IdCardReadFn reader);
IdCardReadFn IdCardReader();

}  // namespace personnel
