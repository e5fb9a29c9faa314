#pragma once
// COrvantisMngPlateformControl: the platform's end of the terminal link. It opens the platform
// databases at start-up, starts the terminal library as the terminals' centre, keeps the online
// and the known terminal lists, hands status reports, pass records, snapshots and reported persons
// to the other subsystems through the services they install (DeviceLinkServices.h), runs the timer
// jobs and rings the alarm.
//
// Threads and locks
// - Init, Close, Restart, StopLink and HandleTimer run on the UI thread; StartSdk on the start-up
//   worker; the three library callbacks on the library's threads (one per terminal connection).
// - m_lock guards both terminal lists. It is never held while another controller or a service is
//   called (they may ask for the lists under their own locks), nor during a library call that can
//   deliver callbacks. Lock order: this controller, then the store, then the blob store.
// - The callbacks never block on sound and never touch widgets: every abnormal temperature posts its
//   own alarm to the alarm worker, which plays them one after another in the order they came; at most
//   kAlarmQueueLimit wait, and an alarm beyond them is dropped and logged. Persons reported by
//   terminals are checked on the callback thread (their pictures taken as her save keeps them,
//   IPersonnelServices::TakeReportedPicture) and saved one after another by the person worker. What
//   waits for it is bounded (kReportedPersonQueueLimit persons, kReportedPersonQueueBytes): a report
//   that finds no room waits on its callback thread, holding nothing but the library's frame, so the
//   library stops reading from its terminal and TCP holds the terminal back; no report is dropped
//   for want of room. Each session has its own thread, so other terminals go on meanwhile. StopLink
//   ends the waits first (what waited is queued past the bound and saved before the databases close).
//   Passes reach the home page through the home-page worker. A pass or snapshot waits on its own
//   callback thread until the group holding it is stored (device/EventGroups.h). m_reportedLock
//   guards the reported ID numbers and the saves on their way; m_shownLock the
//   passes shown and not stored.
//
// Persons terminals report (type-0 search data)
// - One needs an ID number and a department; she is taken once per ID number in a run (the ID
//   numbers are remembered in a bounded set: one forgotten is taken again, and the save passes over
//   a customize id a live person holds).
// - Every customize id from a terminal is taken (1 to 4294967295) and kept from new persons for the
//   run (CDataBaseOperation::KeepCustomizeIDFromNewPersons, while the ids kept are within their
//   bound; ids between them stay free for new persons), whatever becomes of her report. While
//   her save is on its way (queued, or her report held back), her passes are answered "not stored",
//   so that her terminal keeps them and sends them again until she is saved. A report not saved (no
//   department, no ID number, a save the store refused) leaves her passes answered as those of any
//   person the platform does not hold: nothing but the operator, or another report, saves her, and
//   her terminal would otherwise send them for ever.
// - Every pass is shown on the home page, and rings the alarm when abnormal, when it first arrives,
//   whatever becomes of it; one answered "not stored" is remembered (up to kShownUnstored of them),
//   so that its resends are shown and rung no more.
// - Her picture waits only when it is of at most kMaxReportedPicture bytes and taken as her save
//   keeps it (checked whole, converted where a file's would be); she is saved without it otherwise.
// - A report not saved, and a picture refused, get one line each, naming the terminal, under the
//   terminal library's bound of lines about what was refused (ORVANTIS_ext_LogRefused).
// - Link starts, restarts and the stop are serialised by m_linkMutex; once StopLink ran, nothing
//   starts the link again. StopLink returns when the library has delivered its last callback, the
//   alarm is silent, the reported persons are saved and the home page has counted every stored
//   pass, so the databases can close after it.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/BoundedSet.h"
#include "device/DeviceLinkServices.h"
#include "device/EventGroups.h"
#include "device/SerialWorker.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"

