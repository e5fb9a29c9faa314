#pragma once
// A disk of its own for a test: a tmpfs of `bytes` mounted on a folder of the test's, which Fill makes full
// (a filler file grown until the disk takes no more) and Free makes room on again. Only the superuser can
// mount one: Why says why there is none.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/TempDir.h"

// Every file below folder (a disk's filler aside) with its bytes' hash, to see that nothing was written.
inline std::map<std::string, size_t> FileSums(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, size_t> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename() == ".filler") continue;
        std::ifstream file(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        out[e.path().lexically_relative(folder).string()] = std::hash<std::string>()(bytes.str());
    }
    return out;
}

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        if (::geteuid() != 0)
            why_ = "only the superuser can mount a disk";
        else if (::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            why_ = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (why_.empty()) ::umount2(folder_.Path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Why() const { return why_; }
    const std::string& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }
    // Writes the filler until the disk is full; true once a write was refused.
    bool Fill() const
    {
        std::ofstream filler(File(".filler"), std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        for (int i = 0; i < (1 << 20) && filler.write(block.data(), std::streamsize(block.size())).flush(); ++i) {
        }
        return !filler;
    }
    void Free() const { ::unlink(File(".filler").c_str()); }
    // Every file on the disk (the filler aside) with its bytes' hash (FileSums).
    std::map<std::string, size_t> Sums() const;

private:
    TempDir folder_;
    std::string why_;
};

inline std::map<std::string, size_t> SmallDisk::Sums() const { return FileSums(Path()); }
