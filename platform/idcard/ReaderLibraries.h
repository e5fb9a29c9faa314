#pragma once
// Loads the libraries of one ID-card reader kind and looks their functions up by name. A library is
// looked for beside the executable (its real folder) and then in the build's program folder (tests
// and benchmarks run from folders of their own), never in the program folder that ORVANTIS_HOME names
// nor in the current folder; a candidate must pass plat::ModuleFileProblem. A library or function
// that is not found leaves its pointer null, and the state says whether the kind can read at all;
// Problem() says what keeps it from reading, for the log and the operator. No Qt.
//
// Ownership and threads: the object owns the library handles. Load and Unload run on one thread (the
// editor's); the function pointers may be called from a worker, and stay valid until Unload or the
// destructor, so the owner waits for a running read before either.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/idcard/ReaderApi.h"

namespace idcard {

// The file that stands for a reader library's Windows name ("termb.dll" -> "libtermb.so"); nullptr for
// a name that is not one of the reader libraries.
const char* LibraryFileName(std::string_view windowsName);

// The folders the reader libraries are looked for in, in order: beside the executable, then the
// build's program folder; only those that are folders of this machine, each once (the program run from
// its build's folder looks there once). Tests may name folders of their own (SetReaderFolders); an
// empty list returns to these.
std::vector<std::string> ReaderFolders();
void SetReaderFolders(std::vector<std::string> folders);

enum class ReaderState {
    NotLoaded,
    Available,        // every function the kind cannot read without was found
    LibraryMissing,   // a library the kind needs is not in the folder or cannot be loaded
    FunctionMissing,  // a library is there but lacks a function the kind needs
};

// What keeps a loaded kind from reading: a library it needs that none of the folders holds (or whose
// file was refused or would not load), or a function its library lacks.
struct ReaderProblem {
    std::string library;               // the Windows name; empty for a kind that is not 0, 1 or 2
    std::string file;                  // its file name ("libtermb.so")
    std::vector<std::string> folders;  // where it was looked for (a missing library) or found (a function)
    std::string function;              // the function it lacks; empty for a missing library
    std::string detail;                // each candidate and why it was not taken, for the log
};

struct SdtFunctions {
    InitCommFn InitComm = nullptr;
    AuthenticateFn Authenticate = nullptr;
    ReadBaseMsgPhotoFn ReadBaseMsgPhoto = nullptr;
};

// The four port functions are needed; each field function is called only when it was found.
struct TermbFunctions {
    CVR_InitCommFn CVR_InitComm = nullptr;
    CVR_CloseCommFn CVR_CloseComm = nullptr;
    CVR_AuthenticateFn CVR_Authenticate = nullptr;
    CVR_Read_FPContentFn CVR_Read_FPContent = nullptr;
    GetPeopleFieldFn GetPeopleName = nullptr;
    GetPeopleFieldFn GetPeopleSex = nullptr;
    GetPeopleFieldFn GetPeopleNation = nullptr;
    GetPeopleFieldFn GetPeopleBirthday = nullptr;
    GetPeopleFieldFn GetPeopleAddress = nullptr;
    GetPeopleFieldFn GetPeopleIDCode = nullptr;
    GetBMPDataFn GetBMPData = nullptr;
};

// unpack is optional: without it the photo is not unpacked.
struct HxFunctions {
    HX_CarderOpenFn HX_CarderOpen = nullptr;
    HX_SDT_OpenPortFn HX_SDT_OpenPort = nullptr;
    HX_SDT_StartFindIDCardFn HX_SDT_StartFindIDCard = nullptr;
    HX_SDT_SelectIDCardFn HX_SDT_SelectIDCard = nullptr;
    SDT_ReadBaseMsgFn SDT_ReadBaseMsg = nullptr;
    unpackFn unpack = nullptr;
};

class ReaderLibraries {
public:
    ReaderLibraries();
    ~ReaderLibraries();
    ReaderLibraries(const ReaderLibraries&) = delete;
    ReaderLibraries& operator=(const ReaderLibraries&) = delete;

    // Unloads what was loaded, then loads the libraries of `kind`, each from the first of `folders`
    // that holds it (by default ReaderFolders()). A kind other than 0, 1 or 2 loads nothing and
    // reports LibraryMissing.
    ReaderState Load(int kind, const std::vector<std::string>& folders);
    ReaderState Load(int kind) { return Load(kind, ReaderFolders()); }
    ReaderState Load(int kind, const std::string& folder) { return Load(kind, std::vector<std::string>{folder}); }
    void Unload();

    int Kind() const { return kind_; }
    ReaderState State() const { return state_; }
    // Windows names of the libraries and names of the functions that were not found (needed or
    // not), with the loader's reason for a library, for the diagnostic log.
    const std::vector<std::string>& Missing() const { return missing_; }
    // The first thing that keeps the kind from reading; nothing while it can read (or was not loaded).
    const std::optional<ReaderProblem>& Problem() const { return problem_; }
    // The folder a library was loaded from (by its Windows name); empty when it was not loaded.
    std::string FolderOf(std::string_view windowsName) const;

    const SdtFunctions& Sdt() const { return sdt_; }
    const TermbFunctions& Termb() const { return termb_; }
    const HxFunctions& Hx() const { return hx_; }

private:
    class Library;
    Library* Open(const std::vector<std::string>& folders, const char* windowsName, bool needed);
    template <class Fn>
    void Resolve(const Library* lib, const char* name, Fn& out, bool needed);

    int kind_ = -1;
    ReaderState state_ = ReaderState::NotLoaded;
    bool libraryMissing_ = false;
    bool functionMissing_ = false;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<std::string> missing_;
    std::optional<ReaderProblem> problem_;
    SdtFunctions sdt_;
    TermbFunctions termb_;
    HxFunctions hx_;
};

}  // namespace idcard