class COrvantisMngPlateformControl : public TSingleton<COrvantisMngPlateformControl> {
public:
    // Timer ids of the main window that start jobs.
    enum { TIMER_EXPIRE = 12000, TIMER_RESEND = 12001, TIMER_CLOCKS = 12003, TIMER_PERSON_PULL = 12012 };
    static constexpr int kDefaultPort = 6666;
    static constexpr size_t kMaxOnline = 10;
    // Terminals the known list keeps. A site has a few hundred at most; each costs a stored row and a
    // copy in every list that follows the known one, so a peer that proves the account under ever new
    // terminal ids cannot grow them without end: a new terminal that finds the list full takes the
    // place of the one seen longest ago, unless that one is online or marked as an entrance or exit
    // (device::TerminalGivingWay); its row is deleted, with a line in the log.
    static constexpr size_t kMaxKnown = 1000;
    // The lists that follow the known one keep the terminals that gave way until this many did, and
    // are then read again: a flood of new ids costs the pages one reading per so many.
    static constexpr int kFollowerSlack = 100;
    static constexpr size_t kAlarmQueueLimit = 16;  // alarms waiting behind the one that sounds
    static constexpr size_t kReportedPersonQueueLimit = 256;  // reported persons waiting for their save
    static constexpr size_t kReportedPersonQueueBytes = 16u << 20;  // ... and the bytes they hold at most
    static constexpr size_t kReportedIdNumbers = 65536;             // ID numbers remembered (oldest forgotten)
    static constexpr size_t kShownUnstored = 4096;                  // passes shown and answered "not stored"
    // A reported picture waits for the save only when it is one whole picture of at most this many bytes
    // within the person pictures' limits (platform/cv/PersonPictureLimits.h): those by which the person
    // save takes a picture.
    static constexpr int kMaxReportedPicture = 524287;
    // The system log's type of the row that tells a terminal's link was cut for the pace of a frame
    // (one of the "Other types" group), with the terminal's id and the frame in a few words.
    static constexpr int kLinkCutLogType = 177;

    // Plays a sound file; returns when played or when it cannot be played. stop aborts it.
    using AlarmPlayer = std::function<int(const std::string& path, const std::atomic<bool>* stop)>;

    COrvantisMngPlateformControl();
    virtual ~COrvantisMngPlateformControl();

    // ---- start-up and shutdown -------------------------------------------------------------------
    // Opens the platform databases, chooses the language, loads the known terminals and registers
    // the search-data callback. Returns 1, or 2 when a database could not be opened (logged).
    int Init();
    static unsigned InitSdkThreadProc(void* control);
    // Listens on the stored centre address (default: this host's address, port 6666), once the
    // store has made the indexes a file opened without them lacked (a restart waits the same way).
    void StartSdk();
    // A centre address given at start-up (the program's --centre switch, tests): Init stores it in
    // the centre-link table, and StartSdk listens on it, also when it could not be stored.
    void UseCentreAddress(const _stCenterLink& address);
    // Stops the link (every online terminal reported offline, no callback after it; reports held
    // back for room are taken at once), silences the alarm and saves the queued reported persons.
    // Idempotent. False when it stopped the link and a callback of the library had not returned
    // within the library's bound (a callback may then still come).
    bool StopLink();
    // Stops the link when still running, empties both lists and closes the platform databases.
    void Close();
    // Stores the new listening address and restarts the link on a worker: UnInit, 500 ms, Init (the
    // pause ends at the close; of restarts asked for meanwhile, the last one starts the link).
    void Restart(const _stCenterLink* address);
    void RestartSdk(unsigned restart);
    // A centre address the link cannot listen on (in use by another program, not an address of this
    // computer, ...) gets one line in the log with the system's reason, and the notifier is told the
    // operator's words for it (ANSI, ListenFailureText) on the thread that started the link; the stored
    // address stays, and the platform runs on so that the centre-link page can change it.
    using ListenFailureNotifier = std::function<void(const std::string& text)>;
    void SetListenFailureNotifier(ListenFailureNotifier notifier);
    // The operator's words (ANSI, from the language file) for an address the link could not listen on
    // with the system's error number `error` (ORVANTIS_ext_ListenError).
    static std::string ListenFailureText(const char* ip, int port, int error);

