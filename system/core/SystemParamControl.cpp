/*
 * Pulls stored records from chosen terminals into the local store, one run at a time. StartSync
 * claims the run and starts a worker, which searches each terminal, asks for the result page by
 * page and then waits. The pages arrive through OnSearchData on other threads, are parsed and
 * stored, and are counted in the terminal's Pull, the state both sides share under m_pullLock.
 * When every page is in without a failure, the terminal's watermark moves to the end of the
 * queried range. The device list, link and callbacks have their own lock, m_lock.
 */
#include "system/core/SystemParamControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// A type without a page size gives 0, on which PullTerminal gives up before it divides by the
// size.
int PageSize(int type)
{
    switch (type) {
    case 18: return kPageLimitRecords;
    case 19: return kPageLimitRecordsWithPictures;
    case 20: return kPageLimitSnaps;
    default: return 0;
    }
}

}  // namespace

// ---- selection ----------------------------------------------------------------------------------

void CSyncSelection::Choose(const std::vector<int>& ids)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces the former choice as a whole; the set drops ids given twice.
    m_ids = std::set<int>(ids.begin(), ids.end());
}

bool CSyncSelection::Toggle(int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // erase answers how many it removed, so a chosen id leaves the set here and the result false
    // means no longer chosen.
    if (m_ids.erase(id)) return false;
    m_ids.insert(id);
    return true;
}

bool CSyncSelection::IsChosen(int id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ids.count(id) != 0;
}

// ---- controller ---------------------------------------------------------------------------------

CSystemParamControl::CSystemParamControl() = default;

CSystemParamControl::~CSystemParamControl()
{
    StopSync();
    // A run may be sitting out its wait for pages, so the limit is that wait plus five seconds.
    // Detaching comes last, as a run still uses the link.
    WaitIdle(m_nPageWaitMs + 5000);
    Attach(nullptr);
}

void CSystemParamControl::Attach(COrvantisMngPlateformControl* link)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Takes back the registration only if the old link still points here, so another object
    // registered since then stays.
    if (m_link && &m_link->Services().Sync() == this) m_link->Services().SetSync(nullptr);
    m_link = link;
    m_store.reset(link ? new CStoreSyncServices(*link) : nullptr);
    if (link) link->Services().SetSync(this);
}

COrvantisMngPlateformControl* CSystemParamControl::Link() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Without an attached link the program's active one serves.
    return m_link ? m_link : COrvantisMngPlateformControl::Active();
}

void CSystemParamControl::SetDeviceListCallback(SyncDeviceListCallback fn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    pfnDeviceList = std::move(fn);
}

void CSystemParamControl::SetProgressCallback(SyncProgressCallback fn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    pfnProgress = std::move(fn);
}

void CSystemParamControl::SetFinishedCallback(SyncFinishedCallback fn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    pfnFinished = std::move(fn);
}

std::vector<_stDeviceInfo> CSystemParamControl::Devices() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return vecDevices;
}

void CSystemParamControl::Report(int code, int terminalId, int done, int total)
{
    SyncProgressCallback fn;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The callback is copied and called outside the lock, so it may itself call methods that
        // take m_lock.
        fn = pfnProgress;
    }
    if (fn) fn(code, terminalId, done, total);
}

// The caller holds m_lock, and the list callback runs under it too, so that callback must not call
// a method here that locks m_lock. The stored times are filled into the entries before they are
// handed out.
void CSystemParamControl::PublishDevices()
{
    Db()->LoadSynchronousTimes(vecDevices);
    if (pfnDeviceList) pfnDeviceList(vecDevices);
}

namespace {

// A session of a terminal joins the list: in the place of the terminal's entry when it is listed
// (it came online again before its old session ended), else at the end.
void ListOnce(std::vector<_stDeviceInfo>& list, const _stDeviceInfo& entry)
{
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const _stDeviceInfo& d) { return d.dwDeviceID == entry.dwDeviceID; });
    if (it != list.end()) *it = entry;
    else list.push_back(entry);
}

}  // namespace

void CSystemParamControl::OnDeviceStatus(int status, _stDeviceInfo entry)
{
    // Example: terminal 7 is listed with session A and reconnects as B, so B replaces A in its
    // place. When A's end is reported afterwards, the handles differ and the entry stays. Without
    // the handle test the terminal would vanish although it is online.
    std::lock_guard<std::mutex> lock(m_lock);
    if (bRunning) return;  // the list a run walks stays as it is
    if (status == 1) {
        ListOnce(vecDevices, entry);
    } else if (status == 0) {
        // Only the session that ended leaves: a newer session of the terminal stays listed.
        std::erase_if(vecDevices, [&](const _stDeviceInfo& d) {
            return d.dwDeviceID == entry.dwDeviceID && d.hHandle == entry.hHandle;
        });
    }
    PublishDevices();
}

