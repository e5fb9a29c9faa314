#pragma once
// CSystemParamControl: record synchronisation. It keeps its own copy of the online terminals for the
// synchronisation page, and one run at a time pulls the stored pass records or snapshots of a day
// range from the chosen terminals: a stored-data search on each (ORVANTIS_SearchAll), its items asked
// for page by page (ORVANTIS_ReadDataItem), and every delivered page parsed, checked and stored as one
// group through the terminal link (records, pictures and attendance punches; an item stored before is
// skipped). It is the terminal link's synchronisation service (ISyncServices).
//
// The list holds each terminal (terminal id) once: a terminal that comes online again replaces its
// entry with the new session, and the offline report of a session that ended removes only that
// session's entry.
//
// Pulls. Each terminal searched in a run has a pull of its own, keyed by its connection handle: its
// terminal id, its item count, the pages asked for and stored, and the items done and failed.
// Progress is reported by terminal id, never by a position in a list. A terminal's watermark (the
// "Last update time" of its SynchronousTable row) moves to the end of the range only when the search
// found nothing, or when every page asked for has arrived and every item was stored; it never moves
// backwards, and a stop leaves it alone.
//
// Threads and locks
// - StartSync, StopSync, ReloadOnlineDevices and the callback setters run on the UI thread; the run on
//   its worker; OnDeviceStatus and OnSearchData on the terminal library's threads.
// - m_lock guards the terminal list and the callbacks; it is held while the list is reloaded and the
//   device-list callback runs (lock order: this controller, then the page's list). m_pullLock guards
//   the pulls; no lock is held while a page is stored or a callback reports progress.
// - The callbacks only hand copies to the page (plat::RunOnUi); none waits for the UI thread.
// - bRunning is 1 from StartSync until the run's worker has ended, finished callback included; a
//   second StartSync is refused meanwhile. Pages that arrive after a stop, or after their run ended,
//   are dropped. The program's stop (plat::RequestStop, at its close) ends a run as StopSync does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "platform/win/Workers.h"

class COrvantisMngPlateformControl;
class CStoreSyncServices;

// The terminals (by terminal id) chosen on the synchronisation page. Shared by the page (which
// changes it) and a run (which reads it when it reaches a terminal); any thread. A terminal keeps
// its choice while it is away from the list.
class CSyncSelection {
public:
    // Exactly these terminals chosen.
    void Choose(const std::vector<int>& ids);
    bool Toggle(int id);  // the new state
    bool IsChosen(int id) const;

private:
    mutable std::mutex m_lock;
    std::set<int> m_ids;
};

class CSystemParamControl : public ISyncServices, public TSingleton<CSystemParamControl> {
public:
    // Progress codes (the page's texts): an item count, nothing found, link broken, bad data, time-out.
    enum { kCodeProgress = 1, kCodeNoData = 2, kCodeBreakLink = 84, kCodeRecvDataError = 85, kCodeTimeOut = 500 };
    static constexpr uint32_t kMaxPicture = 524287;  // the longest picture an item may carry

    using SyncDeviceListCallback = std::function<void(const std::vector<_stDeviceInfo>& devices)>;
    // Progress of the terminal with the terminal id.
    using SyncProgressCallback = std::function<void(int code, int terminalId, int done, int total)>;
    using SyncFinishedCallback = std::function<void()>;

    CSystemParamControl();
    ~CSystemParamControl() override;

    // The terminal link the runs go through and whose synchronisation service this becomes (the
    // active main controller when none is attached). nullptr detaches.
    void Attach(COrvantisMngPlateformControl* link);

    void SetDeviceListCallback(SyncDeviceListCallback fn);
    void SetProgressCallback(SyncProgressCallback fn);
    void SetFinishedCallback(SyncFinishedCallback fn);

    // Starts a run over the terminal list with a copy of the query; the selection is read as the run
    // reaches each terminal. False (nothing started) while a run is in progress.
    bool StartSync(const _stSearchAllCond& query, std::shared_ptr<const CSyncSelection> selection);
    // No further page requests or searches; pages that arrive later are dropped. Returns at once.
    void StopSync();
    // Waits until no run is in progress; true when idle.
    bool WaitIdle(int timeoutMs);
    // Pause after each page request (50 ms), and how long the end of a run waits for pages asked for
    // when none arrives (tests and benchmarks shorten them).
    void SetPageDelayMs(int ms) { m_nPageDelayMs = ms; }
    void SetPageWaitMs(int ms) { m_nPageWaitMs = ms; }
    // The terminal list as the page shows it.
    std::vector<_stDeviceInfo> Devices() const;

    // ---- ISyncServices ---------------------------------------------------------------------------
    void OnDeviceStatus(int status, _stDeviceInfo entry) override;
    void ReloadOnlineDevices() override;
    bool IsRunning() override { return bRunning.load(); }
    void UpdateSynchronousBeginTime(const _stDateTime& time, int terminalId) override;
    void UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events) override;
    void OnSearchData(void* handle, int type, const char* data, int length) override;

    // The items of one page (type 18/19: records with their pictures, 20: snapshots), each checked
    // against the bytes left (and picture lengths against kMaxPicture) before it is read. Stops at
    // the first item that does not fit and returns false then (the items before it are kept).
    struct PageItem {
        _stRecordItem record;
        _stSnapItem snap;
        const char* picture = nullptr;
    };
    static bool ParsePage(int type, const char* data, int length, std::vector<PageItem>& items);

    std::atomic<int> bRunning{0};
    plat::StopFlag bStop;  // the run's Stop: ends its pause between two pages at once

private:
    struct Pull {
        int deviceId = 0;
        int total = 0;
        int pagesExpected = 0;
        int pagesAsked = 0;
        int pagesStored = 0;
        int done = 0;
        int failed = 0;
        bool askedAll = false;  // the worker asked for every page
        bool broken = false;    // a request failed or a page was damaged: the watermark stays
        bool complete = false;
    };
    // StopSync, or the program's stop (its close): the run asks for nothing more and ends.
    bool Stopping() const;
    static constexpr std::chrono::milliseconds kStopLook{100};  // how often a wait for pages looks at it
    void RunSync(std::vector<_stDeviceInfo> devices, std::shared_ptr<const CSyncSelection> selection);
    void PullTerminal(const _stDeviceInfo& device);
    void WaitForPages();
    // Ends the pull once everything asked for is stored; called with m_pullLock held.
    void CompleteIfDone(Pull& pull);
    void MoveWatermark(int deviceId);
    void Report(int code, int terminalId, int done, int total);
    void PublishDevices();  // m_lock held
    COrvantisMngPlateformControl* Link() const;

    mutable std::mutex m_lock;
    std::vector<_stDeviceInfo> vecDevices;
    SyncDeviceListCallback pfnDeviceList;
    SyncProgressCallback pfnProgress;
    SyncFinishedCallback pfnFinished;
    COrvantisMngPlateformControl* m_link = nullptr;
    std::unique_ptr<CStoreSyncServices> m_store;

    _stSearchAllCond stQuery{};
    std::mutex m_pullLock;
    std::condition_variable m_pullChanged;
    std::map<void*, Pull> m_pulls;
    std::condition_variable m_idle;
    std::atomic<int> m_nPageDelayMs{50};
    std::atomic<int> m_nPageWaitMs{15000};
};
