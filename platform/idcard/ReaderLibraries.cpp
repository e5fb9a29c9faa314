/*
 * Turns a reader kind into opened shared libraries and a table of typed function pointers. Load
 * clears the previous kind, opens each library of the new one through Open and fills its table
 * through Resolve. Both note what they did not find in missing_; for a needed item they also set a
 * flag and, when it is the first, problem_. Load derives the state from the two flags at the end.
 * The folder override is shared by the whole process under a mutex, while the class itself has no
 * lock.
 */
#include "platform/idcard/ReaderLibraries.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>
#include <string>

#include "platform/win/ProgramFolder.h"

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
    // tolower takes values of unsigned char or EOF; a plain char above 0x7F may be negative, hence
    // the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Guards g_folders, which SetReaderFolders may replace while another thread is in ReaderFolders.
std::mutex g_foldersLock;
std::vector<std::string> g_folders;  // the tests' own, when not empty

}  // namespace

std::vector<std::string> ReaderFolders()
{
    {
        std::lock_guard lock(g_foldersLock);
        // The copy is made before the lock is released. An override is returned as given, without
        // the existence and duplicate checks below.
        if (!g_folders.empty()) return g_folders;
    }
    // Folders of this machine only, each once: the build's folder where the build still is, when the
    // program is not in it itself.
    std::vector<std::string> folders, real;
    // Compares by resolved path but keeps the spelling it was given. When the build folder is a
    // link to the executable's folder, both resolve to one path and the second is dropped.
    auto add = [&](const std::string& folder) {
        char resolved[PATH_MAX];
        // realpath fails for a path that does not exist, so a build folder that is gone is left
        // out here.
        if (folder.empty() || !::realpath(folder.c_str(), resolved)) return;
        struct stat st {};
        if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return;
        for (const std::string& r : real)
            if (r == resolved) return;
        real.emplace_back(resolved);
        folders.push_back(folder);
    };
    // Order decides: Open takes the first folder whose file loads, so a library beside the
    // executable wins over the build's copy.
    add(plat::ExecutableFolder());
#ifdef ORV_IDCARD_BUILD_DIR
    add(ORV_IDCARD_BUILD_DIR);
#endif
    return folders;
}

void SetReaderFolders(std::vector<std::string> folders)
{
    std::lock_guard lock(g_foldersLock);
    g_folders = std::move(folders);
}

const char* LibraryFileName(std::string_view windowsName)
{
    // Windows library names are not case-sensitive.
    for (const NameMapping& m : kLibraryFiles)
        if (SameNameIgnoringCase(m.windowsName, windowsName)) return m.fileName;
    return nullptr;
}

// Owns one dlopen handle and closes it on destruction; a copy would close the same handle twice,
// so copying is deleted. The folder is kept for FolderOf and for the report of a missing function.
class ReaderLibraries::Library {
public:
    Library(void* handle, std::string windowsName, std::string folder)
        : handle_(handle), windowsName_(std::move(windowsName)), folder_(std::move(folder))
    {
    }
    ~Library() { ::dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* Symbol(const char* name) const { return ::dlsym(handle_, name); }
    const std::string& WindowsName() const { return windowsName_; }
    const std::string& Folder() const { return folder_; }

private:
    void* handle_;
    std::string windowsName_, folder_;
};

// Constructor and destructor are defined here because Library is incomplete in the header, and
// destroying a unique_ptr to it needs the full type.
ReaderLibraries::ReaderLibraries() = default;

ReaderLibraries::~ReaderLibraries() { Unload(); }

void ReaderLibraries::Unload()
{
    // The tables are emptied before clear() closes the libraries, so they do not hold pointers
    // into unloaded code.
    sdt_ = {};
    termb_ = {};
    hx_ = {};
    libraries_.clear();
    missing_.clear();
    problem_.reset();
    kind_ = -1;
    state_ = ReaderState::NotLoaded;
    libraryMissing_ = false;
    functionMissing_ = false;
}

// The first folder whose file of the library may be loaded and loads; every candidate refused is
// named with its reason.
ReaderLibraries::Library* ReaderLibraries::Open(const std::vector<std::string>& folders, const char* windowsName,
                                                bool needed)
{
    // Not null as long as windowsName has a row in kLibraryFiles, as the names passed by Load do;
    // a new library needs its row there first.
    const char* file = LibraryFileName(windowsName);
    std::string why;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + file;
        std::string problem = plat::ModuleFileProblem(path);
        if (problem.empty()) {
            // RTLD_LOCAL: two kinds' copies of one symbol name never bind to each other.
            if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                // The Library lives on the heap, so the returned pointer stays valid when
                // libraries_ grows for the kind's next library.
                libraries_.push_back(std::make_unique<Library>(handle, windowsName, folder));
                return libraries_.back().get();
            }
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* error = ::dlerror();
            problem = error ? error : "not loadable";
        }
        // Two refused folders give "/a/libtermb.so: reason; /b/libtermb.so: reason".
        why += (why.empty() ? "" : "; ") + path + ": " + problem;
    }
    if (folders.empty()) why = "no folder to look in";
    missing_.push_back(std::string(windowsName) + " (" + why + ")");
    // An optional library goes into missing_ alone and leaves the state as it is.
    if (needed) {
        libraryMissing_ = true;
        if (!problem_) problem_ = ReaderProblem{windowsName, file, folders, {}, why};
    }
    return nullptr;
}