    void SetClosing(bool closing) { closing ? m_bClosing.Set() : m_bClosing.Clear(); }
    bool IsClosing() const { return m_bClosing.IsSet(); }

    // ---- terminal lists ---------------------------------------------------------------------------
    // The terminal library's option "known_addresses=..." with the IPv4 addresses of the known
    // terminals (texts that are not an address left out), given to the library at every start.
    std::string KnownAddressesOption();
    void GetOnlineDeviceList(std::vector<_stDeviceInfo>& out);
    void GetDeviceList(std::vector<_stDeviceInfo>& out);
    void GetDeviceIP(int terminalId, char* out);
    int GetDeviceIdOfHandle(void* handle);
    // Adds an online entry (replacing one of the same handle; an entry of the same terminal under
    // another handle stays until its offline report, and a line names both sessions' addresses). A terminal new to a full known list
    // takes the place of the one seen longest ago that may give way (kMaxKnown). 0, with the words its
    // terminal is told, when the online list is full and the entry would be a new one, or when the
    // known list is full and none of it may give way (one line for each run of such refusals).
    int AddOnlineDevice(_stDeviceInfo entry);
    // Removes the online entry of the handle; its terminal counts as seen now.
    void RemoveOnlineDevice(void* handle);
    void ReloadDevices();
    void OnDeviceAdded(_stDeviceInfo entry);
    void OnDeviceEdited(const _stNetParam* block);

    // ---- library callbacks ------------------------------------------------------------------------
    int OnDeviceStatus(int status, void* handle, const char* description);
    // Answers of OnDeviceEvent, sent back to the terminal as its confirmation.
    enum EventAnswer {
        kAnswerNotOnline = ORV_EVENT_NOT_ONLINE,  // the handle is not an online terminal
        kAnswerStored = ORV_EVENT_STORED,         // all the event asks for is durably stored (or it asks for nothing)
        kAnswerNotStored = ORV_EVENT_NOT_STORED,  // a write failed, or the pass's person is being saved: the
                                                  // terminal keeps the event and sends it again
        kAnswerRefused = ORV_RECV_DATA_ERROR,     // it can never be stored (impossible values): the terminal drops it
    };
    // A pass or snapshot: checked, prepared on this thread, stored in a group with the events
    // arriving meanwhile (device/EventGroups.h), then counted on the home page and the alarm (a pass
    // when it first arrives, stored or not); answered only after everything it asks for is committed.
    // Called by the library, it returns ORV_EVENT_LATER and the answer follows from the event
    // committer (ORVANTIS_ext_ConfirmEvent); called directly, it waits and returns the answer.
    // Other event types ask for nothing.
    int OnDeviceEvent(void* handle, const _stDeviceEvent* event, const char* picture);
    int OnDeviceSearchData(void* handle, int type, const char* data, int length);
    void HandleSearchData(void* handle, int type, const char* data, int length);
    // A customize id whose person a terminal reported and whose save is on its way (queued, or her
    // report waiting for room in the queue).
    bool IsSaveOnItsWay(uint32_t customizeId);
    // Reports waiting for room in the queue of reported persons now (their terminals held back).
    size_t ReportsHeldBack() const { return m_personWorker.RoomWaiters(); }

    // The one way of a pass record, live or synchronised: the record services store it
    // (SavePassRecord: 0 no known person, 1 stored, 2 failed), then the pass-stored hook (the
    // attendance punch) gets that result. True when everything the pass asks for was stored.
    bool StorePassRecord(const _stRecordItem& record, const char* picture, int terminalId, int withPicture);
    // Pulled items (one delivered page of a synchronisation) stored as one group on the calling
    // thread: each checked and prepared, then the records' rows in one transaction and the punches of
    // the known persons' passes in another. Watermarks are left alone. Sets each event's nStored
    // (kFailed also for an item that can never be stored) and bPunched.
    void StorePulledEvents(const std::vector<CLiveEvent*>& events);

