#pragma once
// Reading second-generation ID cards for the person editor: one attempt with the reader libraries of
// the settings' reader kind (0, 1 or 2; platform/idcard/ReaderApi.h has their calls), made on the
// editor's card worker. An attempt returns the card's texts as the reader delivers them (CP936) and
// its photo bytes, or nothing when no card was read; every failure of a reader call ends the attempt
// without a word, and the editor tries again a second later.
//
// The photo files that kinds 0 and 2 leave (photo.bmp in the program folder, zp.bmp beside the library
// that unpacks it) are removed before each attempt, so a card whose photo cannot be written never
// shows the previous holder's face.
// The buffers of an attempt are its own: the editor gets copies on its UI thread.
//
// Tests may install a reader of their own (SetIdCardReader), which then replaces the libraries.
#include <functional>
#include <optional>
#include <string>

namespace idcard {
class ReaderLibraries;
struct SdtFunctions;
struct TermbFunctions;
struct HxFunctions;
}  // namespace idcard

namespace personnel {

struct IdCardData {
    std::string name;
    std::string gender;    // the reader's text: "\xC4\xD0" male, "\xC5\xAE" female
    std::string nation;    // compared with the nation texts of the language file; empty from kind 2
    std::string birth;     // YYYYMMDD
    std::string address;
    std::string idNumber;
    std::string photo;     // encoded picture bytes (BMP), 1 to 524 287; empty when the card gave none.
                           // The editor checks it as every picture it takes.
};

// True when the loaded kind can make an attempt: its libraries and the functions it cannot read
// without were found (kind 1: the four port functions; kind 2: all but unpack).
bool CanReadIdCards(const idcard::ReaderLibraries& readers);

// What keeps the loaded kind from reading, in the operator's words (ANSI), on two lines: the library
// (and the function it lacks), then the folders it was looked for in (or the file that lacks it);
// empty while the kind can read (and for a kind that is no reader). The first time this process meets a problem it also goes to the
// diagnostic log, with every candidate and why it was not taken.
std::string ReaderProblemText(const idcard::ReaderLibraries& readers);

// One attempt with the loaded kind. Kind 0 leaves its photo file in `programFolder`; kind 2's unpack
// leaves it beside itself (in the program folder when it was not loaded).
std::optional<IdCardData> ReadIdCard(const idcard::ReaderLibraries& readers, const std::string& programFolder);
std::optional<IdCardData> ReadIdCardSdt(const idcard::SdtFunctions& f, const std::string& programFolder);
std::optional<IdCardData> ReadIdCardTermb(const idcard::TermbFunctions& f);
std::optional<IdCardData> ReadIdCardHx(const idcard::HxFunctions& f, const std::string& photoFolder);

using IdCardReadFn = std::function<std::optional<IdCardData>(int readerKind)>;

// Tests: a reader that replaces the libraries from the next attempt on. Any thread. An empty function
// returns to the libraries.
void SetIdCardReader(IdCardReadFn reader);
IdCardReadFn IdCardReader();

}  // namespace personnel
