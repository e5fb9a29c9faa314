// Stand-in for "DLL_File.dll": unpack turns the packed photo of reader kind 2 into pixels and
// zp.bmp, answered by the simulated reader.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/idcard/ReaderApi.h"
#include "platform/idcard/sim/SimReader.h"

using namespace idcard;

ORV_IDCARD_EXPORT int unpack(const unsigned char* packed, unsigned char* pixels, int saveBmp);

namespace {

// An address inside this library. Not &unpack: another library of the process may export an unpack
// of its own, and the exported name can resolve to that one.
void Anchor() {}

// The folder this library was loaded from (beside the program), where the editor takes zp.bmp.
std::string LibraryFolder()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&Anchor), &info) || !info.dli_fname) return ".";
    std::string path(info.dli_fname);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

ORV_IDCARD_EXPORT int unpack(const unsigned char* packed, unsigned char* pixels, int saveBmp)
{
    int result = 0;
    auto reader = sim::AttachedReader();
    sim::Card card;
    if (reader && packed && pixels && reader->fail != sim::Step::Unpack &&
        sim::ReadCard(*reader, card) == sim::CardState::Ok && sim::PackedPhotoMatches(packed, card)) {
        std::memcpy(pixels, card.pixels.data(), kHxPixelsSize);
        result = 1;
        if (saveBmp == 1 && !reader->noPhoto) {
            const std::string bmp = sim::EncodeBmp(card.pixels.data(), kHxPhotoWidth, kHxPhotoHeight);
            if (!sim::WriteFile(LibraryFolder() + "/" + kHxPhotoFile, bmp)) result = 0;
        }
    }
    sim::LogCall("unpack", -1, result);
    return result;
}

static_assert(std::is_same_v<decltype(&unpack), unpackFn>);