    // ---- timer jobs and the alarm -----------------------------------------------------------------
    void HandleTimer(int timerId);
    static unsigned ExpireThreadProc(void* control);
    static unsigned DailyClockThreadProc(void* control);
    static unsigned PersonPullThreadProc(void* control);
    void RetireExpiredPersons();
    void SyncTerminalClocks();
    void PullTerminalPersons();
    // Queues one alarm behind those already waiting (dropped and logged beyond kAlarmQueueLimit);
    // never blocks.
    void RequestAlarm();
    // Plays 10219.wav from the program folder (on the alarm worker).
    void PlayAlarmSound();

    // ---- wiring -----------------------------------------------------------------------------------
    // The controller that runs the link (the one initialised last; the singleton before any Init).
    // The other controllers ask it for the terminal lists.
    static COrvantisMngPlateformControl* Active();
    // The services of the subsystems above: each installs its own part (DeviceLinkServices.h).
    CDeviceLinkServices& Services() { return m_services; }
    void SetAlarmPlayer(AlarmPlayer player);
    void SetRestartDelayMs(int ms) { m_nRestartDelayMs = ms; }
    void SetClockSyncGapMs(int ms) { m_nClockSyncGapMs = ms; }
    // Waits for the alarm, person and home-page workers to finish what they hold (tests, benchmarks).
    bool WaitWorkersIdle(int timeoutMs);
    const _stSysParam& SysParam() const { return m_stSysParam; }
    void SetSysParam(const _stSysParam& param) { m_stSysParam = param; }
    // The settings page saved a new temperature switch: from now on the alarm follows it. Any thread
    // (the link reads the switch on its own threads).
    void SetTemperatureCheck(int on) { std::atomic_ref<int32_t>(m_stSysParam.dwbTEnable).store(on); }
    // Groups of live events stored so far (device/EventGroups.h).
    int EventGroupsStored() const { return m_events.GroupsStored(); }
    // The database open result of Init (1 all open, 2 a table failed).
    int DatabaseOpenResult() const { return m_nOpenResult; }

    // Counters of this run (diagnostics, tests).
    std::atomic<int> m_nLastTimerId{0};
    std::atomic<int> m_nTimerCalls{0};
    std::atomic<int> m_nAlarmRequests{0};
    std::atomic<int> m_nAlarmsQueued{0};
    std::atomic<int> m_nAlarmsPlayed{0};
    std::atomic<int> m_nAlarmsDropped{0};

private:
    struct PendingEvent;
    // What an online report changed in the known list, told once the lock is released.
    struct KnownListChange {
        bool added = false, renamed = false, moved = false, reread = false;
        std::vector<_stDeviceInfo> gaveWay;  // taken out to make room for it
    };
    // Under m_lock: the entry's known entry, made or updated (shared: another session holds its id, and
    // the stored name and address stay that session's); the entry takes its access type. False, with
    // the words its terminal is told, when the list is full and none of it may give way.
    bool TakeIntoKnownList(_stDeviceInfo& entry, bool shared, KnownListChange& change);
    bool MakeRoomInKnownList(const _stDeviceInfo& entry, KnownListChange& change);
    void TellKnownListChange(const _stDeviceInfo& entry, const KnownListChange& change);
    // The terminal a report came from, for its log lines.
    struct ReportOrigin {
        int terminalId = 0;
        std::string address;
    };
    ReportOrigin OriginOf(void* handle);
    void TakeReportedPerson(void* handle, _stPersonItem person, std::string_view picture);
    void SaveReportedPerson(const ReportOrigin& from, const _stPersonItem& person, const _stPersonExtraItem& extra,
                            const std::string& picture);
    // One line about a reported person: "... <what>".
    void LogReport(const ReportOrigin& from, const _stPersonItem& person, const std::string& what);
    void NotSaved(const ReportOrigin& from, const _stPersonItem& person, const std::string& why);
    void ForgetReport(const std::string& idNumber);
    // A save of a reported person with the customize id set on its way (+1) or ended (-1).
    void CountSaveOnItsWay(uint32_t customizeId, int change);
    // Whether the pass is shown now: not a resend of one stored before or shown before. Remembers one
    // answered "not stored" (stored false), forgets it once stored.
    bool FirstArrival(const CLiveEvent& live, bool stored);
    // After the event's group is stored: the home page (which takes the event's picture) and the alarm;
    // the terminal's answer.
    int FinishEvent(PendingEvent& pending);
    // Events of one terminal whose answers wait for their group: at most kMaxLaterAnswers.
    static constexpr int kMaxLaterAnswers = 8;
    bool TakeLaterAnswer(void* handle);
    void ReleaseLaterAnswer(void* handle);
    static int StatusCallback(int status, void* handle, const char* description);
    static int EventCallback(void* handle, const void* event, const char* picture);
    static int SearchCallback(void* handle, int type, const char* data, int length);
    // Starts the library on the address (called with m_linkMutex held).
    void InitLink(const _stCenterLink& link);
    void LoadKnownDevices();
    void NotifyStatus(int status, const _stDeviceInfo& entry);
    // Inside an offline report: when the library cut the terminal's link for the pace of a frame
    // (ORVANTIS_ext_OfflineCause), a row of the system log says so (kLinkCutLogType).
    void LogLinkCut(int deviceId);

