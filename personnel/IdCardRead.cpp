/*
 * Makes one attempt at a card and turns the reader's buffers into an IdCardData. ReadIdCard picks
 * the function for the loaded kind; each of these runs its library calls in a fixed order and
 * gives nothing once a required call fails. Kinds 0 and 2 take the photo from a file, kind 1 from
 * memory. g_lock guards the installed replacement reader and the set of logged problems, and is
 * not held during an attempt. ReadIdCard does not look at the replacement: callers fetch it with
 * IdCardReader.
 */
#include "personnel/IdCardRead.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "personnel/core/PictureFile.h"
#include "platform/idcard/ReaderLibraries.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

namespace personnel {
namespace {

std::mutex g_lock;
IdCardReadFn g_reader;
std::set<std::string> g_logged;  // the reader problems this process has logged (a few kinds at most)

// The text at `offset` up to its first 0 byte, at most `width` bytes and never past `size`.
std::string TextAt(const unsigned char* text, size_t size, size_t offset, size_t width)
{
    // Without this test, size - offset below would wrap to a huge unsigned number for an offset
    // past the end.
    if (offset >= size) return {};
    const char* at = reinterpret_cast<const char*>(text) + offset;
    // A field that fills its width has no 0 of its own: eight birth digits in a width of 8 end at
    // the bound and do not run on into the next field.
    return std::string(at, ::strnlen(at, std::min(width, size - offset)));
}

// A reader's photo file: removed before the attempt, read after it.
std::string PhotoPath(const std::string& folder, const char* file) { return folder + "/" + file; }

std::string TakePhotoFile(const std::string& path)
{
    std::string photo;
    // A photo that cannot be read costs only the picture: the card's texts are still returned,
    // with an empty photo.
    if (ReadPictureFile(path, plat::Links::Refused, photo) != PictureRead::Ok) photo.clear();
    return photo;
}

}  // namespace

bool CanReadIdCards(const idcard::ReaderLibraries& readers)
{
    return readers.State() == idcard::ReaderState::Available;
}

std::string ReaderProblemText(const idcard::ReaderLibraries& readers)
{
    const std::optional<idcard::ReaderProblem>& problem = readers.Problem();
    if (!problem) return {};
    {
        std::lock_guard lock(g_lock);
        // insert gives true only for a text not yet in the set, so repeated calls with the same
        // detail log once. The lock ends with this block, before the operator's text is built.
        if (g_logged.insert(problem->detail).second)
            plat::Log("ID-card reader kind %d cannot read: %s", readers.Kind(), problem->detail.c_str());
    }
    if (problem->library.empty()) return {};
    auto path = [](const std::string& bytes) { return ToAnsi(plat::PrintablePath(bytes)); };
    // The reader on the first line, where it was looked for (or the file found) on the second: a path is
    // never broken.
    std::string text = GetLangText(LANG_KEY("ID-card reader not loaded", "ADD PERSONNEL")) + " " + problem->library;
    // A named function means that the library file was found but lacks it, so one path is shown.
    // Otherwise all the searched folders are listed.
    if (!problem->function.empty()) {
        const std::string folder = problem->folders.empty() ? std::string() : problem->folders.front();
        return text + " " + GetLangText(LANG_KEY("Reader library lacks", "ADD PERSONNEL")) + " " + problem->function + "\n" +
               path(folder + "/" + problem->file);
    }
    text += " (" + problem->file + ")\n" + GetLangText(LANG_KEY("Reader library looked for in", "ADD PERSONNEL"));
    // Folders A and B become " A, B": a space before the first, a comma before each later one.
    for (size_t i = 0; i < problem->folders.size(); ++i) text += (i ? ", " : " ") + path(problem->folders[i]);
    return text;
}

std::optional<IdCardData> ReadIdCard(const idcard::ReaderLibraries& readers, const std::string& programFolder)
{
    // The functions below call their required pointers without testing them, so this test has to
    // come first.
    if (!CanReadIdCards(readers)) return std::nullopt;
    switch (readers.Kind()) {
    case idcard::kReaderSdt: return ReadIdCardSdt(readers.Sdt(), programFolder);
    case idcard::kReaderTermb: return ReadIdCardTermb(readers.Termb());
    case idcard::kReaderHx: {
        // ReadIdCardHx removes and reads the photo in this folder, so it must be the one where
        // unpack leaves it.
        const std::string unpacked = readers.FolderOf("DLL_File.dll");
        return ReadIdCardHx(readers.Hx(), unpacked.empty() ? programFolder : unpacked);
    }
    default: return std::nullopt;
    }
}

// Kind 0: the port's answer is not looked at; a card must authenticate and read.
std::optional<IdCardData> ReadIdCardSdt(const idcard::SdtFunctions& f, const std::string& programFolder)
{
    using namespace idcard;
    const std::string photo = PhotoPath(programFolder, kSdtPhotoFile);
    std::remove(photo.c_str());
    f.InitComm(kSdtPort);
    if (f.Authenticate() != 1) return std::nullopt;
    unsigned char text[kSdtTextSize] = {};
    // This call reports failure with 0, unlike Authenticate, where only 1 is success.
    if (f.ReadBaseMsgPhoto(text, 0, programFolder.c_str()) == 0) return std::nullopt;
    IdCardData card;
    // Each width is the distance to the next field's offset, so the fields must stay in this
    // order; moving one offset changes two fields.
    card.name = TextAt(text, sizeof text, kSdtNameOffset, kSdtGenderOffset - kSdtNameOffset);
    card.gender = TextAt(text, sizeof text, kSdtGenderOffset, kSdtNationOffset - kSdtGenderOffset);
    card.nation = TextAt(text, sizeof text, kSdtNationOffset, kSdtBirthOffset - kSdtNationOffset);
    card.birth = TextAt(text, sizeof text, kSdtBirthOffset, kSdtAddressOffset - kSdtBirthOffset);
    card.address = TextAt(text, sizeof text, kSdtAddressOffset, kSdtIdOffset - kSdtAddressOffset);
    card.idNumber = TextAt(text, sizeof text, kSdtIdOffset, kSdtTextSize - kSdtIdOffset);
    card.photo = TakePhotoFile(photo);
    return card;
}

// Kind 1: the first of ports 1001..1016 that opens; the port is closed at the end of every attempt.
// Each length is the buffer's capacity again before its call.
std::optional<IdCardData> ReadIdCardTermb(const idcard::TermbFunctions& f)
{
    using namespace idcard;
    bool opened = false;
    // If 1003 is the first port to answer 1, then 1001 and 1002 were tried and 1004 is not.
    for (int port = kTermbFirstPort; port <= kTermbLastPort && !opened; ++port) opened = f.CVR_InitComm(port) == 1;
    std::optional<IdCardData> card;
    // A failure here leaves the card empty but does not return, so that the close below is still
    // reached.
    if (opened && f.CVR_Authenticate() == 1 && f.CVR_Read_FPContent() == 1) {
        card.emplace();
        auto field = [](GetPeopleFieldFn fn, std::string& out) {
            // A getter may be absent from the library; its field then stays empty and the card
            // still counts as read.
            if (!fn) return;
            char buf[kTermbFieldSize] = {};
            int len = kTermbFieldSize;
            fn(buf, &len);
            out.assign(buf, ::strnlen(buf, sizeof buf));
        };
        field(f.GetPeopleName, card->name);
        field(f.GetPeopleSex, card->gender);
        field(f.GetPeopleNation, card->nation);
        field(f.GetPeopleBirthday, card->birth);
        field(f.GetPeopleAddress, card->address);
        field(f.GetPeopleIDCode, card->idNumber);
        if (f.GetBMPData) {
            std::vector<unsigned char> photo(kTermbPhotoSize);
            int len = kTermbPhotoSize;
            f.GetBMPData(photo.data(), &len);
            // len starts at the full capacity, so a call that writes no length fails this test and
            // gives no photo. A length of 0 or less is refused too.
            if (len >= 1 && len < kTermbPhotoSize) card->photo.assign(reinterpret_cast<const char*>(photo.data()), size_t(len));
        }
    }
    f.CVR_CloseComm();
    return card;
}

// Kind 2, all on port 1001, which stays open. A card of another type than the citizen card (I or J in
// its type field) is not taken. This reader gives no nation.
std::optional<IdCardData> ReadIdCardHx(const idcard::HxFunctions& f, const std::string& photoFolder)
{
    using namespace idcard;
    const std::string photoFile = PhotoPath(photoFolder, kHxPhotoFile);
    std::remove(photoFile.c_str());
    unsigned char work[kHxWorkSize] = {};
    // The chain stops at the first call that fails, so a card is selected only after one was found
    // on an open port.
    if (f.HX_CarderOpen(kHxPort, kHxBaud) != kHxOpenOk || f.HX_SDT_OpenPort(kHxPort) != kHxOk ||
        f.HX_SDT_StartFindIDCard(kHxPort, work, 0) != kHxCardFound || f.HX_SDT_SelectIDCard(kHxPort, work, 0) != kHxOk)
        return std::nullopt;
    unsigned char text[kHxTextSize] = {};
    std::vector<unsigned char> packed(kHxPhotoSize);
    unsigned int textLen = kHxTextSize, photoLen = kHxPhotoSize;
    if (f.SDT_ReadBaseMsg(kHxPort, text, &textLen, packed.data(), &photoLen, 0) != kHxOk) return std::nullopt;
    // Without unpack the card keeps its texts and has no photo, as the old file was removed above.
    // An unpack that fails ends the whole attempt.
    if (f.unpack) {
        std::vector<unsigned char> pixels(kHxPixelsSize);
        if (f.unpack(packed.data(), pixels.data(), 1) != 1) return std::nullopt;
    }
    const unsigned char type = text[kHxCardTypeOffset];
    // The letter counts only with a 0 byte after it; any other content of the type field lets the
    // card through.
    if ((type == 'I' || type == 'J') && text[kHxCardTypeOffset + 1] == 0) return std::nullopt;
    IdCardData card;
    card.name = TextAt(text, sizeof text, kHxNameOffset, kHxNameWidth);
    card.gender = TextAt(text, sizeof text, kHxGenderOffset, kHxGenderWidth);
    card.birth = TextAt(text, sizeof text, kHxBirthOffset, 8);
    card.address = TextAt(text, sizeof text, kHxAddressOffset, kHxAddressWidth);
    card.idNumber = TextAt(text, sizeof text, kHxIdOffset, kHxIdWidth);
    card.photo = TakePhotoFile(photoFile);
    return card;
}

void SetIdCardReader(IdCardReadFn reader)
{
    std::lock_guard lock(g_lock);
    g_reader = std::move(reader);
}

IdCardReadFn IdCardReader()
{
    std::lock_guard lock(g_lock);
    // Returns a copy made under the lock, so the caller runs it unlocked and a later
    // SetIdCardReader does not disturb it.
    return g_reader;
}

}  // namespace personnel
