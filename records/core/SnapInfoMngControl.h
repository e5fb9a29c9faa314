#pragma once
// CSnapInfoMngControl: the snapshot controller. Its list half serves the snapshot page: the query
// (a time range, a kind 64 all, 65 one terminal, 66 abnormal temperature, and the terminal id), the
// 24 tiles of the page shown (ui::ListControl, in stored order, oldest first), each a copy of the
// snapshot, its picture and its terminal's name, and the controller's own copy of the known
// terminals (device::KnownTerminals). The pictures are read after the rows came from the table, never
// under the store's lock; one that does not fit 512 KB, or whose reference points nowhere, leaves its
// tile without picture. Threads as for the record lists (records/core/RecordListControl.h).
//
// Its storing half: every face snapshot a terminal reports, live or pulled by a synchronisation,
// becomes one SnapItemTable row with its picture in the snapshot blob files.
//
// Storing holds no controller lock and touches no controller state (terminal-library threads and
// the synchronisation worker call it at once). As for pass records (RecordInfoMngControl.h), a
// snapshot is stored durably or not at all, a failure is reported once per cause, and the same
// snapshot stored again (its terminal, time, header and picture bytes) is not stored twice. Live
// snapshots come in groups: PrepareSnapshot on each event's thread, CommitSnapshots once for the group.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/KnownTerminals.h"
#include "platform/win/Singleton.h"
#include "ui/core/ListControl.h"

// One tile of the snapshot page.
struct _stSnapTile {
    _stSnapItem snap{};          // dwID = the row's id; dwImageSize = the length of picture
    std::string picture;
    char szDeviceName[64] = {};  // ANSI; empty when the terminal is not in the controller's list
};

class CSnapInfoMngControl : public ui::ListControl<_stSnapTile, uint32_t>,
                            public IDeviceListFollower,
                            public TSingleton<CSnapInfoMngControl> {
public:
    static constexpr int kTilesPerPage = 24;
    ~CSnapInfoMngControl() override;

    // UI thread, before StartSearch: the time range, the terminal id (condEx.dwDeviceID; 0 any) and
    // the kind (64-66; another kind finds nothing).
    void SetQuery(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind);
    int QueryKind() const;

    device::KnownTerminals& Terminals() { return m_terminals; }
    void LoadDevices() { m_terminals.Load(); }
    int GetDeviceIDAt(int position) const { return m_terminals.IdAt(position); }
    void AddDevice(_stDeviceInfo entry) override { m_terminals.Add(entry); }
    void OnDeviceListChanged(bool) override { m_terminals.Load(); }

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

protected:
    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<_stSnapTile>& rows) override;
    uint32_t KeyOf(const _stSnapTile& tile) const override { return tile.snap.dwID; }

private:
    mutable std::mutex m_queryLock;
    _stSearchCondition m_cond{};
    _stSearchConditionEx m_condEx{};
    int m_nKind = 0;
    device::KnownTerminals m_terminals;
};
