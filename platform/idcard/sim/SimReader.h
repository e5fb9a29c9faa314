#pragma once
// The simulated ID-card reader behind our stand-in reader libraries. Without the environment variable
// ORV_IDCARD_SIM no reader is attached: the calls that open a port or find a card fail. With it, the
// folder it names is the reader:
//   card.ini    section [card]: name, gender, nation, birth (YYYYMMDD), address, id (UTF-8), photo (a
//               file name in the folder: a 24-bit 102 x 126 BMP), type (empty, or the one letter of
//               the card type field, e.g. I or J). Present = a card lies on the reader.
//   reader.ini  section [reader]: port (the only port the reader answers on, 1001 by default),
//               fail (init | auth | read | bmp | unpack | none: that step fails), no_photo=1 (the
//               photo file is not written although the read succeeds), delay_ms (each read takes
//               this long, at most 5 s).
//   calls.log   one line appended per call: "<function> <port or -> <result>".
// Both files are read again at every call, so a test lays a card down or takes it away by writing or
// removing card.ini. A card whose text is not valid UTF-8, whose field does not fit its place on the
// card or whose photo is not such a BMP cannot be read: the read call fails and no buffer is touched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The reader calls our stand-in libraries export; everything else in them stays hidden.
#define ORV_IDCARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace idcard::sim {

constexpr const char* kFolderVariable = "ORV_IDCARD_SIM";

// Widths of the card's fields in CP936 bytes.
constexpr size_t kNameWidth = 30;
constexpr size_t kGenderWidth = 2;
constexpr size_t kNationWidth = 9;
constexpr size_t kBirthWidth = 8;
constexpr size_t kAddressWidth = 70;
constexpr size_t kIdWidth = 36;

enum class Step { None, Init, Auth, Read, Bmp, Unpack };

struct Reader {
    std::string folder;
    int port = 1001;
    Step fail = Step::None;
    bool noPhoto = false;
    int delayMs = 0;
};

// One card, its texts in CP936.
struct Card {
    std::string name, gender, nation, birth, address, id;
    char type = 0;
    std::string photo;                  // the BMP file's bytes
    std::vector<unsigned char> pixels;  // 102 x 126, blue-green-red, rows from the bottom up
};

enum class CardState { None, Unreadable, Ok };

// The attached reader, or nothing.
std::optional<Reader> AttachedReader();
// Whether the reader answers an open call on this port.
bool Opens(const std::optional<Reader>& reader, int port);
// Whether a card lies on the reader (card.ini exists).
bool CardPresent(const Reader& reader);
// Reads and checks the card on the reader.
CardState ReadCard(const Reader& reader, Card& card);

// Appends "<function> <port> <result>" to calls.log when a reader is attached; port < 0 is written "-".
void LogCall(const char* function, int port, int result);
// Waits the reader's delay_ms.
void Delay(const Reader& reader);

// Copies a field into a text at `offset`, in a place `width` bytes wide; false (nothing written) when
// the field or its place does not fit into the text's `size` bytes.
bool PutField(unsigned char* text, size_t size, size_t offset, size_t width, const std::string& field);

// The packed photo that the kind-2 reader hands over (kHxPackedPhotoLength bytes): a marker and the
// fingerprint of the card's photo, which unpack turns back into the photo of the card on the reader.
void PackPhoto(const Card& card, unsigned char* packed);
bool PackedPhotoMatches(const unsigned char* packed, const Card& card);

// A 24-bit BMP file of the given bottom-up pixel rows (width * 3 bytes each, no padding).
std::string EncodeBmp(const unsigned char* pixels, int width, int height);
// A short fingerprint of a byte string (64-bit FNV-1a).
uint64_t Fingerprint(const std::string& bytes);
// Writes a whole file; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace idcard::sim
