/*
 * Stores terminal snapshots and serves the tile pages that show them. For storing, PrepareSnapshot
 * looks for an earlier copy and appends the picture, and CommitSnapshots looks again and inserts
 * the row; SaveSnapshot takes a single snapshot through both steps. For the list, SetQuery leaves
 * a search under m_queryLock, and Count and Page copy it before they ask the table. The two halves
 * share no member data, so storing does not wait for a search.
 */
#include "records/core/SnapInfoMngControl.h"

#include <algorithm>
#include <climits>

#include "platform/text/Text.h"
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
    // A resend counts as success, since its row is already in the table; any other outcome, a
    // failure in either step included, becomes 2.
    return stored == CLiveEvent::kStored || stored == CLiveEvent::kStoredBefore ? 1 : 2;
}

void CSnapInfoMngControl::PrepareSnapshot(CLiveEvent& event)
{
    const _stSnapItem& snap = *event.pSnap;
    store::QuietFailures quiet;  // failures are reported once per cause (records::Checked)
    // Set first, so that each early return below leaves the event failed unless it says otherwise.
    event.nStored = CLiveEvent::kFailed;
    event.bPictureSynced = false;
    bool stored = false;
    // A header that announces picture bytes must come with them; one with dwImageSize 0 goes on
    // without a picture.
    if (snap.dwImageSize > 0 && !event.pPicture) return;
    // Made once, here, off the store's lock: the commit finds a resend by it again.
    event.stKey = store::SnapKey(snap, event.pPicture, event.nTerminalId);
    if (!records::Checked(Db()->FindSnapItem(snap, event.pPicture, event.nTerminalId, stored, &event.stKey),
                          CDataBaseOperation::TB_SNAPITEM, store::RefusedEvents::Snapshots))
        return;
    // Checked before the picture is appended, so a resend does not put a second copy into the blob
    // files.
    if (stored) {
        event.nStored = CLiveEvent::kStoredBefore;
        return;
    }
    if (snap.dwImageSize > 0 &&
        !records::AppendPicture(event.pPicture, snap.dwImageSize, blob::kSnapPicture, event.szPicRef))
        return;
    event.nStored = CLiveEvent::kPending;
}

void CSnapInfoMngControl::CommitSnapshots(const std::vector<CLiveEvent*>& snaps)
{
    records::CommitGroup(CDataBaseOperation::TB_SNAPITEM, blob::kSnapPicture, snaps, [](const CLiveEvent& e) {
        bool stored = false;
        // Looked up again because two threads can prepare the same snapshot before either row
        // exists: both are then pending, and the second to commit ends here with 3. A failed
        // lookup gives 2 rather than risk a duplicate row.
        if (Db()->FindSnapItem(*e.pSnap, e.pPicture, e.nTerminalId, stored, &e.stKey) != 1) return 2;
        if (stored) return 3;
        return Db()->InsertSnapItem(*e.pSnap, e.nTerminalId, e.szPicRef, &e.stKey);
    });
}

CSnapInfoMngControl::~CSnapInfoMngControl()
{
    // Workers still running would use m_cond, m_terminals and this class's Count and Page, so they
    // must end before the members go.
    WaitIdle();
}

void CSnapInfoMngControl::SetQuery(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind)
{
    std::lock_guard lock(m_queryLock);
    // The three values change under one lock, so a reader cannot pair a new kind with old
    // conditions. The kind is not checked here.
    m_cond = cond;
    m_condEx = condEx;
    m_nKind = kind;
}

int CSnapInfoMngControl::QueryKind() const
{
    std::lock_guard lock(m_queryLock);
    return m_nKind;
}

void CSnapInfoMngControl::RefreshPageTiles()
{
    ++m_nRefreshCalls;
    RefreshPageRows();
}

int CSnapInfoMngControl::Count(int& total)
{
    CRedundance::WriteSystemLog(LANG_KEY("Capture record search", "SYSTEM LOG"), LOG_CAPTURE_SEARCH, 0, 0);
    // Held only for the copies: SetQuery on the UI thread does not have to wait for the table
    // query below.
    std::unique_lock lock(m_queryLock);
    const _stSearchCondition cond = m_cond;
    const _stSearchConditionEx condEx = m_condEx;
    const int kind = m_nKind;
    lock.unlock();
    _stPageInfo page{};
    const int rc = Db()->QuerySnapItemCount(cond, kind, condEx, page);
    // dwFirstRow carries the total back; the cap keeps a count above 2,147,483,647 from turning
    // negative.
    total = static_cast<int>(std::min<uint32_t>(page.dwFirstRow, INT32_MAX));
    return rc;
}

int CSnapInfoMngControl::Page(int first, int perPage, std::vector<_stSnapTile>& rows)
{
    std::unique_lock lock(m_queryLock);
    const _stSearchCondition cond = m_cond;
    const _stSearchConditionEx condEx = m_condEx;
    const int kind = m_nKind;
    lock.unlock();
    struct Found {
        _stSnapItem snap;
        std::string picRef;
        int deviceId;
    };
    std::vector<Found> found;
    const _stPageInfo page{0, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(perPage)};
    const int rc = Db()->QuerySnapItems(cond, kind, condEx, page,
                                        [&](unsigned slot, const _stSnapItem& snap, const char* picRef, int deviceId) {
                                            // Slots count from 0, so a page of 24 keeps 0 to 23
                                            // and ignores anything beyond.
                                            if (static_cast<int>(slot) < perPage)
                                                found.push_back({snap, picRef ? picRef : "", deviceId});
                                        });
    if (rc != 1) return rc;
    // Outside the store's lock: one picture file read a tile.
    for (const Found& f : found) {
        _stSnapTile& tile = rows.emplace_back();
        tile.snap = f.snap;
        tile.picture = CRedundance::ReadPicture(f.picRef.c_str(), blob::kSnapPicture);
        // Replaces the size stored in the row by the length read, so a tile without a picture says
        // 0.
        tile.snap.dwImageSize = static_cast<uint32_t>(tile.picture.size());
        CopyToField(tile.szDeviceName, sizeof tile.szDeviceName, m_terminals.NameOf(f.deviceId));
    }
    return 1;
}
