#pragma once
// Files from outside the program (a picture or workbook a user names) and private files it writes
// (settings that hold a secret). No Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class OutsideFile {
    Ok,
    Missing,     // no such file, or it cannot be opened
    NotRegular,  // a folder, a FIFO, a device ..., or a symbolic link where none is taken
    TooLarge,    // more than the cap
    Failed,      // a read failed
};

// Whether a file from outside may be reached through symbolic links: a file the operator picked may
// (the link's target must still be a regular file); a file the program names in a folder of its own
// may not be a link itself (Refused: its last component); a path the program resolved itself
// (ResolveInside, every link on it resolved) may have a link nowhere on it, so a folder on the way
// swapped for a link since it was resolved is refused, not followed (Resolved: every component is
// opened from the one before without following a link).
enum class Links { Followed, Refused, Resolved };

// Opens a file that comes from outside for reading: never waiting (a FIFO without a writer or a device
// answers at once; one that is seen to be no regular file before it is opened is not opened at all),
// and only a regular file of at most maxBytes. The descriptor (close-on-exec, blocking again) or -1;
// `size` is the file's length and `result` why it was refused.
int OpenOutsideFile(const std::string& path, uint64_t maxBytes, uint64_t& size, OutsideFile& result,
                    Links links = Links::Followed);
// The whole of such a file. With `capOf`, the cap follows from what the file is: it is given the
// file's first bytes (up to 16, fewer in a shorter file) and says how many bytes such a file may
// have (at most maxBytes); a file over that is TooLarge, and nothing more of it is read.
using SizeCap = std::function<uint64_t(std::string_view head)>;
OutsideFile ReadOutsideFile(const std::string& path, uint64_t maxBytes, std::string& out, Links links = Links::Followed,
                            const SizeCap& capOf = nullptr);
// A folder from outside held open, whose files are read through it (the many pictures of one import):
// a file is opened from the folder's handle by a path relative to it on which no component is a
// symbolic link, so a file read lies inside the folder as it was when it was opened, whatever is
// renamed or swapped for a link since.
class OutsideFolder {
public:
    // The folder's real path (every link on it resolved), opened without following a link on it.
    explicit OutsideFolder(const std::string& folder);
    ~OutsideFolder();
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;
    // False when the folder could not be resolved or opened: every read answers Missing.
    bool IsOpen() const { return fd_ >= 0; }
    // The folder's real path, as opened.
    const std::string& RealPath() const { return real_; }
    // ReadOutsideFile for the file at `relative`: names joined by single slashes (otherwise Missing),
    // every folder among them opened from the one before it and the file opened from the last,
    // none followed when it is a link (NotRegular, as "." and ".." are).
    OutsideFile Read(const std::string& relative, uint64_t maxBytes, std::string& out, const SizeCap& capOf = nullptr) const;

private:
    std::string real_;
    int fd_ = -1;
};

// A short English reason for a log line ("not a regular file").
const char* OutsideFileText(OutsideFile result);

// What stands at a path that is no regular file, from the mode its lstat (or, where links are followed, its
// stat) gives, in the words the program and its tools give: "it is a folder, not a file", "it is a symbolic
// link, which the program does not follow", "it is not a regular file"; null for a regular file.
const char* NotAFileText(unsigned mode);

// The real path of `path` (every link on the way resolved) when it lies inside `folder` (resolved
// too); empty when it lies outside or either cannot be resolved.
std::string ResolveInside(const std::string& folder, const std::string& path);

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);
// A regular file that only its owner may read, in a folder that only its owner may write: what
// WritePrivateFile (platform/win/WholeFile.h) leaves.
bool IsPrivateFile(const std::string& path);

}  // namespace plat
