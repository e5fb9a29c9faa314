#pragma once
// Loads the libraries of one ID-card reader kind from a folder (the program folder) and looks their
// functions up by name. A library or function that is not found leaves its pointer null, and the
// state says whether the kind can read at all. No Qt.
//
// Ownership and threads: the object owns the library handles. Load and Unload run on one thread (the
// editor's); the function pointers may be called from a worker, and stay valid until Unload or the
// destructor, so the owner waits for a running read before either.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/idcard/ReaderApi.h"

namespace idcard {

// The file that stands for a reader library's Windows name in the program folder ("termb.dll" ->
// "libtermb.so"); nullptr for a name that is not one of the reader libraries.
const char* LibraryFileName(std::string_view windowsName);

enum class ReaderState {
    NotLoaded,
    Available,        // every function the kind cannot read without was found
    LibraryMissing,   // a library the kind needs is not in the folder or cannot be loaded
    FunctionMissing,  // a library is there but lacks a function the kind needs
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

    // Unloads what was loaded, then loads the libraries of `kind` from `folder`. A kind other than
    // 0, 1 or 2 loads nothing and reports LibraryMissing.
    ReaderState Load(int kind, const std::string& folder);
    void Unload();

    int Kind() const { return kind_; }
    ReaderState State() const { return state_; }
    // Windows names of the libraries and names of the functions that were not found (needed or
    // not), with the loader's reason for a library, for the diagnostic log.
    const std::vector<std::string>& Missing() const { return missing_; }

    const SdtFunctions& Sdt() const { return sdt_; }
    const TermbFunctions& Termb() const { return termb_; }
    const HxFunctions& Hx() const { return hx_; }

private:
    class Library;
    Library* Open(const std::string& folder, const char* windowsName, bool needed);
    template <class Fn>
    void Resolve(const Library* lib, const char* name, Fn& out, bool needed);

    int kind_ = -1;
    ReaderState state_ = ReaderState::NotLoaded;
    bool libraryMissing_ = false;
    bool functionMissing_ = false;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<std::string> missing_;
    SdtFunctions sdt_;
    TermbFunctions termb_;
    HxFunctions hx_;
};

}  // namespace idcard
