#pragma once
// The staging folder of an export with pictures (CExportControl). The export is made in a hidden folder
// beside its workbook: the new set of pictures in its "new" (the export's pictures, then links to the
// older pictures it does not replace), the workbook as "book.xls". Its path is added to a record in the
// program's Data/ (written beside it, synced and renamed over it) before the folder is made, and leaves
// the record once the folder has gone; so a folder that a kill or a power cut left is named there, and
// the next start or export settles and removes it. The placement is a few renames: "Picture" to the
// stage's "old", "new" to "Picture" (the operator's folders in the older set follow it), then the
// workbook over the older one. Until that last rename the older set can be put back, and what the stage
// holds tells how far it went (Settle).
//
// An ended export hands its staging folder (the older set once its output is placed, its own pictures
// when it failed) to a worker that removes it, so that the export's end waits for no removal; the
// worker looks at the program's stop between groups of files, and what the stop leaves stays recorded.
// What is removed must be a staging folder of ours: a recorded path must end in ".Picture-export-" and
// six letters or digits and name a folder of this user that is no link; only what is no folder in it,
// in its "new" and in its "old" is removed. A lock keeps the record whole between the export's worker,
// the removing workers and the start's.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace personnel::staging {

inline constexpr char kNewSet[] = "new";
inline constexpr char kOlderSet[] = "old";
inline constexpr char kStagedBook[] = "book.xls";

// A staging folder beside the workbook (in `folder`) with its "new", recorded before it is made; empty
// (errno set) when none can be made. The folders that ended exports of another run left are settled
// first, and removed on a worker.
std::string Make(const std::filesystem::path& folder);
// Puts the older pictures back as they were when the stage's workbook was not placed. False when a
// rename fails (logged).
bool Settle(const std::string& stage);
// The export that made the stage ended (placed: its output is in place): the stage, settled, goes to a
// worker that removes it. One that cannot be settled stays as it is, with its record.
void End(const std::string& stage, bool placed);
// The folders the record names that no export of this run uses, settled and removed on this thread.
void RemoveLeftovers();
// Whether there is a record.
bool AnyRecorded();
// Any thread: the staging folders that workers remove now.
size_t Removing();

// Whether a name exists (a link is not followed).
bool Present(const std::filesystem::path& path);
// A rename; false when it fails (logged).
bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
bool SyncFolder(const std::string& folder);
// Whether two paths are on one file system.
bool SameFileSystem(const std::string& a, const std::string& b);

// Tests: the hook CExportControl::OnStepForTests installs, called at the export's steps.
void Step(const char* step);
void SetStepHook(std::function<void(const char* step)> hook);

}  // namespace personnel::staging
