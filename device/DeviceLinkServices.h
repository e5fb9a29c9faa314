#pragma once
// The services through which the terminal link (COrvantisMngPlateformControl) reaches the
// subsystems above it. Each subsystem has its own small interface here and installs its
// implementation from app/ at start-up, before the link starts (app/LinkWiring.cpp), through the
// main controller's Services(); nothing here names a class of those subsystems. Until a subsystem
// installs its part (and in headless programs and tests) a default keeps what arrives: records,
// snapshots, watermarks and reported persons go to the store (StoreLinkServices.h), the rest is a
// no-op.
//
//   seam                 installed by                                         default
//   IHomePageServices    records: CFirstPageInfoControl                        CHomePageCounts
//   IRecordServices      records: CRecordInfoMngControl, CSnapInfoMngControl   CStoreRecordServices
//   ILiveVideoServices   records: CVideoRealTimeMngControl                     no-op
//   IPlaybackServices    records: CVideoPlayBackMngControl                     no-op
//   ISyncServices        system: CSystemParamControl                           CStoreSyncServices
//   IPersonnelServices   personnel: CGroupInfoMngControl, the person save      CStorePersonnelServices
//   IPassStoredHook      attendance: the punch (attendance/db/AttPassPunch.h)  nothing punched
//   IDeviceListFollower  any number: the record, visitor-record, snapshot and log controllers, the
//                        entrance and exit controller                          none
//
// Threads. Status reports (every OnDeviceStatus) arrive on the terminal library's threads. A live
// pass or snapshot is prepared (PrepareEvent) on its terminal's event thread, one per terminal
// connection, so two terminals' events run at once; its group's pictures are synced by the main
// controller's event syncer (SyncEvents) and its rows stored by the event committer (CommitEvents),
// with the pass-stored hook's and the watermarks' shares on two helper threads meanwhile
// (device/EventGroups.h); a stored pass reaches the home page
// (OnPassRecord) on the main controller's home-page worker, one after another. Pulled pages
// (OnSearchData, and the record calls it makes) and GetGroupList arrive on the library's search-data
// thread; SaveReportedPerson on the main controller's person worker, one at a time; AddDevice,
// OnDeviceListChanged and ReloadOnlineDevices on the thread that changed the lists (a library
// thread for a terminal that came online, the UI thread for an edit made on a page). None is called while the main controller holds its lock, so an implementation may ask it for its
// terminal lists under its own lock. None may touch widgets: pages get copies through
// plat::RunOnUi / plat::PostMsg. Installed objects are not owned and must outlive the link
// (COrvantisMngPlateformControl::StopLink); installing nullptr puts the default back.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "store/DataBaseOperation.h"

// One live pass record or snapshot on its way to the stores (COrvantisMngPlateformControl::OnDeviceEvent).
// The link fills what the terminal sent; the services fill in what became of it. Events that arrive
// together (several terminals at once) are stored as one group: PrepareEvent runs for each event
// alone; then, once for the whole group, the record services' SyncEvents and CommitEvents, the
// pass-stored hook's OnPassesStored and the synchronisation's UpdateSynchronousBeginTimes, each
// writing its share of every event in one transaction of its own database, the three at the same
// time. An event is
// confirmed to its terminal only when all three have committed its share; a failed share answers
// "not stored", the terminal keeps the event and sends it again, and a resend recognised as stored
// writes only what is missing. The link owns the structure until the event is answered.
struct CLiveEvent {
    enum Stored { kPending = -1, kNothing = 0, kStored = 1, kFailed = 2, kStoredBefore = 3 };
    int nType = kEventPass;                  // kEventPass or kEventSnap
    const _stRecordItem* pRecord = nullptr;  // a pass (texts ANSI)
    const _stSnapItem* pSnap = nullptr;      // a snapshot
    const char* pPicture = nullptr;          // the picture that came with it (dwImageSize1 / dwImageSize bytes)
    bool bWithPicture = true;                // a pass stored with its picture (live ones always)
    int nTerminalId = 0;
    // PrepareEvent: whether the pass is a live person's (it is then stored and punched), the
    // picture's blob reference once appended, and nStored: kPending (CommitEvents stores it),
    // kNothing (a pass of no known person) or kFailed.
    bool bKnownPerson = false;
    char szPicRef[32] = {};
    store::EventKey stKey;                   // what the store recognises its resends by (store/EventKey.h)
    bool bPictureSynced = false;             // the picture behind szPicRef is on the disk already
    // CommitEvents: kStored, kFailed, or kStoredBefore (the same event was stored before: a resend).
    int nStored = kPending;
    // The pass-stored hook's and the watermark's shares: true once written (or when there is none).
    bool bPunched = false;
    bool bMarked = false;
    // The row the pass-stored hook inserted for it in this group (0: none, e.g. it was there already),
    // taken back when the record then fails to be stored (IPassStoredHook::OnPassesNotStored).
    int64_t nPunchRow = 0;
};

