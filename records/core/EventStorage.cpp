/*
 * Carries terminal events into picture files and table rows, with pictures first and rows second.
 * A picture is appended and its reference kept in the event, the file is synced, and only then
 * does a grouped commit write the rows. The event's nStored steers this: only a pending event is
 * synced or committed, and the commit replaces the pending mark with the outcome. bPictureSynced
 * spares the commit a second sync. Failures go to the write-failure reports under a file or folder
 * name.
 */
#include "records/core/EventStorage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/win/Log.h"
#include "store/Redundance.h"
#include "store/WriteFailures.h"

namespace records {

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// "Data/Picture/Record" and the like: the folder as the operator finds it in the program folder.
std::string PictureFolder(int kind)
{
    // The last "/Data/" is taken, so a program folder that itself lies below a Data folder does no
    // harm: "X/Data/Y/Data/Picture" gives "Data/Picture". A path without it is returned whole.
    const std::string folder = blob::Folder(kind);
    const size_t at = folder.rfind("/Data/");
    return at == std::string::npos ? folder : folder.substr(at + 1);
}

// The events whose pictures a blob kind holds.
store::RefusedEvents RefusedOfPictures(int kind)
{
    return kind == blob::kSnapPicture ? store::RefusedEvents::Snapshots : store::RefusedEvents::Passes;
}

}  // namespace

// Exactly one check runs. With pRecord null, pSnap is dereferenced, so one of the two must be set.
bool IsStorable(const CLiveEvent& event, std::string& why)
{
    return event.pRecord ? CDataBaseOperation::IsStorableRecord(*event.pRecord, why)
                         : CDataBaseOperation::IsStorableSnap(*event.pSnap, why);
}

void ReportRefused(const CLiveEvent& event, const std::string& why)
{
    plat::Log("terminal %d: a %s was not stored: %s", event.nTerminalId, event.pRecord ? "pass record" : "snapshot",
              why.c_str());
}

bool Checked(int result, CDataBaseOperation::Table table, store::RefusedEvents refused)
{
    if (result == 1) return true;
    store::ReportWriteFailure(CDataBaseOperation::FileName(table), Db()->LastError(table), refused);
    return false;
}

bool AppendPicture(const char* data, uint32_t size, int kind, char* ref)
{
    // Cleared so that an older error is not reported as this one's reason. An oversized picture
    // fails the size test before the append is tried, leaves errno at 0 and gets the general
    // message.
    errno = 0;
    if (size <= uint32_t(INT32_MAX) && CRedundance::AppendPicture(data, ref, kind, int(size)) == 1) return true;
    const int error = errno;
    store::ReportWriteFailure(PictureFolder(kind), error ? std::strerror(error) : "the picture could not be written",
                              RefusedOfPictures(kind));
    return false;
}

void SyncPictures(const std::vector<CLiveEvent*>& events, int kind, int type)
{
    // Grouped by file number: three pending passes in file 7 cost one sync, and a file that fails
    // does not hold back the others.
    std::map<uint32_t, std::vector<CLiveEvent*>> files;
    for (CLiveEvent* e : events) {
        uint32_t file = 0, offset = 0;
        if (e->nType == type && e->nStored == CLiveEvent::kPending && !e->bPictureSynced &&
            blob::ParseRef(e->szPicRef, file, offset))
            files[file].push_back(e);
    }
    for (auto& [file, held] : files)
        if (blob::Sync(kind, file) == blob::kDone)
            for (CLiveEvent* e : held) e->bPictureSynced = true;
}

int StoreAlone(CLiveEvent& event, const std::function<void(CLiveEvent&)>& prepare,
               const std::function<void(const std::vector<CLiveEvent*>&)>& commit)
{
    std::string why;
    if (!IsStorable(event, why)) {
        ReportRefused(event, why);
        return CLiveEvent::kFailed;
    }
    // prepare may settle the event itself by changing nStored, and then there is nothing to
    // commit. An event still pending after the commit counts as failed.
    prepare(event);
    if (event.nStored == CLiveEvent::kPending) commit({&event});
    return event.nStored == CLiveEvent::kPending ? CLiveEvent::kFailed : event.nStored;
}

void CommitGroup(CDataBaseOperation::Table table, int blobKind, const std::vector<CLiveEvent*>& events,
                 const std::function<int(const CLiveEvent&)>& insert)
{
    std::vector<CLiveEvent*> pending;
    std::vector<CDataBaseOperation::GroupStep> steps;
    std::set<uint32_t> files;
    for (CLiveEvent* e : events) {
        if (e->nStored != CLiveEvent::kPending) continue;
        pending.push_back(e);
        // The event pointer is captured by value because e changes with each turn; insert outlives
        // the steps and can be held by reference.
        steps.push_back([e, &insert] { return insert(*e); });
        uint32_t file = 0, offset = 0;
        if (!e->bPictureSynced && blob::ParseRef(e->szPicRef, file, offset)) files.insert(file);
    }
    if (pending.empty()) return;
    // The pictures reach the disk before the rows that name them are committed.
    for (uint32_t file : files) {
        // One file that cannot be synced fails the whole group, even events without a picture,
        // before a single row is written.
        if (blob::Sync(blobKind, file) == blob::kDone) continue;
        store::ReportWriteFailure(PictureFolder(blobKind), "pic_" + std::to_string(file) + ".data: " + std::strerror(errno),
                                  RefusedOfPictures(blobKind));
        for (CLiveEvent* e : pending) e->nStored = CLiveEvent::kFailed;
        return;
    }
    std::vector<int> results;
    std::string error;
    Db()->RunGrouped(table, steps, results, error);
    bool failed = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        // Results stand in the order of the steps, which is the order of pending. The codes go
        // into nStored unchanged, so both numberings must agree.
        pending[i]->nStored = results[i];
        failed = failed || results[i] == 2;
    }
    if (failed) {
        store::ReportWriteFailure(CDataBaseOperation::FileName(table), error, RefusedOfPictures(blobKind));
        return;
    }
    store::ReportWriteSuccess(CDataBaseOperation::FileName(table));
    // Pictures written, synced and named by committed rows: their folder works.
    if (std::any_of(pending.begin(), pending.end(), [](const CLiveEvent* e) { return e->szPicRef[0] != '\0'; }))
        store::ReportWriteSuccess(PictureFolder(blobKind));
}

}  // namespace records
