#include "platform/cv/Imaging.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"

namespace plat::imaging {
namespace {

std::vector<std::string> Candidates()
{
    std::vector<std::string> places;
    if (const std::string folder = plat::ExecutableFolder(); !folder.empty()) places.push_back(folder + "/" + kModuleFile);
#ifdef ORV_IMAGING_BUILD_DIR
    const std::string built = std::string(ORV_IMAGING_BUILD_DIR) + "/" + kModuleFile;
    if (places.empty() || places.front() != built) places.push_back(built);
#endif
    return places;
}

// Why a file may not be loaded, empty when it may.
std::string Refusal(const std::string& path)
{
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return "missing";
    struct stat st {};
    if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by another user";
    // A group of the user's own (one user, one group) may write; no one else.
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())) return "writable by others";
    return {};
}

struct Loaded {
    std::once_flag once;
    const ModuleCalls* calls = nullptr;
    std::string error;
};

Loaded& Module()
{
    static Loaded loaded;
    std::call_once(loaded.once, [] {
        loaded.calls = LoadModule(Candidates(), loaded.error);
        if (!loaded.calls) Log("pictures and cameras are unavailable: %s", loaded.error.c_str());
    });
    return loaded;
}

const ModuleCalls* Calls() { return Module().calls; }

}  // namespace

const ModuleCalls* LoadModule(const std::vector<std::string>& candidates, std::string& why)
{
    why = "the module " + std::string(kModuleFile) + " cannot be loaded:";
    if (candidates.empty()) why += " no place to look for it";
    for (const std::string& path : candidates) {
        std::string problem = Refusal(path);
        void* handle = nullptr;
        if (problem.empty()) {
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = ::dlerror();
                problem = error ? error : "not loadable";
            }
        }
        if (handle) {
            using Entry = const ModuleCalls* (*)();
            const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kModuleEntry));
            const ModuleCalls* calls = entry ? entry() : nullptr;
            if (calls && calls->version == kModuleVersion) return calls;
            problem = calls ? "another version of the module" : "not the module";
            ::dlclose(handle);
        }
        why += " " + path + " (" + problem + ")";
    }
    return nullptr;
}

bool Available() { return Calls() != nullptr; }

std::string LoadError() { return Module().error; }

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
    Close();
    const ModuleCalls* calls = Calls();
    if (calls) capture_ = calls->openCamera(index);
    return capture_ != nullptr;
}

bool Camera::Read(Image& frame)
{
    return capture_ && Calls()->readCamera(capture_, frame);
}

void Camera::Close()
{
    if (capture_) Calls()->closeCamera(capture_);
    capture_ = nullptr;
}

}  // namespace plat::imaging