void CSystemParamControl::ReloadOnlineDevices()
{
    // Link takes m_lock itself and the mutex is not recursive, so the online list is fetched
    // before the lock below.
    COrvantisMngPlateformControl* link = Link();
    std::vector<_stDeviceInfo> online, list;
    if (link) link->GetOnlineDeviceList(online);
    for (const _stDeviceInfo& d : online) ListOnce(list, d);  // the newest session of each terminal
    std::lock_guard<std::mutex> lock(m_lock);
    // Tested under the lock: a run that began during the fetch keeps its list, and the fetched one
    // is discarded.
    if (bRunning) return;
    vecDevices = std::move(list);
    PublishDevices();
}

void CSystemParamControl::UpdateSynchronousBeginTime(const _stDateTime& time, int terminalId)
{
    if (!bRunning) Db()->UpdateSynchronousBeginTime(time, terminalId);
}

// Three ways: during a run the events are only flagged and nothing is written; with no attached
// link the base class's handling applies; otherwise the link's store service writes the times.
void CSystemParamControl::UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events)
{
    CStoreSyncServices* store;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        store = m_store.get();
    }
    if (bRunning || !store) {
        // While a run is in progress live events leave the watermarks alone.
        if (bRunning) {
            for (CLiveEvent* e : events) e->bMarked = true;
            return;
        }
        ISyncServices::UpdateSynchronousBeginTimes(events);
        return;
    }
    store->UpdateSynchronousBeginTimes(events);
}

// ---- the run ------------------------------------------------------------------------------------

bool CSystemParamControl::StartSync(const _stSearchAllCond& query, std::shared_ptr<const CSyncSelection> selection)
{
    if (!selection) return false;
    int idle = 0;
    // Only the caller that turns 0 into 1 goes on. The stop flag is cleared after this claim, so a
    // refused start cannot cancel the stop of the run in progress.
    if (!bRunning.compare_exchange_strong(idle, 1)) return false;
    bStop.Clear();
    std::vector<_stDeviceInfo> devices;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The worker walks this copy, so the list itself is not locked during the run.
        devices = vecDevices;
    }
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        std::memset(&stQuery, 0, sizeof stQuery);
        stQuery = query;
        // Pulls are keyed by session handle; leftovers would let a page of an earlier run count
        // for this one.
        m_pulls.clear();
    }
    const bool started = plat::StartWorker("synchronisation", [this, devices = std::move(devices), selection] {
        RunSync(devices, selection);
    });
    if (!started) {
        plat::Log("the synchronisation worker could not be started");
        {
            std::lock_guard<std::mutex> lock(m_pullLock);
            // Written under m_pullLock, which WaitIdle holds while it tests the flag; otherwise
            // the change could fall between its test and its sleep, and the wake-up would be lost.
            bRunning = 0;
        }
        m_idle.notify_all();
        SyncFinishedCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            fn = pfnFinished;
        }
        // The finished callback also comes when the worker could not start, in addition to the
        // result false.
        if (fn) fn();
        return false;
    }
    return true;
}

void CSystemParamControl::RunSync(std::vector<_stDeviceInfo> devices, std::shared_ptr<const CSyncSelection> selection)
{
    // A request under way ends at the stop, whatever its terminal does.
    ORVANTIS_ext_SetStopCheck([](void* self) { return static_cast<CSystemParamControl*>(self)->Stopping() ? 1 : 0; },
                              this);
    // Its destructor closes the run on every way out of RunSync, an exception included. The order
    // counts: pulls are dropped first so late pages find nothing, then the running flag falls,
    // because ReloadOnlineDevices does nothing while it is set, and the finished callback comes
    // last.
    struct End {
        CSystemParamControl* self;
        ~End()
        {
            ORVANTIS_ext_SetStopCheck(nullptr, nullptr);
            {
                std::lock_guard<std::mutex> lock(self->m_pullLock);
                self->m_pulls.clear();  // later pages find no pull and are dropped
            }
            SyncFinishedCallback fn;
            {
                std::lock_guard<std::mutex> lock(self->m_lock);
                fn = self->pfnFinished;
            }
            {
                std::lock_guard<std::mutex> lock(self->m_pullLock);
                self->bRunning = 0;
            }
            // The page's list shows the watermarks the run moved.
            self->ReloadOnlineDevices();
            self->m_idle.notify_all();
            if (fn) fn();
        }
    } end{this};
    for (const _stDeviceInfo& device : devices) {
        // The choice is looked up when the terminal's turn comes, so one unticked during the run
        // is skipped if it has not been reached yet.
        if (!selection->IsChosen(device.dwDeviceID)) continue;
        if (Stopping()) break;
        PullTerminal(device);
    }
    // Asking is done but pages may still be on their way; returning now would drop their pulls.
    WaitForPages();
}