// Home page: the terminals online and every live pass (statistics and latest-pass panels).
class IHomePageServices {
public:
    virtual ~IHomePageServices() = default;
    // 1 online, 0 offline; other statuses change nothing.
    virtual void OnDeviceStatus(int status, _stDeviceInfo entry) = 0;
    // Every live pass record (texts ANSI), known person or not; picture: the bytes after the record.
    virtual void OnPassRecord(const _stRecordItem* record, void* handle, const char* picture) = 0;
    // An online terminal was edited: the home page copies the online list again.
    virtual void ReloadOnlineDevices() = 0;
};

// Pass records (live and synchronised) and snapshots.
class IRecordServices {
public:
    virtual ~IRecordServices() = default;
    // Stores the record only when a live person has its customize id: 1 stored, 2 failed, 0 no known
    // person, 3 stored before (nothing written). withPicture 1: the first picture (dwImageSize1 bytes)
    // is stored with it.
    virtual int SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId, int withPicture) = 0;
    // 1 stored (or stored before), 2 failed.
    virtual int SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId) = 0;
    // Live events in groups (CLiveEvent). The defaults store each event on its own through the two
    // calls above.
    virtual void PrepareEvent(CLiveEvent& event);
    // Makes the pictures of prepared events durable ahead of their commit (bPictureSynced), so that
    // one group's pictures go to the disk while the group before it commits. CommitEvents syncs
    // whatever is not synced yet. The default has nothing to sync.
    virtual void SyncEvents(const std::vector<CLiveEvent*>& events) {}
    virtual void CommitEvents(const std::vector<CLiveEvent*>& events);
};

// Live video: its terminal list follows the status reports.
class ILiveVideoServices {
public:
    virtual ~ILiveVideoServices() = default;
    virtual void OnDeviceStatus(int status, _stDeviceInfo entry) = 0;
};

// Playback: its terminal list follows the status reports.
class IPlaybackServices {
public:
    virtual ~IPlaybackServices() = default;
    virtual void OnDeviceStatus(int status, _stDeviceInfo entry) = 0;
};

// Record synchronisation: its terminal list, the terminals' watermarks and the pulled pages.
class ISyncServices {
public:
    virtual ~ISyncServices() = default;
    virtual void OnDeviceStatus(int status, _stDeviceInfo entry) = 0;
    virtual void ReloadOnlineDevices() = 0;
    // True while a synchronisation runs: live events then leave the watermarks alone.
    virtual bool IsRunning() = 0;
    // Moves the terminal's synchronisation watermark (its begin time) to a live event's time.
    virtual void UpdateSynchronousBeginTime(const _stDateTime& time, int terminalId) = 0;
    // The same for a group of live events, in event order; sets each event's bMarked. The default
    // moves them one by one (unless IsRunning) and cannot tell a failure.
    virtual void UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events);
    // One pulled page of type 18 (records), 19 (records with pictures) or 20 (snapshots). Records
    // go the one way of a pass record, COrvantisMngPlateformControl::StorePassRecord.
    virtual void OnSearchData(void* handle, int type, const char* data, int length) = 0;
};

// Personnel: the departments, and the save of a person that a terminal reported (platform only,
// no terminal written, no result shown).
class IPersonnelServices {
public:
    virtual ~IPersonnelServices() = default;
    // Appends every department (texts ANSI), in list order.
    virtual void GetGroupList(std::vector<_stGroupItem>& groups) = 0;
    // The picture of a person a terminal reported, as her save keeps it: null with `kept` filled when it
    // is taken, else why not (nothing logged). The link's callback threads ask it before she waits for
    // her save, so that nothing it refuses waits.
    virtual const char* TakeReportedPicture(const std::string& bytes, std::string& kept) = 0;
    // picture: what TakeReportedPicture kept, or empty when it came with none or was refused (she is
    // saved without one). 2 when she was not saved.
    virtual int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                   const std::string& picture) = 0;
};

