// The defaults of the terminal link's services and the set that holds what is installed.
#include "device/StoreLinkServices.h"

#include <algorithm>
#include <cstring>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/cv/PersonPictureLimits.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"
#include "store/WriteFailures.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

class CNoLiveVideo : public ILiveVideoServices {
public:
    void OnDeviceStatus(int, _stDeviceInfo) override {}
};

class CNoPlayback : public IPlaybackServices {
public:
    void OnDeviceStatus(int, _stDeviceInfo) override {}
};

class CNoPassStoredHook : public IPassStoredHook {
public:
    bool OnPassStored(const _stRecordItem&, int, int) override { return true; }
};

}  // namespace

// ---- defaults -----------------------------------------------------------------------------------

void CHomePageCounts::OnDeviceStatus(int status, _stDeviceInfo entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (status == 1) {
        m_online.push_back(entry.hHandle);
    } else if (status == 0) {
        // Removes one entry per report; a handle that is not listed changes nothing, nor does a
        // status other than 0 and 1.
        auto it = std::find(m_online.begin(), m_online.end(), entry.hHandle);
        if (it != m_online.end()) m_online.erase(it);
    }
}

void CHomePageCounts::OnPassRecord(const _stRecordItem*, void*, const char*)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_passes;
}

int CHomePageCounts::PassCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_passes;
}

int CHomePageCounts::OnlineCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_online.size());
}

// Returns 0 when there is nothing to store: no record, or IsCustomizeIDExist did not answer 1 for
// its person. CommitEvents turns that into kNothing. A picture that cannot be stored is only
// logged, and the record is still inserted.
int CStoreRecordServices::SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId,
                                         int withPicture)
{
    if (!record || Db()->IsCustomizeIDExist(record->stPersonItem.dwCustomizeID) != 1) return 0;
    char picRef[blob::kRefSize] = {};
    const int size = int(record->dwImageSize1);
    if (withPicture && picture && size > 0 &&
        CRedundance::AppendPicture(picture, picRef, blob::kRecordPicture, size) != 1)
        plat::Log("a pass record's picture (%d bytes) could not be stored", size);
    // The terminal's texts go to the store whole (a field converted in place would be cut).
    // Its key names its picture only when the picture is stored.
    const store::EventKey key = store::PassKey(*record, picRef[0] ? picture : nullptr, terminalId);
    return Db()->InsertTerminalRecord(picRef, "", *record, terminalId, withPicture, &key);
}

int CStoreRecordServices::SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId)
{
    if (!header) return 2;
    char picRef[blob::kRefSize] = {};
    const int size = int(header->dwImageSize);
    if (picture && size > 0 && CRedundance::AppendPicture(picture, picRef, blob::kSnapPicture, size) != 1)
        plat::Log("a snapshot picture (%d bytes) could not be stored", size);
    // The key is made when no picture was announced or when it was stored. With dwImageSize 5000
    // and no picture stored, picRef is empty and the row goes in with an empty key.
    const store::EventKey key = size == 0 || picRef[0] ? store::SnapKey(*header, picture, terminalId) : store::EventKey{};
    if (Db()->InsertSnapItem(*header, terminalId, picRef, &key) == 1) return 1;
    plat::Log("a snapshot of terminal %d was not stored", terminalId);
    return 2;
}

void CStoreSyncServices::UpdateSynchronousBeginTime(const _stDateTime& time, int terminalId)
{
    Db()->UpdateSynchronousBeginTime(time, terminalId);
}

