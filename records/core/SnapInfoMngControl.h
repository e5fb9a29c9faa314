#pragma once
// CSnapInfoMngControl: the snapshot controller. Here its storing half: every face snapshot a
// terminal reports, live or pulled by a synchronisation, becomes one SnapItemTable row with its
// picture in the snapshot blob files.
//
// Storing holds no controller lock and touches no controller state (terminal-library threads and
// the synchronisation worker call it at once). As for pass records (RecordInfoMngControl.h), a
// snapshot is stored durably or not at all, a failure is reported once per cause, and the same
// snapshot stored again (terminal, time, picture size) is not stored twice. Live snapshots come in
// groups: PrepareSnapshot on each event's thread, CommitSnapshots once for the group.
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/win/Singleton.h"

class CSnapInfoMngControl : public TSingleton<CSnapInfoMngControl> {
public:
    // Stores one snapshot (its picture: dwImageSize bytes): 1 stored (or stored before), 2 not stored.
    int SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId);

    // A live snapshot: kStoredBefore when it is stored already, else its picture appended (szPicRef)
    // and kPending; kFailed when a step failed.
    void PrepareSnapshot(CLiveEvent& event);
    // The rows of the group's pending snapshots in one transaction of SnapItemEx.db, committed after
    // their pictures are synced; sets nStored of each.
    void CommitSnapshots(const std::vector<CLiveEvent*>& snaps);

    // After a window restore: calls the page's tile callback again for every filled snapshot tile.
    void RefreshPageTiles();
    int m_nRefreshCalls = 0;  // calls so far
};
