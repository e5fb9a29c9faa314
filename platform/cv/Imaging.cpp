/*
 * Finds the picture and camera modules on disk, loads each at most once with dlopen, and forwards
 * calls through the table of function pointers it exports. Picture calls go through Calls() to the
 * result Pictures() keeps; Camera goes through Cameras(), which has its own flag, table and error,
 * so one module failing leaves the other usable. Arguments are tested here before a module sees
 * them. A Camera owns its capture as an opaque pointer that goes back to the module that made it.
 */
#include "platform/cv/Imaging.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

namespace plat::imaging {
namespace {

// An unknown executable folder adds no place, so the list can be empty.
std::vector<std::string> Candidates(const char* file)
{
    std::vector<std::string> places;
    if (const std::string folder = plat::ExecutableFolder(); !folder.empty()) places.push_back(folder + "/" + file);
#ifdef ORV_IMAGING_BUILD_DIR
    const std::string built = std::string(ORV_IMAGING_BUILD_DIR) + "/" + file;
    // A program run from the build folder would otherwise try the same path twice and report it
    // twice.
    if (places.empty() || places.front() != built) places.push_back(built);
#endif
    return places;
}

// The table of calls a module file exports by `entry`, from the first usable candidate; its first
// field is its version.
template <typename Calls>
const Calls* LoadCalls(const std::vector<std::string>& candidates, const char* file, const char* entryName,
                       unsigned version, std::string& why)
{
    why = "the module " + std::string(file) + " cannot be loaded:";
    if (candidates.empty()) why += " no place to look for it";
    for (const std::string& path : candidates) {
        std::string problem = plat::ModuleFileProblem(path);
        void* handle = nullptr;
        if (problem.empty()) {
            // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can still be
            // tried, and not in a later call.
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = ::dlerror();
                problem = error ? error : "not loadable";
            }
        }
        if (handle) {
            using Entry = const Calls* (*)();
            const auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
            const Calls* calls = entry ? entry() : nullptr;
            // The version is compared before any other field is used, since the layout of the rest
            // depends on it. On success the handle stays open: closing it could unmap the table
            // just returned.
            if (calls && calls->version == version) return calls;
            problem = calls ? "another version of the module" : "not the module";
            ::dlclose(handle);
        }
        // Two failed candidates leave "...cannot be loaded: /a/x.so (reason) /b/x.so (reason)".
        why += " " + path + " (" + problem + ")";
    }
    return nullptr;
}

// A module loaded once, by the first call that needs it.
template <typename Calls>
struct Loaded {
    // The other fields are written only inside call_once and read after it, so they need no lock.
    // A failed load sets the flag too and is not tried again.
    std::once_flag once;
    const Calls* calls = nullptr;
    std::string error;
};

Loaded<ModuleCalls>& Pictures()
{
    static auto& loaded = *new Loaded<ModuleCalls>;  // never destroyed: decodes may run during an exit()
    std::call_once(loaded.once, [] {
        loaded.calls = LoadModule(Candidates(kModuleFile), loaded.error);
        if (!loaded.calls) Log("pictures are unavailable: %s", loaded.error.c_str());
    });
    return loaded;
}

const ModuleCalls* Calls() { return Pictures().calls; }

const CameraCalls* Cameras()
{
    static auto& loaded = *new Loaded<CameraCalls>;  // never destroyed, as above
    std::call_once(loaded.once, [] {
        loaded.calls = LoadCalls<CameraCalls>(Candidates(kCameraModuleFile), kCameraModuleFile, kCameraModuleEntry,
                                              kCameraModuleVersion, loaded.error);
        if (!loaded.calls) Log("cameras are unavailable: %s", loaded.error.c_str());
    });
    return loaded.calls;
}

}  // namespace

// Keeps no result of its own: each call walks the candidates again, while Pictures() calls it
// once.
const ModuleCalls* LoadModule(const std::vector<std::string>& candidates, std::string& why)
{
    return LoadCalls<ModuleCalls>(candidates, kModuleFile, kModuleEntry, kModuleVersion, why);
}

bool Available() { return Calls() != nullptr; }

// Ask Available() whether loading worked, not this text: LoadCalls writes its opening words before
// trying a candidate.
std::string LoadError() { return Pictures().error; }

CheckResult Check(const std::string& bytes, const PictureLimits& limits, PictureInfo& info)
{
    const ModuleCalls* calls = Calls();
    return calls ? calls->check(bytes, limits, info) : CheckResult::Unavailable;
}

bool Decode(const std::string& bytes, long long maxPixels, Image& out)
{
    const ModuleCalls* calls = Calls();
    return calls && calls->decode(bytes, maxPixels, out);
}

bool DecodeToFit(const std::string& bytes, const PictureLimits& limits, int maxWidth, int maxHeight, Image& out)
{
    const ModuleCalls* calls = Calls();
    // A box width of 0 means "no box" to the module, which would then decode at full size under
    // another pixel limit.
    return calls && maxWidth > 0 && maxHeight > 0 && calls->decodeToFit(bytes, limits, maxWidth, maxHeight, out);
}

bool DecodeToJpeg(const std::string& bytes, long long maxPixels, int quality, std::string& out)
{
    const ModuleCalls* calls = Calls();
    return calls && quality >= 0 && quality <= 100 && calls->decodeToJpeg(bytes, maxPixels, quality, out);
}

bool EncodeJpeg(const Image& image, int quality, std::string& out)
{
    const ModuleCalls* calls = Calls();
    // Empty() also refuses a buffer of the wrong size (2 x 2 needs exactly 12 bytes); the encoder
    // steps through rows by width and height alone.
    return calls && !image.Empty() && quality >= 0 && quality <= 100 && calls->encodeJpeg(image, quality, out);
}

bool Resize(const Image& image, int width, int height, Image& out)
{
    const ModuleCalls* calls = Calls();
    return calls && !image.Empty() && width > 0 && height > 0 && calls->resize(image, width, height, out);
}

Camera::Camera() = default;

Camera::~Camera() { Close(); }

bool Camera::Open(int index)
{
    // The old capture is given up first, so a failed Open leaves no camera open.
    Close();
    if (const CameraCalls* calls = Cameras()) capture_ = calls->open(index);
    return capture_ != nullptr;
}

bool Camera::Read(Image& frame)
{
    // A capture that is set came from a loaded table, so Cameras() cannot be null here.
    return capture_ && Cameras()->read(capture_, frame);
}

void Camera::Close()
{
    if (capture_) Cameras()->close(capture_);
    // The module has deleted the capture; clearing the pointer makes a second Close, or the
    // destructor after one, do nothing.
    capture_ = nullptr;
}

}  // namespace plat::imaging