void CStoreSyncServices::UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events)
{
    // While a synchronisation runs, the stored time is left alone and the events still count as
    // marked. IsRunning is false in this class, so this serves classes derived from it.
    if (IsRunning()) {
        for (CLiveEvent* e : events) e->bMarked = true;
        return;
    }
    std::vector<CDataBaseOperation::GroupStep> steps;
    // One step for each event, in the same order, because results[i] is read back for events[i]
    // below.
    for (CLiveEvent* e : events) {
        const _stDateTime& time = e->nType == kEventPass ? e->pRecord->stCreateTime : e->pSnap->stCreateTime;
        // The reference outlives this turn of the loop, as it names the field inside the event's
        // own record or snapshot; that must live until RunGrouped returns.
        steps.push_back([&time, e] { return Db()->UpdateSynchronousBeginTime(time, e->nTerminalId); });
    }
    std::vector<int> results;
    std::string error;
    Db()->RunGrouped(CDataBaseOperation::TB_SYNCHRONOUS, steps, results, error);
    bool failed = false;
    for (size_t i = 0; i < events.size(); ++i) {
        // Only a result of 1 marks the event: results 1, 0, 1 mark the first and third, and the
        // single 0 makes the group report a failure.
        events[i]->bMarked = results[i] == 1;
        failed = failed || results[i] != 1;
    }
    const char* file = CDataBaseOperation::FileName(CDataBaseOperation::TB_SYNCHRONOUS);
    const bool passes = std::any_of(events.begin(), events.end(), [](const CLiveEvent* e) { return e->nType == kEventPass; });
    const bool snapshots = std::any_of(events.begin(), events.end(), [](const CLiveEvent* e) { return e->nType != kEventPass; });
    if (failed)
        store::ReportWriteFailure(file, error,
                                  passes && snapshots ? store::RefusedEvents::Both
                                  : passes            ? store::RefusedEvents::Passes
                                                      : store::RefusedEvents::Snapshots);
    else
        store::ReportWriteSuccess(file);
}

void CStoreSyncServices::OnSearchData(void* handle, int type, const char* data, int length)
{
    const int terminalId = m_control.GetDeviceIdOfHandle(handle);
    if (terminalId == 0) return;
    IRecordServices& records = m_control.Services().Records();
    SplitSearchData(
        type, data, length,
        [&](const _stRecordItem& record, const char* pictures) {
            // Only type 19 hands on the bytes behind the record; type 18 is stored without a
            // picture. The pointer leads into data and is good only as long as data is.
            m_control.StorePassRecord(record, type == 19 ? pictures : nullptr, terminalId, type == 19 ? 1 : 0);
        },
        [&](const _stSnapItem& snap, const char* picture) { records.SaveSnapshot(&snap, picture, terminalId); });
}

void CStorePersonnelServices::GetGroupList(std::vector<_stGroupItem>& groups)
{
    // Read into a separate list first, so a failed query leaves groups untouched; on success the
    // converted rows are added behind those already there.
    std::vector<_stGroupItem> rows;
    if (Db()->QueryGroupItems(rows) != 1) return;
    for (_stGroupItem& g : rows) CRedundance::TextFromUTF8(g.szGroupInfo);
    groups.insert(groups.end(), rows.begin(), rows.end());
}

// Null means the picture was taken; otherwise the text says why not, and kept is left as it was.
// The texts are literals, so the caller may hold on to the pointer.
const char* CStorePersonnelServices::TakeReportedPicture(const std::string& bytes, std::string& kept)
{
    plat::imaging::PictureInfo info;
    switch (plat::imaging::Check(bytes, plat::imaging::PersonPictureLimits(), info)) {
    case plat::imaging::CheckResult::Whole: kept = bytes; return nullptr;
    case plat::imaging::CheckResult::TooLarge: return "it asks for more pixels or memory than a face picture may";
    case plat::imaging::CheckResult::Unavailable: return "pictures cannot be read here";
    default: return "it is not one whole picture";
    }
}

int CStorePersonnelServices::SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                                const std::string& picture)
{
    // Copies, because PersonToUTF8 converts in place and the caller's items are const.
    _stPersonItem p = person;
    _stPersonExtraItem e = extra;
    char picRef[blob::kRefSize] = {};
    if (!picture.empty() &&
        CRedundance::AppendPicture(picture.data(), picRef, blob::kPersonPicture, int(picture.size())) != 1)
        plat::Log("the photo of a person reported by a terminal could not be stored");
    CRedundance::PersonToUTF8(p, e);
    const int rc = Db()->InsertPersonItem(picRef, "", p, e);
    if (rc != 1) plat::Log("a person reported by a terminal (customize id %u) was not stored", person.dwCustomizeID);
    return rc;
}

