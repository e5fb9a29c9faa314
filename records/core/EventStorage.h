#pragma once
// What the pass-record and snapshot controllers share in storing terminal events: the checks that
// report a failed read, the picture append, and the group commit of a table's rows after their
// pictures are synced. Internal to records_core.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "store/DataBaseOperation.h"
#include "store/WriteFailures.h"

namespace records {

// True when an event (pRecord or pSnap set) can be stored at all; why says what is wrong.
bool IsStorable(const CLiveEvent& event, std::string& why);
// One log line for an event that can never be stored.
void ReportRefused(const CLiveEvent& event, const std::string& why);
// True for result 1; any other result of an operation on the table is reported as a write failure
// of its file with SQLite's message, refusing the events named.
bool Checked(int result, CDataBaseOperation::Table table, store::RefusedEvents refused);
// Appends a picture to the blob files of the kind (not synced yet) and writes its reference; a
// failure is reported with its folder and the system's reason.
bool AppendPicture(const char* data, uint32_t size, int kind, char* ref);
// Syncs the blob files holding the pictures of the pending events of one type (kEventPass or
// kEventSnap, pictures of the kind), each file once, and marks those events bPictureSynced. A file
// that cannot be synced leaves its events to the commit, which syncs again and reports the failure.
void SyncPictures(const std::vector<CLiveEvent*>& events, int kind, int type);
// Stores one event on its own (a pulled one): refused when it can never be stored, else prepared and,
// when it has a row to write, committed alone. Its nStored: kNothing, kStored, kStoredBefore or
// kFailed.
int StoreAlone(CLiveEvent& event, const std::function<void(CLiveEvent&)>& prepare,
               const std::function<void(const std::vector<CLiveEvent*>&)>& commit);
// Stores the rows of the group's pending events (nStored kPending) in one transaction of the table:
// insert(event) writes one row and answers 1, 3 (stored before) or 2. First the blob files holding
// their pictures (szPicRef, of the kind) are synced; nothing is written when they cannot be. Sets nStored of each pending event; a failure is reported, a success ends the cause.
void CommitGroup(CDataBaseOperation::Table table, int blobKind, const std::vector<CLiveEvent*>& events,
                 const std::function<int(const CLiveEvent&)>& insert);

}  // namespace records