// Either the page's own stop or the program's close ends a run.
bool CSystemParamControl::Stopping() const { return bStop.IsSet() || plat::StopRequested(); }

// Pulls one terminal: a search gives the number of items, then requests go out page by page. The
// data does not come back from these calls but through OnSearchData, so this method only registers
// what to expect and counts what it asked for.
void CSystemParamControl::PullTerminal(const _stDeviceInfo& device)
{
    const int id = device.dwDeviceID;
    _stSearchAllCond query;
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        query = stQuery;
    }
    _stSearchAllResult stResult;
    std::memset(&stResult, 0, sizeof stResult);
    const int r = ORVANTIS_SearchAll(device.hHandle, &query, &stResult);
    if (r != 1 && Stopping()) return;  // the stop ended the search: nothing to tell
    // An empty result settles the range as well, so the watermark moves just as after a full pull.
    if (r == 2 || (r == 1 && stResult.nCount <= 0)) {
        Report(kCodeNoData, id, 0, 0);
        MoveWatermark(id);
        return;
    }
    // Any other answer is passed to the page as its code; the watermark stays.
    if (r != 1) {
        Report(r, id, 0, 0);
        return;
    }
    const int pageSize = PageSize(query.nType);
    if (pageSize == 0) return;
    const int total = stResult.nCount;
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        // Registered before the first request, because a page may arrive on another thread before
        // the request call returns.
        Pull& pull = m_pulls[device.hHandle];
        pull = Pull();
        pull.deviceId = id;
        pull.total = total;
        // Rounds up: with 120 items and a page size of 50, (120 + 49) / 50 gives 3 pages.
        pull.pagesExpected = (total + pageSize - 1) / pageSize;
    }
    _stReadDataItemReq req;
    std::memset(&req, 0, sizeof req);
    req.dwSearchID = stResult.dwSearchID;
    req.dwSearchWord = stResult.dwSearchWord;
    int left = total;
    // With the same 120 items the requests start at 0, 50 and 100 and ask for 50, 50 and 20 items;
    // left then falls to -30 and ends the loop.
    for (int first = 0; left > 0 && !Stopping(); first += pageSize, left -= pageSize) {
        req.dwFirstIndex = uint32_t(first);
        req.dwCount = uint32_t(std::min(pageSize, left));
        {
            std::lock_guard<std::mutex> lock(m_pullLock);
            // Counted before the call, so a page that arrives during it never makes stored exceed
            // asked.
            ++m_pulls[device.hHandle].pagesAsked;
        }
        const int asked = ORVANTIS_ReadDataItem(device.hHandle, &req);
        if (asked != 1 && Stopping()) break;  // the stop ended the request: nothing to tell
        if (asked != 1) {
            // The page will not come: the terminal keeps the rest, and its watermark stays.
            plat::Log("synchronisation: terminal %d did not take the request for items %d to %d (%d)",
                      id, first, first + int(req.dwCount) - 1, asked);
            {
                std::lock_guard<std::mutex> lock(m_pullLock);
                // A broken pull is no longer waited for, and its watermark cannot move.
                m_pulls[device.hHandle].broken = true;
            }
            // The three link failures are reported as they are; any other code appears as a broken
            // link.
            Report(asked == kCodeBreakLink || asked == kCodeRecvDataError || asked == kCodeTimeOut ? asked
                                                                                                 : kCodeBreakLink,
                   id, 0, 0);
            break;
        }
        plat::SleepUnlessStopped(m_nPageDelayMs.load(), [this] { return Stopping(); });  // the loop then ends
    }
    std::lock_guard<std::mutex> lock(m_pullLock);
    Pull& pull = m_pulls[device.hHandle];
    // Set only after the last request, since fast pages may all be stored by now. In that case
    // OnSearchData could not complete the pull, and the call below does it.
    pull.askedAll = !Stopping() && !pull.broken && pull.pagesAsked == pull.pagesExpected;
    CompleteIfDone(pull);
}