// Walks the page item by item: a fixed header, then as many picture bytes as it announces. Say a
// header took 100 bytes and the page 350: a first item with a 50-byte picture moves at to 150; a
// second announcing 120 finds only 100 left, so the walk ends, 150 is returned and 200 bytes are
// dropped. Null data, a length of 0 or less or another type gives 0 without a callback.
size_t SplitSearchData(int type, const char* data, int length,
                       const std::function<void(const _stRecordItem&, const char* pictures)>& onRecord,
                       const std::function<void(const _stSnapItem&, const char* picture)>& onSnap)
{
    if (!data || length <= 0 || (type != 18 && type != 19 && type != 20)) return 0;
    const size_t total = size_t(length);
    size_t at = 0;
    while (at < total) {
        if (type == 20) {
            _stSnapItem snap;
            if (total - at < sizeof snap) break;
            // Copied out because an item may start at any byte, where reading it through a cast
            // pointer could be misaligned.
            std::memcpy(&snap, data + at, sizeof snap);
            // The sizes are subtracted from what is left instead of added to at, so a huge
            // announced size cannot wrap past the test.
            if (total - at - sizeof snap < snap.dwImageSize) break;
            onSnap(snap, data + at + sizeof snap);
            at += sizeof snap + snap.dwImageSize;
        } else {
            _stRecordItem record;
            if (total - at < sizeof record) break;
            std::memcpy(&record, data + at, sizeof record);
            // Widened before adding: in 32 bits, 0xFFFFFFFF and 2 would add up to 1 and pass the
            // test below; a 64-bit size_t holds the true sum.
            const size_t pictures = size_t(record.dwImageSize1) + size_t(record.dwImageSize2);
            if (total - at - sizeof record < pictures) break;
            onRecord(record, data + at + sizeof record);
            at += sizeof record + pictures;
        }
    }
    if (at != total) plat::Log("search data of type %d: %zu damaged bytes at the end were dropped", type, total - at);
    return at;
}

// ---- the group calls of the seams, by default one event at a time ----------------------------------

void IRecordServices::PrepareEvent(CLiveEvent& event)
{
    // Must run before CommitEvents, which stores only events still pending. A snapshot stays
    // pending; a pass does so only if its person is found live, and a failed lookup makes it
    // kFailed.
    event.nStored = CLiveEvent::kPending;
    if (event.nType != kEventPass) return;
    bool live = false;
    if (Db()->FindLivePerson(event.pRecord->stPersonItem.dwCustomizeID, live) != 1) {
        event.nStored = CLiveEvent::kFailed;
        return;
    }
    event.bKnownPerson = live;
    if (!live) event.nStored = CLiveEvent::kNothing;
}

void IRecordServices::CommitEvents(const std::vector<CLiveEvent*>& events)
{
    for (CLiveEvent* e : events) {
        if (e->nStored != CLiveEvent::kPending) continue;
        if (e->nType == kEventPass) {
            const int r = SavePassRecord(e->pRecord, e->pPicture, e->nTerminalId, e->bWithPicture ? 1 : 0);
            // Results other than 0 go into nStored as they are, so an override of SavePassRecord
            // must return CLiveEvent's values.
            e->nStored = r == 0 ? CLiveEvent::kNothing : r;
        } else {
            e->nStored = SaveSnapshot(e->pSnap, e->pPicture, e->nTerminalId) == 1 ? CLiveEvent::kStored
                                                                                 : CLiveEvent::kFailed;
        }
    }
}

