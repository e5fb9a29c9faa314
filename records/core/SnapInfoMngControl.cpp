#include "records/core/SnapInfoMngControl.h"

#include "records/core/EventStorage.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

}  // namespace

int CSnapInfoMngControl::SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId)
{
    if (!header) return 2;
    CLiveEvent snap;
    snap.nType = kEventSnap;
    snap.pSnap = header;
    snap.pPicture = picture;
    snap.nTerminalId = terminalId;
    const int stored = records::StoreAlone(snap, [this](CLiveEvent& e) { PrepareSnapshot(e); },
                                           [this](const std::vector<CLiveEvent*>& g) { CommitSnapshots(g); });
    return stored == CLiveEvent::kStored || stored == CLiveEvent::kStoredBefore ? 1 : 2;
}

void CSnapInfoMngControl::PrepareSnapshot(CLiveEvent& event)
{
    const _stSnapItem& snap = *event.pSnap;
    store::QuietFailures quiet;  // failures are reported once per cause (records::Checked)
    event.nStored = CLiveEvent::kFailed;
    bool stored = false;
    if (!records::Checked(Db()->FindSnapItem(snap, event.nTerminalId, stored), CDataBaseOperation::TB_SNAPITEM))
        return;
    if (stored) {
        event.nStored = CLiveEvent::kStoredBefore;
        return;
    }
    if (snap.dwImageSize > 0 &&
        (!event.pPicture || !records::AppendPicture(event.pPicture, snap.dwImageSize, blob::kSnapPicture, event.szPicRef)))
        return;
    event.nStored = CLiveEvent::kPending;
}

void CSnapInfoMngControl::CommitSnapshots(const std::vector<CLiveEvent*>& snaps)
{
    records::CommitGroup(CDataBaseOperation::TB_SNAPITEM, blob::kSnapPicture, snaps, [](const CLiveEvent& e) {
        bool stored = false;
        if (Db()->FindSnapItem(*e.pSnap, e.nTerminalId, stored) != 1) return 2;
        if (stored) return 3;
        return Db()->InsertSnapItem(*e.pSnap, e.nTerminalId, e.szPicRef);
    });
}

void CSnapInfoMngControl::RefreshPageTiles() { ++m_nRefreshCalls; }
