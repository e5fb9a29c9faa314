/*
 * Clears the chosen kinds of local data on one worker. Start claims the running flag, fixes the
 * set of kinds and launches RunClearance, which first stops what uses the store, closes it, and
 * then walks the kinds in enum order: attendance hook, database files, picture files. Problems are
 * gathered as texts in one list while the walk goes on, and only an empty list at the end gives
 * result 1. The enum order matters: flags and names are indexed by it, and persons must come
 * before records.
 */
#include "system/core/DataClearanceControl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "store/BlobStore.h"
#include "store/DataBaseOperation.h"
#include "system/core/SystemParamControl.h"

namespace fs = std::filesystem;

namespace {

using Table = CDataBaseOperation::Table;

// Attendance has no table here and falls to the empty default: its rows go only through the hook
// in RunClearance.
std::vector<Table> TablesOf(CDataClearanceControl::Kind kind)
{
    switch (kind) {
    case CDataClearanceControl::kFirstPage: return {CDataBaseOperation::TB_FPSTAINFO, CDataBaseOperation::TB_FPVTINFO};
    case CDataClearanceControl::kAccess: return {CDataBaseOperation::TB_DEVICEINFO};
    case CDataClearanceControl::kGroup: return {CDataBaseOperation::TB_GROUPITEM};
    case CDataClearanceControl::kPerson:
        return {CDataBaseOperation::TB_PERSONITEM, CDataBaseOperation::TB_OPERATIONERRORINFO};
    case CDataClearanceControl::kRecord: return {CDataBaseOperation::TB_RECORDITEM};
    case CDataClearanceControl::kSnap: return {CDataBaseOperation::TB_SNAPITEM};
    case CDataClearanceControl::kLog: return {CDataBaseOperation::TB_LOGITEM};
    default: return {};
    }
}

// The kinds in the log's words.
constexpr const char* kKindNames[CDataClearanceControl::kKindCount] = {
    "the home-page statistics", "the terminals", "the departments", "the persons",
    "the pass records", "the snapshots", "the attendance records", "the system log"};

// Deletes a file; a file that is not there is no failure.
void Remove(const std::string& path, std::vector<std::string>& failures)
{
    std::error_code ec;
    // The error-code form does not throw for a failed delete and leaves ec clear for a missing
    // path, so the walk can go on.
    fs::remove(path, ec);
    if (ec) failures.push_back(path + ": " + ec.message());
}

}  // namespace

std::vector<std::string> CDataClearanceControl::DatabaseFiles(Kind kind)
{
    std::vector<std::string> out;
    for (Table t : TablesOf(kind)) out.push_back(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(t));
    return out;
}

std::vector<std::string> CDataClearanceControl::BlobFolders(Kind kind)
{
    switch (kind) {
    case kPerson: return {blob::Folder(blob::kPersonPicture), blob::Folder(blob::kDevIDList)};
    case kRecord: return {blob::Folder(blob::kRecordPicture)};
    case kSnap: return {blob::Folder(blob::kSnapPicture)};
    default: return {};
    }
}

bool CDataClearanceControl::Start(const int (&flags)[kKindCount])
{
    bool idle = false;
    // The exchange lets one caller through; the flags are written only after it, so a refused
    // Start cannot change those of a running clearance.
    if (!m_bRunning.compare_exchange_strong(idle, true)) return false;
    for (int k = 0; k < kKindCount; ++k) m_nFlags[k] = flags[k] ? 1 : 0;
    if (m_nFlags[kPerson]) m_nFlags[kRecord] = 1;  // persons take their pass records with them
    const bool started = plat::StartWorker("data clearance", [this] {
        const int result = RunClearance();
        // Reset before the callback, so IsRunning already answers false when the result is
        // handled.
        m_bRunning = false;
        if (m_result) m_result(result);
    });
    if (!started) {
        plat::Log("the data clearance worker could not be started");
        m_bRunning = false;
    }
    return started;
}

int CDataClearanceControl::RunClearance()
{
    std::vector<std::string> failures;
    auto hook = [&](const std::function<bool()>& fn, const char* what) {
        // Only a hook that is set and answers false adds its words to the failures.
        if (fn && !fn()) failures.push_back(what);
    };
    // Nothing may write to the files from here on: the terminal link first, then the workers.
    if (m_hooks.stopLink) m_hooks.stopLink();
    CSystemParamControl* sync = CSystemParamControl::GetInstance();
    sync->StopSync();
    // After 30 seconds the wait gives up; this is recorded, so the result will be 2, and the
    // clearance continues.
    if (!sync->WaitIdle(30000)) failures.push_back("the synchronisation did not end");
    if (m_hooks.stopWorkers) m_hooks.stopWorkers();
    CDataBaseOperation::GetInstance()->CloseDataBase();

    // Kind after kind, each whole: its attendance rows, then its files. The program's stop (its close)
    // ends the clearance between two kinds; the persons and the records they take with them are one.
    for (int k = 0; k < kKindCount; ++k) {
        if (!m_nFlags[k]) continue;
        // Example: persons, records and the log are chosen, and the stop comes while the persons
        // are being cleared. The records (k = 4) still run because the persons flag is set; at the
        // log (k = 7) the loop ends and the log is named as left.
        if (plat::StopRequested() && !(k == kRecord && m_nFlags[kPerson])) {
            std::string left;
            for (int rest = k; rest < kKindCount; ++rest)
                if (m_nFlags[rest]) left += std::string(left.empty() ? "" : ", ") + kKindNames[rest];
            failures.push_back("the program's close stopped the clearance before " + left);
            break;
        }
        if (k == kGroup) hook(m_hooks.deleteAllDepartments, "the attendance departments");
        if (k == kPerson) hook(m_hooks.clearAttendanceRecordsAndUsers, "the attendance users and punches");
        if (k == kAttendance) hook(m_hooks.clearAttendanceRecords, "the attendance records");
        for (const std::string& db : DatabaseFiles(Kind(k))) {
            // The sidecars go too: a stale journal would be rolled into the next file of that name.
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) Remove(db + suffix, failures);
        }
        for (const std::string& folder : BlobFolders(Kind(k))) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            // Owner access only, set on an existing folder as well as on a new one.
            if (!ec) ::chmod(folder.c_str(), 0700);
            if (ec) {
                failures.push_back(folder + ": " + ec.message());
                continue;
            }
            // Paths are collected first and deleted afterwards, since removing entries during a
            // directory walk leaves open what the iterator still sees. Files with another
            // extension stay, and after a read error those found so far are still deleted.
            std::vector<std::string> blobs;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".data") blobs.push_back(it->path().string());
            if (ec) failures.push_back(folder + ": " + ec.message());
            for (const std::string& b : blobs) Remove(b, failures);
        }
    }
    if (failures.empty()) {
        plat::Log("data clearance finished");
        return 1;
    }
    std::string list;
    for (const std::string& f : failures) list += (list.empty() ? "" : "; ") + f;
    plat::Log("data clearance: not cleared: %s", list.c_str());
    return 2;
}