// nStored is not looked at, so the caller must pass only events that were stored. For snapshots
// and unknown persons bPunched is left as it was.
void IPassStoredHook::OnPassesStored(const std::vector<CLiveEvent*>& events)
{
    for (CLiveEvent* e : events)
        if (e->nType == kEventPass && e->bKnownPerson) e->bPunched = OnPassStored(*e->pRecord, e->nTerminalId, 1);
}

void ISyncServices::UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events)
{
    // Asked once, so the whole group is treated alike. Every event ends up marked, since
    // UpdateSynchronousBeginTime returns no result to judge by.
    const bool running = IsRunning();
    for (CLiveEvent* e : events) {
        if (!running)
            UpdateSynchronousBeginTime(e->nType == kEventPass ? e->pRecord->stCreateTime : e->pSnap->stCreateTime,
                                       e->nTerminalId);
        e->bMarked = true;
    }
}

// ---- the installed set --------------------------------------------------------------------------

struct CDeviceLinkServices::Defaults {
    explicit Defaults(COrvantisMngPlateformControl& control) : sync(control) {}
    CHomePageCounts home;
    CStoreRecordServices records;
    CNoLiveVideo liveVideo;
    CNoPlayback playback;
    CStoreSyncServices sync;
    CStorePersonnelServices personnel;
    CNoPassStoredHook passStored;
};

// m_defaults has to be declared before the pointers in the class: members are initialised in
// declaration order, and each pointer is taken from it.
CDeviceLinkServices::CDeviceLinkServices(COrvantisMngPlateformControl& control)
    : m_defaults(std::make_unique<Defaults>(control)),
      m_home(&m_defaults->home),
      m_records(&m_defaults->records),
      m_liveVideo(&m_defaults->liveVideo),
      m_playback(&m_defaults->playback),
      m_sync(&m_defaults->sync),
      m_personnel(&m_defaults->personnel),
      m_passStored(&m_defaults->passStored)
{
}

// Defined here, where Defaults is a complete type, as unique_ptr needs to delete it.
CDeviceLinkServices::~CDeviceLinkServices() = default;

// Null puts the default back, here and in the setters below, so the pointers are never null. The
// set does not own what is installed: that must stay alive until it is replaced.
void CDeviceLinkServices::SetHomePage(IHomePageServices* s) { m_home = s ? s : &m_defaults->home; }
void CDeviceLinkServices::SetRecords(IRecordServices* s) { m_records = s ? s : &m_defaults->records; }
void CDeviceLinkServices::SetLiveVideo(ILiveVideoServices* s) { m_liveVideo = s ? s : &m_defaults->liveVideo; }
void CDeviceLinkServices::SetPlayback(IPlaybackServices* s) { m_playback = s ? s : &m_defaults->playback; }
void CDeviceLinkServices::SetSync(ISyncServices* s) { m_sync = s ? s : &m_defaults->sync; }
void CDeviceLinkServices::SetPersonnel(IPersonnelServices* s) { m_personnel = s ? s : &m_defaults->personnel; }
void CDeviceLinkServices::SetPassStored(IPassStoredHook* h) { m_passStored = h ? h : &m_defaults->passStored; }

void CDeviceLinkServices::AddDeviceListFollower(IDeviceListFollower* follower)
{
    if (!follower) return;
    std::lock_guard<std::mutex> lock(m_followersLock);
    if (std::find(m_followers.begin(), m_followers.end(), follower) == m_followers.end())
        m_followers.push_back(follower);
}

void CDeviceLinkServices::RemoveDeviceListFollower(IDeviceListFollower* follower)
{
    std::lock_guard<std::mutex> lock(m_followersLock);
    std::erase(m_followers, follower);
}

// Returns a copy, so the caller can go through the followers without m_followersLock and they may
// add or remove themselves meanwhile; one removed after the copy is still in it.
std::vector<IDeviceListFollower*> CDeviceLinkServices::DeviceListFollowers() const
{
    std::lock_guard<std::mutex> lock(m_followersLock);
    return m_followers;
}