template <class Fn>
void ReaderLibraries::Resolve(const Library* lib, const char* name, Fn& out, bool needed)
{
    out = nullptr;
    if (!lib) return;  // the library itself is already listed as missing
    // Fn is deduced from the table field and dlsym knows no types, so a name paired with a field
    // of another signature compiles and fails when called.
    out = reinterpret_cast<Fn>(lib->Symbol(name));
    if (out) return;
    missing_.push_back(name);
    if (!needed) return;
    functionMissing_ = true;
    if (!problem_) {
        const std::string path = lib->Folder() + "/" + LibraryFileName(lib->WindowsName());
        problem_ = ReaderProblem{lib->WindowsName(), LibraryFileName(lib->WindowsName()), {lib->Folder()}, name,
                                 path + " has no " + name};
    }
}

std::string ReaderLibraries::FolderOf(std::string_view windowsName) const
{
    for (const auto& lib : libraries_)
        if (SameNameIgnoringCase(lib->WindowsName(), windowsName)) return lib->Folder();
    return {};
}

ReaderState ReaderLibraries::Load(int kind, const std::vector<std::string>& folders)
{
    Unload();
    // Set after Unload, which resets it to -1. An unknown kind is kept here too.
    kind_ = kind;
    switch (kind) {
    case kReaderSdt: {
        const Library* sdt = Open(folders, "SDTAPI.DLL", true);
        Resolve(sdt, "InitComm", sdt_.InitComm, true);
        Resolve(sdt, "Authenticate", sdt_.Authenticate, true);
        Resolve(sdt, "ReadBaseMsgPhoto", sdt_.ReadBaseMsgPhoto, true);
        break;
    }
    case kReaderTermb: {
        const Library* termb = Open(folders, "termb.dll", true);
        Resolve(termb, "CVR_InitComm", termb_.CVR_InitComm, true);
        Resolve(termb, "CVR_CloseComm", termb_.CVR_CloseComm, true);
        Resolve(termb, "CVR_Authenticate", termb_.CVR_Authenticate, true);
        Resolve(termb, "CVR_Read_FPContent", termb_.CVR_Read_FPContent, true);
        // The field functions are optional: without them the state can still be Available and
        // their pointers stay null.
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
        const Library* hx = Open(folders, "HXReadIDCardAPI.dll", true);
        Resolve(hx, "HX_CarderOpen", hx_.HX_CarderOpen, true);
        Resolve(hx, "HX_SDT_OpenPort", hx_.HX_SDT_OpenPort, true);
        Resolve(hx, "HX_SDT_StartFindIDCard", hx_.HX_SDT_StartFindIDCard, true);
        Resolve(hx, "HX_SDT_SelectIDCard", hx_.HX_SDT_SelectIDCard, true);
        // Kind 2 reads its text through the same library as kind 0, but through another function
        // of it.
        const Library* sdt = Open(folders, "SDTAPI.DLL", true);
        Resolve(sdt, "SDT_ReadBaseMsg", hx_.SDT_ReadBaseMsg, true);
        const Library* file = Open(folders, "DLL_File.dll", false);
        Resolve(file, "unpack", hx_.unpack, false);
        break;
    }
    default:
        libraryMissing_ = true;
        problem_ = ReaderProblem{{}, {}, {}, {}, "reader kind " + std::to_string(kind) + " is none of 0, 1 and 2"};
        break;
    }
    // A missing library outranks a missing function. If the HX library lacks HX_CarderOpen and
    // SDTAPI.DLL is absent, the state is LibraryMissing, while problem_ still names HX_CarderOpen
    // because that was met first.
    state_ = libraryMissing_    ? ReaderState::LibraryMissing
             : functionMissing_ ? ReaderState::FunctionMissing
                                : ReaderState::Available;
    return state_;
}

}  // namespace idcard