    std::vector<_stDeviceInfo> m_vecOnline;   // accepted online reports, in arrival order
    std::map<void*, std::string> m_peers;     // the address each online entry's connection comes from
    std::vector<_stDeviceInfo> m_vecDevices;  // every known terminal
    _stCenterLink m_stCenterLink{};           // set by Restart
    _stCenterLink m_stGivenCentre{};          // set by UseCentreAddress (empty: none given)
    plat::StopFlag m_bClosing;  // set by the close: ends the link's pauses at once
    std::mutex m_reportedLock;
    device::BoundedSet<std::string> m_reportedIDs{kReportedIdNumbers};  // ID numbers taken this run
    std::map<uint32_t, int> m_savesOnTheirWay;  // customize id -> her reports queued or held back
    std::mutex m_shownLock;
    device::BoundedSet<std::string> m_shownUnstored{kShownUnstored};  // passes (PassKey) shown, not stored
    std::atomic<bool> m_bRefusingNewTerminals{false};  // the known list is full (logged once)
    int m_nGaveWay = 0;  // terminals that gave way since the followers last read the list (under m_lock)
    std::recursive_mutex m_lock;
    _stSysParam m_stSysParam{};
    int m_nOpenResult = 0;

    // Held around the library's start and stop, so named: an exit() inside them keeps it, and the
    // close, which needs it to stop the link, ends at once naming it.
    plat::NamedMutex m_linkMutex{"the terminal link's lock"};
    bool m_bLinkStopped = false;
    std::mutex m_notifierLock;
    ListenFailureNotifier m_listenFailure;  // under m_notifierLock
    int m_nRestartDelayMs = 500;
    unsigned m_nRestarts = 0;  // restarts asked for (under m_linkMutex)
    int m_nClockSyncGapMs = 500;  // between two terminals of the midnight clock sync

    CDeviceLinkServices m_services{*this};
    std::mutex m_laterLock;
    std::map<void*, int> m_laterAnswers;  // per terminal handle, under m_laterLock
    CEventGroups m_events{m_services};

    std::mutex m_alarmPlayerLock;
    AlarmPlayer m_alarmPlayer;
    std::atomic<bool> m_bAlarmStop{false};
    std::atomic<int> m_nAlarmsDroppedUnreported{0};  // dropped since the queue was last full
    CSerialWorker m_alarmWorker{"alarm"};
    CSerialWorker m_personWorker{"reported persons"};
    CSerialWorker m_homeWorker{"home page passes"};  // stored passes to the home page, in order
};
