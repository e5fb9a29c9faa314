/*
 * Routes the terminal link's events to the controller that stores their type. A single event is
 * stored by one Save call; a group goes through PrepareEvent for each event, then SyncEvents, then
 * CommitEvents, so that the pictures are on disk before rows name them.
 */
#include "records/core/RecordServices.h"

#include "records/core/EventStorage.h"
#include "records/core/RecordInfoMngControl.h"
#include "records/core/SnapInfoMngControl.h"
#include "store/BlobStore.h"

int CRecordServices::SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId, int withPicture)
{
    return CRecordInfoMngControl::GetInstance()->SavePassRecord(record, picture, terminalId, withPicture);
}

int CRecordServices::SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId)
{
    return CSnapInfoMngControl::GetInstance()->SaveSnapshot(header, picture, terminalId);
}

void CRecordServices::PrepareEvent(CLiveEvent& event)
{
    // Any type but kEventPass takes the snapshot path, which reads event.pSnap, so that pointer
    // must be set.
    if (event.nType == kEventPass)
        CRecordInfoMngControl::GetInstance()->PreparePass(event);
    else
        CSnapInfoMngControl::GetInstance()->PrepareSnapshot(event);
}

void CRecordServices::SyncEvents(const std::vector<CLiveEvent*>& events)
{
    records::SyncPictures(events, blob::kRecordPicture, kEventPass);
    records::SyncPictures(events, blob::kSnapPicture, kEventSnap);
}

void CRecordServices::CommitEvents(const std::vector<CLiveEvent*>& events)
{
    // Passes and snapshots go to different databases, so a mixed group needs two commits, and one
    // can fail while the other succeeds.
    std::vector<CLiveEvent*> passes, snaps;
    for (CLiveEvent* e : events) (e->nType == kEventPass ? passes : snaps).push_back(e);
    if (!passes.empty()) CRecordInfoMngControl::GetInstance()->CommitPasses(passes);
    if (!snaps.empty()) CSnapInfoMngControl::GetInstance()->CommitSnapshots(snaps);
}