void CSystemParamControl::WaitForPages()
{
    // The pages come on the library's threads; the run ends when every pull is complete, on a stop,
    // or when no page has come for a while (a terminal that went away).
    std::unique_lock<std::mutex> lock(m_pullLock);
    // Counts pages asked for but not stored. Example: one pull with 3 asked and 1 stored, next to
    // a broken one with 2 missing, gives 2.
    auto pending = [&] {
        int n = 0;
        for (auto& [handle, pull] : m_pulls)
            n += !pull.complete && !pull.broken ? pull.pagesAsked - pull.pagesStored : 0;
        return n;
    };
    // Each arrival changes the count and starts a fresh waiting period, so the limit applies to
    // the silence between pages and not to the whole run.
    for (int last = pending(); last > 0 && !Stopping(); last = pending()) {
        // The program's stop wakes no one: it is looked at between short waits.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nPageWaitMs.load());
        while (!Stopping() && pending() == last && std::chrono::steady_clock::now() < end)
            m_pullChanged.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                             kStopLook, end - std::chrono::steady_clock::now()));
        // The count did not move for a full period: the run ends without these pages, and their
        // pulls stay incomplete.
        if (pending() == last && !Stopping()) {
            plat::Log("synchronisation: %d page(s) asked for did not arrive", last);
            break;
        }
    }
}

// The caller holds m_pullLock. It is reached from both the asking and the receiving side, and
// whichever comes last completes the pull; the complete flag keeps the watermark from being moved
// twice.
void CSystemParamControl::CompleteIfDone(Pull& pull)
{
    if (pull.complete || !pull.askedAll || pull.pagesStored < pull.pagesExpected) return;
    pull.complete = true;
    // A single item that was not stored keeps the watermark where it was, so the range does not
    // count as fetched.
    if (pull.failed > 0) {
        plat::Log("synchronisation: terminal %d: %d of %d pulled item(s) could not be stored", pull.deviceId,
                  pull.failed, pull.total);
        return;
    }
    if (!pull.broken) MoveWatermark(pull.deviceId);
}

void CSystemParamControl::MoveWatermark(int deviceId)
{
    _stDateTime end;
    {
        // Called with or without m_pullLock; stQuery changes only between runs.
        end = stQuery.stEndTime;
    }
    std::vector<_stDeviceInfo> one(1);
    std::memset(&one[0], 0, sizeof one[0]);
    one[0].dwDeviceID = deviceId;
    // Without the stored time there is nothing to compare with, so the watermark is left alone.
    if (Db()->LoadSynchronousTimes(one) != 1) return;
    const std::string text = store::DateTimeText(end);
    // The texts compare as the times they name; an older range never moves a watermark back.
    if (text <= std::string(one[0].szBeginTime)) return;
    Db()->UpdateSynchronousBeginTime(end, deviceId);
}

// ---- delivered pages ----------------------------------------------------------------------------

bool CSystemParamControl::ParsePage(int type, const char* data, int length, std::vector<PageItem>& items)
{
    if (!data || length <= 0 || (type != 18 && type != 19 && type != 20)) return length == 0;
    const size_t total = size_t(length);
    size_t at = 0;
    while (at < total) {
        PageItem item;
        std::memset(&item.record, 0, sizeof item.record);
        std::memset(&item.snap, 0, sizeof item.snap);
        const size_t left = total - at;
        if (type == 20) {
            if (left < sizeof item.snap) break;
            // Copied out rather than read in place, since pictures of any length leave the next
            // record at an unaligned address.
            std::memcpy(&item.snap, data + at, sizeof item.snap);
            // Compares against the bytes left after the record instead of adding to the position,
            // so a huge size cannot wrap around and pass.
            if (item.snap.dwImageSize > kMaxPicture || left - sizeof item.snap < item.snap.dwImageSize) break;
            item.picture = data + at + sizeof item.snap;
            at += sizeof item.snap + item.snap.dwImageSize;
        } else {
            if (left < sizeof item.record) break;
            std::memcpy(&item.record, data + at, sizeof item.record);
            const uint32_t p1 = item.record.dwImageSize1, p2 = item.record.dwImageSize2;
            if (p1 > kMaxPicture || p2 > kMaxPicture || left - sizeof item.record < size_t(p1) + p2) break;
            item.picture = data + at + sizeof item.record;
            // Example: pictures of 300 and 200 bytes move the position by the record's size plus
            // 500, to the next record.
            at += sizeof item.record + p1 + p2;
        }
        items.push_back(item);
    }
    // A break leaves the position at the damaged item, short of the end; the items before it stay
    // in the list and are still stored.
    if (at == total) return true;
    plat::Log("synchronisation: a page of type %d ends in a damaged item at byte %zu of %zu; the rest was dropped",
              type, at, total);
    return false;
}

