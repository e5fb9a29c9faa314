#pragma once
// Files the program makes outside Data/ (workbooks, pictures and configuration the operator keeps,
// spools beside them): nothing of one is left by a kill (kill -9, a power cut), and a file at the
// target is the old one or the new one whole. A file is made without a name in the target's folder
// (O_TMPFILE) and linked into place once it is whole. Where a name is needed before that (a file system
// that makes no unnamed files; the moment between linking a file beside an existing target and renaming
// it over that target), the name is hidden (".<target>.part-XXXXXX") and recorded in Data/ before it
// exists, and the record goes once the name does: a start removes what the records name (RemoveLeftFiles).
// Where the program folder has no Data/ (a tool run beside the build), the name is made all the same,
// unrecorded. No Qt.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace plat {

// How a file takes the place of a regular file at its target.
enum class OldFile {
    // As cp replaces one: the new file has the old one's permissions, and an old file its owner may not write
    // (read-only, whoever runs the program) or this user may not write is refused and stays (IsReadOnlyFile).
    Kept,
    // The new file has the mode given, whatever stood there (a secret's file, 0600 whatever it was).
    Ignored,
};

// A regular file at `path` (a link is not followed) that its owner may not write: a file made read-only.
bool IsReadOnlyFile(const std::string& path);

// A file that becomes `target` whole, or not at all.
class WholeFile {
public:
    WholeFile() = default;
    // A file not placed is gone, and its record with it.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Makes the file in the target's folder, open for reading and writing, with `mode` (the umask
    // applies), or with the permissions of the file it replaces (`old`). False with errno when it cannot
    // be made, when something else than a file stands at the target (UnreplaceableAt: it is never
    // replaced; EISDIR for a folder, else EEXIST), or when the file there may not be replaced (EACCES).
    bool Open(const std::string& target, mode_t mode, OldFile old = OldFile::Kept);
    // Its descriptor, to write the file through; it stays the file's.
    int Fd() const { return fd_; }
    // Syncs the file and gives it the target's name: an existing target is replaced in one step (a
    // rename over it, so a link at the target is replaced, not followed). Then the folder is synced
    // and the file closed. False with errno when it cannot be: the target is then as it was, and
    // nothing of this file is left.
    bool Place();

private:
    void Drop();
    std::string target_;
    std::string staged_;  // the hidden name it has, if any
    std::string record_;  // the record of that name in Data/, if any
    int fd_ = -1;
};

// The whole of `bytes` as a WholeFile at `path` with `mode` (or the replaced file's, `old`); false with
// errno when it could not be (the file at `path` is then as it was).
bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode, OldFile old = OldFile::Kept);

// What stands at `path` when a WholeFile may not replace it: a folder, a FIFO, a device or a socket, in
// NotAFileText's words; null for a regular file, a symbolic link (replaced, never followed) or nothing.
const char* UnreplaceableAt(const std::string& path);

// A write refused for want of room, in the words every tool and the start give: "the disk is full"
// (ENOSPC, EDQUOT) or "the file is too large" (EFBIG: a file-size limit); null for another error.
const char* NoRoomText(int error);
// What to do about it, keeping the data: "free room on the disk that holds <folder>, then try again"
// (the folder's real path),
// or for EFBIG "raise the file-size limit (ulimit -f) of whoever writes in <folder>, ..."; empty for
// another error.
std::string NoRoomAdvice(int error, const std::string& folder);
// Why a WholeFile at `path` could not be written, errno `error` after the failure: what stands there
// (UnreplaceableAt), a read-only file with what to do, the want of room with its folder and advice, or the
// system's words.
std::string WriteFailureText(const std::string& path, int error);

// Replaces a file that holds a secret: WriteWholeFile with mode 0600. The folder must exist; others lose
// the right to write it (to replace the file), not to look into it: the other files there may be
// everyone's (Config/'s language files, which another user's program folder copies). False on any
// failure (the target is then as before).
bool WritePrivateFile(const std::string& path, std::string_view bytes);

// Reads (writes) exactly `size` bytes at `offset` of an open file, again after an interrupted call;
// false (errno set) when the file ends first or the call fails.
bool ReadAllAt(int fd, void* to, size_t size, uint64_t offset);
bool WriteAllAt(int fd, const void* from, size_t size, uint64_t offset);

// A file without a name in `folder`, open for reading and writing, gone once its last descriptor is
// closed (a spool); where the file system makes none, a hidden file recorded while it has its name,
// which it loses at once. -1 with errno when neither can be made.
int OpenUnnamedFile(const std::string& folder, mode_t mode);

// Why no file can be made in `folder`, in the system's words ("Permission denied", "Read-only file
// system" ...); empty when one can. Tried by making one there as OpenUnnamedFile does, so that it holds
// whoever runs the program (permissions do not bind the superuser, a read-only mount does) and leaves
// nothing.
std::string FolderUnwritable(const std::string& folder);

// The start, once it holds the program folder: removes the hidden files of WholeFile and
// OpenUnnamedFile that a kill left (a regular file of this user, of a hidden name, that a record in
// Data/ names) and their records; a record of this process's is left alone, and so is one whose folder
// is gone (a stick taken out: looked for again at the next start). A close stops it between two
// records (the next start goes on). StartRemovingLeftFiles does so on a worker when there is a
// record.
void RemoveLeftFiles();
void StartRemovingLeftFiles();

// The path a record in Data/ holds (this one's or another's of the program: a regular file, no link,
// holding an absolute path without a NUL, shorter than PATH_MAX); empty when it holds none. *present:
// whether the record exists.
std::string ReadRecordedPath(const std::string& record, bool* present = nullptr);

// Tests: every file is made as where the file system makes no unnamed files.
void RefuseUnnamedFilesForTests(bool refuse);
// Tests: called on the thread that makes a WholeFile at each of its steps: "made" (open, nothing
// written yet) and "staged" (linked beside an existing target under its hidden name, before the rename).
void OnWholeFileStepForTests(std::function<void(const char* step)> step);

}  // namespace plat