// What follows a pass record once SavePassRecord has run (live and synchronised alike): the
// attendance punch. saveResult is SavePassRecord's (0 no known person, 1 stored, 2 failed), the one
// place the platform decides whether the pass was a known person's. Returns true when the hook's
// share of the event is stored (or there is none), false when it failed.
class IPassStoredHook {
public:
    virtual ~IPassStoredHook() = default;
    virtual bool OnPassStored(const _stRecordItem& record, int terminalId, int saveResult) = 0;
    // The shares of a group of live events (CLiveEvent), written while their records are committed:
    // every pass of a known person (bKnownPerson); sets bPunched of those, and nPunchRow of those it
    // inserted. The default calls OnPassStored for each of them with saveResult 1.
    virtual void OnPassesStored(const std::vector<CLiveEvent*>& events);
    // Takes back the rows OnPassesStored inserted (nPunchRow) for passes whose record then failed to
    // be stored, so that no punch stays without its record; their terminals send them again. The
    // default has nothing to take back.
    virtual void OnPassesNotStored(const std::vector<CLiveEvent*>& events) {}
};

// A controller that keeps its own copy of the known terminals (for a terminal filter or a list).
class IDeviceListFollower {
public:
    virtual ~IDeviceListFollower() = default;
    // A terminal became known for the first time.
    virtual void AddDevice(_stDeviceInfo entry) = 0;
    // A known terminal changed its name (namesChanged) or only its address; also after a page
    // changed a stored terminal.
    virtual void OnDeviceListChanged(bool namesChanged) = 0;
};

class CHomePageCounts;
class CStoreRecordServices;
class CStoreSyncServices;
class CStorePersonnelServices;
class COrvantisMngPlateformControl;

// The installed services of one main controller, with their defaults. Setters and getters may be
// called from any thread; a getter returns what is installed at that moment.
class CDeviceLinkServices {
public:
    explicit CDeviceLinkServices(COrvantisMngPlateformControl& control);
    ~CDeviceLinkServices();
    CDeviceLinkServices(const CDeviceLinkServices&) = delete;
    CDeviceLinkServices& operator=(const CDeviceLinkServices&) = delete;

    void SetHomePage(IHomePageServices* services);
    void SetRecords(IRecordServices* services);
    void SetLiveVideo(ILiveVideoServices* services);
    void SetPlayback(IPlaybackServices* services);
    void SetSync(ISyncServices* services);
    void SetPersonnel(IPersonnelServices* services);
    void SetPassStored(IPassStoredHook* hook);
    // Followers are told in the order they were added; adding one twice has no effect.
    void AddDeviceListFollower(IDeviceListFollower* follower);
    void RemoveDeviceListFollower(IDeviceListFollower* follower);

    IHomePageServices& HomePage() const { return *m_home.load(); }
    IRecordServices& Records() const { return *m_records.load(); }
    ILiveVideoServices& LiveVideo() const { return *m_liveVideo.load(); }
    IPlaybackServices& Playback() const { return *m_playback.load(); }
    ISyncServices& Sync() const { return *m_sync.load(); }
    IPersonnelServices& Personnel() const { return *m_personnel.load(); }
    IPassStoredHook& PassStored() const { return *m_passStored.load(); }
    std::vector<IDeviceListFollower*> DeviceListFollowers() const;

private:
    struct Defaults;
    std::unique_ptr<Defaults> m_defaults;
    std::atomic<IHomePageServices*> m_home;
    std::atomic<IRecordServices*> m_records;
    std::atomic<ILiveVideoServices*> m_liveVideo;
    std::atomic<IPlaybackServices*> m_playback;
    std::atomic<ISyncServices*> m_sync;
    std::atomic<IPersonnelServices*> m_personnel;
    std::atomic<IPassStoredHook*> m_passStored;
    mutable std::mutex m_followersLock;
    std::vector<IDeviceListFollower*> m_followers;
};
