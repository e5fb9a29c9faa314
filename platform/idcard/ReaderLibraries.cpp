#include "platform/idcard/ReaderLibraries.h"

#include <dlfcn.h>

#include <cctype>

namespace idcard {
namespace {

struct NameMapping {
    const char* windowsName;
    const char* fileName;
};

// The one place where a reader library's Windows name becomes a file name; the build names the
// stand-ins after this table.
constexpr NameMapping kLibraryFiles[] = {
    {"SDTAPI.DLL", "libsdtapi.so"},
    {"HXReadIDCardAPI.dll", "libhxreadidcardapi.so"},
    {"termb.dll", "libtermb.so"},
    {"DLL_File.dll", "libdll_file.so"},
};

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

const char* LibraryFileName(std::string_view windowsName)
{
    // Windows library names are not case-sensitive.
    for (const NameMapping& m : kLibraryFiles)
        if (SameNameIgnoringCase(m.windowsName, windowsName)) return m.fileName;
    return nullptr;
}

class ReaderLibraries::Library {
public:
    explicit Library(void* handle) : handle_(handle) {}
    ~Library() { ::dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* Symbol(const char* name) const { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

ReaderLibraries::ReaderLibraries() = default;

ReaderLibraries::~ReaderLibraries() { Unload(); }

void ReaderLibraries::Unload()
{
    sdt_ = {};
    termb_ = {};
    hx_ = {};
    libraries_.clear();
    missing_.clear();
    kind_ = -1;
    state_ = ReaderState::NotLoaded;
    libraryMissing_ = false;
    functionMissing_ = false;
}

ReaderLibraries::Library* ReaderLibraries::Open(const std::string& folder, const char* windowsName, bool needed)
{
    std::string path = folder + "/" + LibraryFileName(windowsName);
    // RTLD_LOCAL: two kinds' copies of one symbol name never bind to each other.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        missing_.push_back(std::string(windowsName) + " (" + (why ? why : path) + ")");
        if (needed) libraryMissing_ = true;
        return nullptr;
    }
    libraries_.push_back(std::make_unique<Library>(handle));
    return libraries_.back().get();
}

template <class Fn>
void ReaderLibraries::Resolve(const Library* lib, const char* name, Fn& out, bool needed)
{
    out = nullptr;
    if (!lib) return;  // the library itself is already listed as missing
    out = reinterpret_cast<Fn>(lib->Symbol(name));
    if (out) return;
    missing_.push_back(name);
    if (needed) functionMissing_ = true;
}

ReaderState ReaderLibraries::Load(int kind, const std::string& folder)
{
    Unload();
    kind_ = kind;
    switch (kind) {
    case kReaderSdt: {
        const Library* sdt = Open(folder, "SDTAPI.DLL", true);
        Resolve(sdt, "InitComm", sdt_.InitComm, true);
        Resolve(sdt, "Authenticate", sdt_.Authenticate, true);
        Resolve(sdt, "ReadBaseMsgPhoto", sdt_.ReadBaseMsgPhoto, true);
        break;
    }
    case kReaderTermb: {
        const Library* termb = Open(folder, "termb.dll", true);
        Resolve(termb, "CVR_InitComm", termb_.CVR_InitComm, true);
        Resolve(termb, "CVR_CloseComm", termb_.CVR_CloseComm, true);
        Resolve(termb, "CVR_Authenticate", termb_.CVR_Authenticate, true);
        Resolve(termb, "CVR_Read_FPContent", termb_.CVR_Read_FPContent, true);
        Resolve(termb, "GetPeopleName", termb_.GetPeopleName, false);
        Resolve(termb, "GetPeopleSex", termb_.GetPeopleSex, false);
        Resolve(termb, "GetPeopleNation", termb_.GetPeopleNation, false);
        Resolve(termb, "GetPeopleBirthday", termb_.GetPeopleBirthday, false);
        Resolve(termb, "GetPeopleAddress", termb_.GetPeopleAddress, false);
        Resolve(termb, "GetPeopleIDCode", termb_.GetPeopleIDCode, false);
        Resolve(termb, "GetBMPData", termb_.GetBMPData, false);
        break;
    }
    case kReaderHx: {
        const Library* hx = Open(folder, "HXReadIDCardAPI.dll", true);
        Resolve(hx, "HX_CarderOpen", hx_.HX_CarderOpen, true);
        Resolve(hx, "HX_SDT_OpenPort", hx_.HX_SDT_OpenPort, true);
        Resolve(hx, "HX_SDT_StartFindIDCard", hx_.HX_SDT_StartFindIDCard, true);
        Resolve(hx, "HX_SDT_SelectIDCard", hx_.HX_SDT_SelectIDCard, true);
        const Library* sdt = Open(folder, "SDTAPI.DLL", true);
        Resolve(sdt, "SDT_ReadBaseMsg", hx_.SDT_ReadBaseMsg, true);
        const Library* file = Open(folder, "DLL_File.dll", false);
        Resolve(file, "unpack", hx_.unpack, false);
        break;
    }
    default:
        libraryMissing_ = true;
        break;
    }
    state_ = libraryMissing_    ? ReaderState::LibraryMissing
             : functionMissing_ ? ReaderState::FunctionMissing
                                : ReaderState::Available;
    return state_;
}

}  // namespace idcard