// Takes one delivered page: finds its pull by handle, parses and stores the items, then counts
// them. m_pullLock is released while storing, so the pull is looked up again afterwards each time
// it is needed.
void CSystemParamControl::OnSearchData(void* handle, int type, const char* data, int length)
{
    if (type != 18 && type != 19 && type != 20) return;
    int deviceId = 0;
    bool expected = false;
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        auto it = m_pulls.find(handle);
        if (it != m_pulls.end()) {
            expected = !it->second.complete;
            deviceId = it->second.deviceId;
        }
    }
    // A handle without a pull is looked up in the device list only to name the terminal in the
    // log; expected stays false, so the page is dropped either way.
    if (deviceId <= 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(vecDevices.begin(), vecDevices.end(),
                               [&](const _stDeviceInfo& d) { return d.hHandle == handle; });
        if (it != vecDevices.end()) deviceId = it->dwDeviceID;
    }
    if (deviceId <= 0) {
        plat::Log("synchronisation: a page from a terminal that is not listed was dropped");
        Report(kCodeBreakLink, 0, 0, 0);
        return;
    }
    if (!expected || bStop.IsSet() || !bRunning) {
        plat::Log("synchronisation: a page of terminal %d that no run waits for was dropped", deviceId);
        return;
    }
    std::vector<PageItem> items;
    const bool whole = ParsePage(type, data, length, items);
    // Sized once and not grown: group points into this vector, and the events point into items, so
    // neither may reallocate before the storing is done.
    std::vector<CLiveEvent> events(items.size());
    std::vector<CLiveEvent*> group;
    for (size_t i = 0; i < items.size(); ++i) {
        CLiveEvent& e = events[i];
        e.nTerminalId = deviceId;
        e.pPicture = items[i].picture;
        if (type == 20) {
            e.nType = kEventSnap;
            e.pSnap = &items[i].snap;
        } else {
            e.nType = kEventPass;
            e.pRecord = &items[i].record;
            e.bWithPicture = type == 19;  // a type-18 record is stored without its picture
        }
        group.push_back(&e);
    }
    if (bStop.IsSet()) return;
    COrvantisMngPlateformControl* link = Link();
    // The outcome comes back in the events themselves, which the count below reads.
    if (link && !group.empty()) link->StorePulledEvents(group);
    int failed = 0;
    // An item fails when there is no link, when storing it failed, or when its bPunched is not
    // set; each item counts once.
    for (const CLiveEvent& e : events) failed += !link || e.nStored == CLiveEvent::kFailed || !e.bPunched;
    int done = 0, total = 0;
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        auto it = m_pulls.find(handle);
        if (it == m_pulls.end()) return;  // the run ended meanwhile
        Pull& pull = it->second;
        // Failed items count as done too, so the progress can reach the total although the
        // watermark will stay.
        pull.done += int(items.size());
        pull.failed += failed;
        // A damaged page may have lost items, so the pull can no longer move the watermark.
        pull.broken = pull.broken || !whole;
        done = pull.done;
        total = pull.total;
    }
    // Reported before the page counts as stored: the run ends only after its last report.
    Report(kCodeProgress, deviceId, done, total);
    {
        std::lock_guard<std::mutex> lock(m_pullLock);
        auto it = m_pulls.find(handle);
        if (it == m_pulls.end()) return;
        ++it->second.pagesStored;
        CompleteIfDone(it->second);
    }
    // Wakes WaitForPages, which then counts the pending pages again.
    m_pullChanged.notify_all();
}

void CSystemParamControl::StopSync()
{
    {
        // Set under the lock that WaitForPages holds while testing, so the stop cannot fall
        // between its test and its sleep. The call only asks for the stop; WaitIdle waits for the
        // end.
        std::lock_guard<std::mutex> lock(m_pullLock);
        bStop.Set();
    }
    m_pullChanged.notify_all();
}

bool CSystemParamControl::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_pullLock);
    // Answers false when the run is still going at the timeout, and true at once when none is
    // running.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return bRunning == 0; });
}
