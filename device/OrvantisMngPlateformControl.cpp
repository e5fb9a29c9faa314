#include "device/OrvantisMngPlateformControl.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "device/DeviceCenterLinkControl.h"
#include "device/Guarded.h"
#include "device/KnownTerminals.h"
#include "device/LocalAddress.h"
#include "platform/audio/AlsaPlayer.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/FileProblem.h"
#include "store/Redundance.h"

namespace {

// The controller the library's callbacks reach (the one that started the link).
std::atomic<COrvantisMngPlateformControl*> g_linked{nullptr};

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

bool SameText(const char* a, const char* b, size_t bound) { return strncmp(a, b, bound) == 0; }

// An ANSI text into a field, cut at a character boundary; `from` is read within fromBound bytes.
template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t fromBound = N)
{
    CopyToField(to, N, FieldText(from, fromBound));
}

// What can never be stored, whatever is tried (a date that does not exist, a similarity that is
// not a number).
bool IsValidEvent(const CLiveEvent& e, std::string& why)
{
    return e.pRecord ? CDataBaseOperation::IsStorableRecord(*e.pRecord, why)
                     : CDataBaseOperation::IsStorableSnap(*e.pSnap, why);
}

// One line for a platform database that is not whole: the file that failed and why, and the files after
// it, which the open did not try (the platform runs without them too).
void LogOpenFailure()
{
    const CDataBaseOperation::OpenFailure failure = Db()->LastOpenFailure();
    std::string untried;
    int count = 0;
    bool readable = false;  // the file that failed serves reads
    for (int t = 0; t < CDataBaseOperation::TB_COUNT; ++t) {
        const auto table = static_cast<CDataBaseOperation::Table>(t);
        const char* file = CDataBaseOperation::FileName(table);
        if (failure.path == CDataBaseOperation::DataFolder() + "/" + file)
            readable = Db()->IsOpen(table);
        else if (!Db()->IsOpen(table))
            untried += (count++ ? ", " : "") + std::string(file);
    }
    const std::string why = store::FileProblemText(failure.problem, failure.detail);
    // A damaged file, or something else in its place: what the operator goes without, and what to do.
    std::string advice;
    if (store::TakesRestoring(failure.problem) && !readable) {
        for (const LangKey held : Db()->Unavailable()) advice += (advice.empty() ? "; unavailable: " : ", ") + std::string(held);
        advice += "; " + store::DamagedAdvice(store::Database::Platform);
    }
    if (store::WantsRoom(failure.problem))
        advice += "; " + store::RoomAdvice(failure.problem, CDataBaseOperation::DataFolder());
    if (readable)
        plat::Log("the platform database %s: %s; its data is shown, but nothing can be stored in it", failure.path.c_str(),
                  why.c_str());
    else
        plat::Log("the platform database %s could not be opened: %s%s%s", failure.path.c_str(), why.c_str(),
                  count ? ("; the platform runs without it and without the " + std::to_string(count) +
                           " files after it, which were not tried: " + untried)
                              .c_str()
                        : "",
                  advice.c_str());
}

}  // namespace

COrvantisMngPlateformControl::COrvantisMngPlateformControl()
    : m_alarmPlayer([](const std::string& path, const std::atomic<bool>* stop) {
          return audio::PlayWaveFile(path, stop);
      })
{
    // A thread of the link that calls exit() (in a callback or not) stays there: StopLink's wait for
    // the library's threads passes over it.
    static const bool leftOut = [] {
        plat::OnParkedByExit([] { ORVANTIS_ext_ThreadNeverReturns(); });
        return true;
    }();
    (void)leftOut;
}

COrvantisMngPlateformControl::~COrvantisMngPlateformControl()
{
    StopLink();
    COrvantisMngPlateformControl* self = this;
    g_linked.compare_exchange_strong(self, nullptr);
}

// ---- start-up and shutdown ----------------------------------------------------------------------

int COrvantisMngPlateformControl::Init()
{
    Guarded("main controller initialisation", [this] {
        m_nOpenResult = Db()->OpenDataBase();
        if (m_nOpenResult != 1) LogOpenFailure();
        if (m_stGivenCentre.szIPAddr[0] != '\0' && Db()->SaveCenterLink(m_stGivenCentre) != 1)
            plat::Log("the centre address %s:%d could not be stored; it is used for this run only",
                      m_stGivenCentre.szIPAddr, m_stGivenCentre.dwPort);
        Db()->ChooseStoredLanguage(m_stSysParam);
        LoadKnownDevices();
        g_linked = this;
        ORVANTIS_SetSearchCallbak(&COrvantisMngPlateformControl::SearchCallback);
    });
    return m_nOpenResult == 1 ? 1 : 2;
}

void COrvantisMngPlateformControl::LoadKnownDevices()
{
    std::vector<_stDeviceInfo> devices;
    Db()->QueryDeviceInfos(devices);
    for (_stDeviceInfo& d : devices) CRedundance::DeviceFromUTF8(d);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_vecDevices = std::move(devices);
}

unsigned COrvantisMngPlateformControl::InitSdkThreadProc(void* control)
{
    if (control) static_cast<COrvantisMngPlateformControl*>(control)->StartSdk();
    return 0;
}

void COrvantisMngPlateformControl::StartSdk()
{
    // No terminal's pass may wait behind the indexes a file opened without them is given.
    Db()->WaitForListIndexes([this] { return m_bClosing.IsSet(); });
    std::lock_guard<plat::NamedMutex> link(m_linkMutex);
    if (m_bLinkStopped) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Guarded("terminal link start", [this] {
        _stCenterLink address = m_stGivenCentre;
        if (address.szIPAddr[0] == '\0') Db()->QueryCenterLink(address);
        if (address.szIPAddr[0] == '\0' || address.dwPort <= 0 || address.dwPort > 65535) {
            CopyText(address.szIPAddr, DefaultCentreAddress().c_str());
            address.dwPort = kDefaultPort;
        }
        InitLink(address);
    });
}

void COrvantisMngPlateformControl::UseCentreAddress(const _stCenterLink& address)
{
    std::lock_guard<plat::NamedMutex> link(m_linkMutex);
    m_stGivenCentre = _stCenterLink{};
    CopyText(m_stGivenCentre.szIPAddr, address.szIPAddr, sizeof address.szIPAddr);
    m_stGivenCentre.dwPort = address.dwPort;
}

std::string COrvantisMngPlateformControl::KnownAddressesOption()
{
    std::string option = "known_addresses=";
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const _stDeviceInfo& d : m_vecDevices) {
        const std::string ip(d.szIPAddr, strnlen(d.szIPAddr, sizeof d.szIPAddr));
        in_addr parsed{};
        if (::inet_pton(AF_INET, ip.c_str(), &parsed) != 1) continue;  // only an address goes into the option text
        if (option.back() != '=') option += ',';
        option += ip;
    }
    return option;
}

void COrvantisMngPlateformControl::InitLink(const _stCenterLink& link)
{
    g_linked = this;
    // The terminals the platform knows get in while guesses from many addresses hold new ones back.
    ORVANTIS_ext_SetOptions(KnownAddressesOption().c_str());
    // Terminals are taken only when they prove the platform's terminal account.
    const TerminalAccount account = PlatformTerminalAccount();
    ORVANTIS_ext_SetCentreAccount(account.user.c_str(), account.password.c_str());
    const int rc = ORVANTIS_Init(link.dwPort, &COrvantisMngPlateformControl::StatusCallback,
                                 &COrvantisMngPlateformControl::EventCallback, link.szIPAddr);
    if (rc == 1) return;
    const int error = ORVANTIS_ext_ListenError();
    const char* plain = error == EADDRINUSE      ? " (another program holds this port)"
                        : error == EADDRNOTAVAIL ? " (not an address of this computer)"
                                                 : "";
    plat::Log("the terminal link cannot listen on %s:%d: %s%s; no terminal can reach the platform until Devices, "
              "Centre link gives it an address it can listen on",
              link.szIPAddr, link.dwPort, error ? std::strerror(error) : "the terminal library runs already", plain);
    ListenFailureNotifier notify;
    {
        std::lock_guard<std::mutex> lock(m_notifierLock);
        notify = m_listenFailure;
    }
    if (notify) notify(ListenFailureText(link.szIPAddr, link.dwPort, error));
}

void COrvantisMngPlateformControl::SetListenFailureNotifier(ListenFailureNotifier notifier)
{
    std::lock_guard<std::mutex> lock(m_notifierLock);
    m_listenFailure = std::move(notifier);
}

std::string COrvantisMngPlateformControl::ListenFailureText(const char* ip, int port, int error)
{
    const LangKey why = error == EADDRINUSE      ? LANG_KEY("The port is used by another program", "Main Interface")
                        : error == EADDRNOTAVAIL ? LANG_KEY("The address is not one of this computer", "Main Interface")
                        : error == EACCES        ? LANG_KEY("The port may not be used by this program", "Main Interface")
                                                 : LANG_KEY("The address cannot be used", "Main Interface");
    const std::string address = FieldText(ip, sizeof _stCenterLink::szIPAddr) + ":" + std::to_string(port);
    return GetLangText(LANG_KEY("Terminals cannot connect to the centre", "Main Interface"), {address, GetLangText(why)});
}

void COrvantisMngPlateformControl::Restart(const _stCenterLink* address)
{
    if (!address) return;
    unsigned restart = 0;
    {
        std::lock_guard<plat::NamedMutex> link(m_linkMutex);
        m_stCenterLink = _stCenterLink{};
        CopyText(m_stCenterLink.szIPAddr, address->szIPAddr, sizeof address->szIPAddr);
        m_stCenterLink.dwPort = address->dwPort;
        restart = ++m_nRestarts;
    }
    if (!plat::StartWorker("terminal link restart", [this, restart] { RestartSdk(restart); }))
        plat::Log("the terminal link restart could not be started");
}

void COrvantisMngPlateformControl::RestartSdk(unsigned restart)
{
    Db()->WaitForListIndexes([this] { return m_bClosing.IsSet(); });
    // Of restarts asked for one after another, the last one listens (on the last address); each
    // takes the link's lock only to stop or start the library.
    const auto superseded = [this, restart] { return m_bLinkStopped || m_bClosing.IsSet() || restart != m_nRestarts; };
    {
        std::lock_guard<plat::NamedMutex> link(m_linkMutex);
        if (superseded()) return;
        // Every online terminal is reported offline before UnInit returns.
        ORVANTIS_UnInit();
    }
    // The terminals see the link go before it comes back. Not under the link's lock, which the close
    // takes to stop the link: the pause ends at the close and at the program's stop.
    if (!plat::SleepUnlessStopped(m_nRestartDelayMs, [this] { return m_bClosing.IsSet(); })) return;
    std::lock_guard<plat::NamedMutex> link(m_linkMutex);
    if (superseded()) return;
    InitLink(m_stCenterLink);
}

bool COrvantisMngPlateformControl::StopLink()
{
    // A report waiting for room is taken now: UnInit waits for its callback.
    m_personWorker.StopHoldingBack();
    bool ended = true;
    {
        std::lock_guard<plat::NamedMutex> link(m_linkMutex);
        if (!m_bLinkStopped) {
            m_bLinkStopped = true;
            if (g_linked.load() == this) ended = ORVANTIS_UnInit() != ORV_TIMEOUT;
        }
    }
    m_events.Stop();
    m_homeWorker.Stop(true);
    m_bAlarmStop = true;
    m_alarmWorker.Stop(false);
    m_personWorker.Stop(true);
    return ended;
}

void COrvantisMngPlateformControl::Close()
{
    StopLink();
    Guarded("main controller close", [this] {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_vecOnline.clear();
            m_vecDevices.clear();
            m_peers.clear();
        }
        Db()->CloseDataBase();
    });
}

// ---- terminal lists -----------------------------------------------------------------------------

void COrvantisMngPlateformControl::GetOnlineDeviceList(std::vector<_stDeviceInfo>& out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    out.insert(out.end(), m_vecOnline.begin(), m_vecOnline.end());
}

void COrvantisMngPlateformControl::GetDeviceList(std::vector<_stDeviceInfo>& out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    out.insert(out.end(), m_vecDevices.begin(), m_vecDevices.end());
}

void COrvantisMngPlateformControl::GetDeviceIP(int terminalId, char* out)
{
    if (!out) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const _stDeviceInfo& d : m_vecDevices) {
        if (d.dwDeviceID == terminalId) {
            std::memcpy(out, d.szIPAddr, sizeof d.szIPAddr);
            out[sizeof d.szIPAddr - 1] = '\0';
            return;
        }
    }
}

int COrvantisMngPlateformControl::GetDeviceIdOfHandle(void* handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const _stDeviceInfo& d : m_vecOnline)
        if (d.hHandle == handle) return d.dwDeviceID;
    return 0;
}

namespace {

// What the terminal says of its address, for a session whose connection's address is not known.
std::string SaidAddress(const _stDeviceInfo& entry)
{
    return FieldText(entry.szIPAddr, sizeof entry.szIPAddr) + " (as the terminal says)";
}

// The address the session's connection comes from, as the library knows it; while it does not (a
// session it no longer holds), what the terminal says of itself.
std::string PeerOf(void* handle, const _stDeviceInfo& entry)
{
    char address[64] = {};
    if (ORVANTIS_ext_PeerAddress(handle, address, sizeof address) == ORV_OK && address[0] != '\0') return address;
    return SaidAddress(entry);
}

}  // namespace

int COrvantisMngPlateformControl::AddOnlineDevice(_stDeviceInfo entry)
{
    // Asked before the lock: the library's own lock is never taken under ours.
    const std::string peer = PeerOf(entry.hHandle, entry);
    KnownListChange change;
    std::string earlierPeer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // One entry per session: a report for a listed handle replaces its entry. The library keeps
        // one session per terminal id and reports the older offline before the newer online; should
        // two entries with one id still meet here, both are served under it.
        auto sameHandle = m_vecOnline.end();
        bool shared = false;
        for (auto it = m_vecOnline.begin(); it != m_vecOnline.end(); ++it) {
            if (it->hHandle == entry.hHandle) sameHandle = it;
            else if (it->dwDeviceID == entry.dwDeviceID && !shared) {
                shared = true;
                const auto known = m_peers.find(it->hHandle);
                // Never the library's own call here: its lock is not taken under ours.
                earlierPeer = known != m_peers.end() ? known->second : SaidAddress(*it);
            }
        }
        if (sameHandle == m_vecOnline.end() && m_vecOnline.size() >= kMaxOnline) {
            const std::string words = "the platform serves " + std::to_string(kMaxOnline) +
                                      " terminals online at once, and has as many";
            ORVANTIS_ext_RefusalWords(words.c_str());
            return 0;
        }
        if (!TakeIntoKnownList(entry, shared, change)) return 0;
        if (sameHandle != m_vecOnline.end()) {
            *sameHandle = entry;
        } else {
            m_vecOnline.push_back(entry);
        }
        m_peers[entry.hHandle] = peer;
    }
    if (!earlierPeer.empty()) {
        // The library has ended the earlier session (it came back, or its link ended) and holds the
        // new one only; the earlier entry leaves the list with its offline report. A terminal that
        // logs on again and again may repeat it at will: bounded per terminal.
        const std::string line = "terminal " + std::to_string(entry.dwDeviceID) + " came online again from " + peer +
                                 " while its session from " + earlierPeer +
                                 " was still listed: the link replaced that session with the new one";
        ORVANTIS_ext_LogTerminal(entry.dwDeviceID, "two connections", line.c_str());
    }
    TellKnownListChange(entry, change);
    return 1;
}

bool COrvantisMngPlateformControl::TakeIntoKnownList(_stDeviceInfo& entry, bool shared, KnownListChange& change)
{
    auto known = m_vecDevices.begin();
    while (known != m_vecDevices.end() && known->dwDeviceID != entry.dwDeviceID) ++known;
    if (known == m_vecDevices.end() && m_vecDevices.size() >= kMaxKnown) {
        if (!MakeRoomInKnownList(entry, change)) return false;
        known = m_vecDevices.end();
    }
    if (known == m_vecDevices.end()) {
        m_vecDevices.push_back(entry);
        change.added = true;
        return true;
    }
    // While another session holds the id, the stored name and address stay that session's.
    if (!shared) {
        if (!SameText(known->szDeviceName, entry.szDeviceName, sizeof entry.szDeviceName)) {
            std::memcpy(known->szDeviceName, entry.szDeviceName, sizeof entry.szDeviceName);
            change.renamed = true;
        }
        if (!SameText(known->szIPAddr, entry.szIPAddr, sizeof entry.szIPAddr)) {
            std::memcpy(known->szIPAddr, entry.szIPAddr, sizeof entry.szIPAddr);
            change.moved = true;
        }
        known->hHandle = entry.hHandle;
    }
    entry.nAccessType = known->nAccessType;
    return true;
}

bool COrvantisMngPlateformControl::MakeRoomInKnownList(const _stDeviceInfo& entry, KnownListChange& change)
{
    // A full list: the terminals seen longest ago make room (device::TerminalGivingWay).
    std::vector<int> seen;
    Db()->QueryDeviceIdsBySeen(seen);
    std::vector<_stDeviceInfo> gaveWay;
    while (m_vecDevices.size() >= kMaxKnown) {
        const int at = device::TerminalGivingWay(m_vecDevices, m_vecOnline, seen);
        if (at < 0) break;
        gaveWay.push_back(m_vecDevices[size_t(at)]);
        m_vecDevices.erase(m_vecDevices.begin() + at);
    }
    if (m_vecDevices.size() >= kMaxKnown) {
        // Nothing of it is kept; its terminal is told why.
        const std::string words = "the platform's terminal list is full: it keeps " + std::to_string(kMaxKnown) +
                                  " terminals, each online now or marked as an entrance or exit";
        ORVANTIS_ext_RefusalWords(words.c_str());
        if (!m_bRefusingNewTerminals.exchange(true))
            plat::Log("terminal %d (at %s) was refused: %s; further new ones are refused without a line, "
                      "the known ones still come online",
                      entry.dwDeviceID, FieldText(entry.szIPAddr, sizeof entry.szIPAddr).c_str(), words.c_str());
        return false;
    }
    for (const _stDeviceInfo& d : gaveWay) Db()->DeleteDeviceInfo(d.dwDeviceID);
    m_nGaveWay += int(gaveWay.size());
    change.reread = m_nGaveWay >= kFollowerSlack;
    if (change.reread) m_nGaveWay = 0;
    change.gaveWay = std::move(gaveWay);
    return true;
}

void COrvantisMngPlateformControl::TellKnownListChange(const _stDeviceInfo& entry, const KnownListChange& change)
{
    if (change.added) m_bRefusingNewTerminals = false;
    for (const _stDeviceInfo& d : change.gaveWay) {
        const std::string line = "terminal " + std::to_string(d.dwDeviceID) + " (at " +
                                 FieldText(d.szIPAddr, sizeof d.szIPAddr) +
                                 "), seen longest ago, gave way to terminal " + std::to_string(entry.dwDeviceID) +
                                 " in the platform's list of " + std::to_string(kMaxKnown) + " terminals";
        ORVANTIS_ext_LogRefused(FieldText(entry.szIPAddr, sizeof entry.szIPAddr).c_str(), line.c_str());
    }
    // Told after the lock is released: they copy the lists under their own locks.
    if (change.added) OnDeviceAdded(entry);
    if (change.renamed || change.moved || change.reread) {
        for (IDeviceListFollower* f : m_services.DeviceListFollowers())
            Guarded("terminal list change", [&] { f->OnDeviceListChanged(change.renamed); });
    }
}

void COrvantisMngPlateformControl::RemoveOnlineDevice(void* handle)
{
    int deviceId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (auto it = m_vecOnline.begin(); it != m_vecOnline.end(); ++it) {
            if (it->hHandle == handle) {
                deviceId = it->dwDeviceID;
                m_vecOnline.erase(it);
                break;
            }
        }
        m_peers.erase(handle);
    }
    // Seen until now: the terminal list keeps it before those seen earlier.
    if (deviceId != 0) Db()->MarkDeviceSeen(deviceId);
}

void COrvantisMngPlateformControl::ReloadDevices()
{
    Guarded("terminal list reload", [this] {
        std::vector<_stDeviceInfo> devices;
        Db()->QueryDeviceInfos(devices);
        for (_stDeviceInfo& d : devices) CRedundance::DeviceFromUTF8(d);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_vecDevices = std::move(devices);
        for (_stDeviceInfo& online : m_vecOnline) {
            for (_stDeviceInfo& known : m_vecDevices) {
                if (known.dwDeviceID != online.dwDeviceID) continue;
                known.hHandle = online.hHandle;
                online.nAccessType = known.nAccessType;
                break;
            }
        }
    });
}

void COrvantisMngPlateformControl::OnDeviceAdded(_stDeviceInfo entry)
{
    for (IDeviceListFollower* f : m_services.DeviceListFollowers())
        Guarded("terminal added", [&] { f->AddDevice(entry); });
}

void COrvantisMngPlateformControl::OnDeviceEdited(const _stNetParam* block)
{
    if (!block) return;
    Guarded("terminal edit", [&] {
        // The first entry of the list with the block's terminal id takes its name and address; a copy.
        auto rename = [&](std::vector<_stDeviceInfo>& list, _stDeviceInfo& out) {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            for (_stDeviceInfo& d : list) {
                if (d.dwDeviceID != block->dwDeviceID) continue;
                CopyText(d.szDeviceName, block->szDeviceName, sizeof block->szDeviceName);
                CopyText(d.szIPAddr, block->szIPAddr, sizeof block->szIPAddr);
                out = d;
                return true;
            }
            return false;
        };
        _stDeviceInfo entry{};
        if (rename(m_vecDevices, entry)) {
            CRedundance::DeviceToUTF8(entry);
            Db()->SaveDeviceInfo(entry);
            for (IDeviceListFollower* f : m_services.DeviceListFollowers()) f->OnDeviceListChanged(true);
        }
        if (rename(m_vecOnline, entry)) {
            m_services.HomePage().ReloadOnlineDevices();
            CDeviceCenterLinkControl::GetInstance()->ReloadDevices();
            m_services.Sync().ReloadOnlineDevices();
        }
    });
}

// ---- library callbacks --------------------------------------------------------------------------

int COrvantisMngPlateformControl::StatusCallback(int status, void* handle, const char* description)
{
    COrvantisMngPlateformControl* c = g_linked.load();
    return c ? c->OnDeviceStatus(status, handle, description) : -1;
}

int COrvantisMngPlateformControl::EventCallback(void* handle, const void* event, const char* picture)
{
    COrvantisMngPlateformControl* c = g_linked.load();
    return c ? c->OnDeviceEvent(handle, static_cast<const _stDeviceEvent*>(event), picture) : 0;
}

int COrvantisMngPlateformControl::SearchCallback(void* handle, int type, const char* data, int length)
{
    COrvantisMngPlateformControl* c = g_linked.load();
    return c ? c->OnDeviceSearchData(handle, type, data, length) : 0;
}

int COrvantisMngPlateformControl::OnDeviceStatus(int status, void* handle, const char* description)
{
    if (m_bClosing.IsSet()) return -1;
    _stDeviceInfo entry{};
    entry.hHandle = handle;
    if (description) {
        std::memcpy(entry.szDeviceName, description, kDeviceDescSize);
    } else if (status == 0) {
        // An offline report without its description: the online entry stands for it.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (const _stDeviceInfo& d : m_vecOnline)
            if (d.hHandle == handle) entry = d;
    } else {
        return -1;
    }
    // Texts end inside their fields.
    entry.szDeviceName[sizeof entry.szDeviceName - 1] = '\0';
    entry.szIPAddr[sizeof entry.szIPAddr - 1] = '\0';
    entry.szUserName[sizeof entry.szUserName - 1] = '\0';
    entry.szPassword[sizeof entry.szPassword - 1] = '\0';

    if (status == 1) {
        // The cap of ten applies to online reports only; an offline report is always taken.
        if (!AddOnlineDevice(entry)) return -1;
        bool shared;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            shared = std::count_if(m_vecOnline.begin(), m_vecOnline.end(),
                                   [&](const _stDeviceInfo& d) { return d.dwDeviceID == entry.dwDeviceID; }) > 1;
        }
        // A second session with a terminal id already online does not rewrite its stored row.
        if (!shared) Guarded("terminal store", [&] {
            _stDeviceInfo stored = entry;
            CRedundance::DeviceToUTF8(stored);
            if (Db()->SaveDeviceInfo(stored) == 1) entry.nAccessType = stored.nAccessType;
        });
    } else if (status == 0) {
        LogLinkCut(entry.dwDeviceID);
        RemoveOnlineDevice(handle);
    }
    NotifyStatus(status, entry);
    return 0;
}

void COrvantisMngPlateformControl::LogLinkCut(int deviceId)
{
    char words[64] = {};
    const int cause = ORVANTIS_ext_OfflineCause(words, sizeof words);
    if (cause == ORV_OFFLINE_NO_CAUSE) return;
    const LangKey key = cause == ORV_OFFLINE_FRAME_LATE ? LANG_KEY("Link cut: frame too late", "SYSTEM LOG")
                                                        : LANG_KEY("Link cut: frame too slow", "SYSTEM LOG");
    Guarded("link cut log", [&] {
        CRedundance::WriteSystemLogText((GetLangText(key) + ":" + words).c_str(), kLinkCutLogType, deviceId, 1);
    });
}

void COrvantisMngPlateformControl::NotifyStatus(int status, const _stDeviceInfo& entry)
{
    Guarded("home page status", [&] { m_services.HomePage().OnDeviceStatus(status, entry); });
    Guarded("centre-link status", [&] { CDeviceCenterLinkControl::GetInstance()->OnDeviceStatus(status, entry); });
    Guarded("live video status", [&] { m_services.LiveVideo().OnDeviceStatus(status, entry); });
    Guarded("playback status", [&] { m_services.Playback().OnDeviceStatus(status, entry); });
    Guarded("synchronisation status", [&] { m_services.Sync().OnDeviceStatus(status, entry); });
}

// A live event on its way through the group commit, with its own copies of what the library handed
// over (its buffers are the library's again once the callback returned).
struct COrvantisMngPlateformControl::PendingEvent {
    PendingEvent(void* h, const _stDeviceEvent& e, const char* picture, int terminalId)
        : handle(h), event(e),
          picture(picture ? picture : "",
                  !picture                       ? 0
                  : e.dwEventType == kEventPass ? e.stRecord.dwImageSize1
                                                : e.stSnap.dwImageSize)
    {
        const bool pass = event.dwEventType == kEventPass;
        live.nType = event.dwEventType;
        live.pRecord = pass ? &event.stRecord : nullptr;
        live.pSnap = pass ? nullptr : &event.stSnap;
        live.pPicture = this->picture.data();
        live.nTerminalId = terminalId;
    }
    void* handle;
    _stDeviceEvent event;
    std::string picture;
    CLiveEvent live;
    bool awaitsPerson = false;  // a pass of a person whose save is on its way: not stored yet
};

int COrvantisMngPlateformControl::OnDeviceEvent(void* handle, const _stDeviceEvent* event, const char* picture)
{
    if (!event) return kAnswerNotOnline;
    const int deviceId = GetDeviceIdOfHandle(handle);
    if (deviceId == 0) return kAnswerNotOnline;
    if (event->dwEventType != kEventPass && event->dwEventType != kEventSnap) return kAnswerStored;  // nothing to keep
    auto pending = std::make_unique<PendingEvent>(handle, *event, picture, deviceId);
    CLiveEvent& live = pending->live;
    std::string why;
    if (!IsValidEvent(live, why)) {
        // Sending it again cannot mend it: the terminal is told to drop it.
        const std::string line = "terminal " + std::to_string(deviceId) + ": a " +
                                 (live.pRecord ? "pass record" : "snapshot") + " was refused: " + why;
        ORVANTIS_ext_LogTerminal(deviceId, "refused event", line.c_str());
        return kAnswerRefused;
    }
    live.nStored = CLiveEvent::kFailed;
    // Asked before her row is looked for: a save that ends in between has stored her by then.
    const bool saveOnItsWay = live.pRecord && IsSaveOnItsWay(live.pRecord->stPersonItem.dwCustomizeID);
    Guarded("event preparation", [&] { m_services.Records().PrepareEvent(live); });
    if (live.nStored == CLiveEvent::kFailed) return FinishEvent(*pending);
    // A pass of a person her terminal reported, whose save is on its way: shown now, and kept at the
    // terminal ("not stored"), which sends it again, until she is saved.
    if (saveOnItsWay && live.nStored == CLiveEvent::kNothing) {
        pending->awaitsPerson = true;
        return FinishEvent(*pending);
    }
    // From the library, the answer is sent once the group is stored, and this thread takes the
    // terminal's next event meanwhile; a terminal with too many events unanswered waits here, so
    // the library stops reading from it.
    const unsigned ticket = ORVANTIS_ext_EventTicket();
    if (ticket != 0 && TakeLaterAnswer(handle)) {
        PendingEvent* later = pending.release();
        m_events.Submit(later->live, [this, later, ticket] {
            const std::unique_ptr<PendingEvent> owned(later);
            ORVANTIS_ext_ConfirmEvent(later->handle, ticket, FinishEvent(*later));
            ReleaseLaterAnswer(later->handle);
        });
        return ORV_EVENT_LATER;
    }
    m_events.Commit(live);
    return FinishEvent(*pending);
}

bool COrvantisMngPlateformControl::TakeLaterAnswer(void* handle)
{
    std::lock_guard<std::mutex> lock(m_laterLock);
    int& n = m_laterAnswers[handle];
    if (n >= kMaxLaterAnswers) return false;
    ++n;
    return true;
}

void COrvantisMngPlateformControl::ReleaseLaterAnswer(void* handle)
{
    std::lock_guard<std::mutex> lock(m_laterLock);
    auto it = m_laterAnswers.find(handle);
    if (it != m_laterAnswers.end() && --it->second <= 0) m_laterAnswers.erase(it);
}

int COrvantisMngPlateformControl::FinishEvent(PendingEvent& pending)
{
    const CLiveEvent& live = pending.live;
    const bool stored = !pending.awaitsPerson && live.nStored != CLiveEvent::kFailed &&
                        live.nStored != CLiveEvent::kPending && live.bPunched && live.bMarked;
    if (!live.pRecord) return stored ? kAnswerStored : kAnswerNotStored;
    const _stRecordItem& record = *live.pRecord;
    // Counted and rung once, when it first arrives, whether it is stored now, later or never. The
    // home page counts on its own thread, so its writes never hold up a confirmation; the picture
    // moves to it (the event is done with it), as copying it would.
    if (!FirstArrival(live, stored)) return stored ? kAnswerStored : kAnswerNotStored;
    const bool queued = m_homeWorker.Post([this, record, handle = pending.handle, picture = std::move(pending.picture)] {
        Guarded("home page pass", [&] { m_services.HomePage().OnPassRecord(&record, handle, picture.data()); });
    });
    if (!queued) plat::Log("a pass arrived after shutdown and was not counted on the home page");
    int abnormal = 0, fahrenheit = 0;
    CDataBaseOperation::TemperatureFlags(record.dwTemperature, abnormal, fahrenheit);
    if (std::atomic_ref<int32_t>(m_stSysParam.dwbTEnable).load() != 0 && abnormal) RequestAlarm();
    return stored ? kAnswerStored : kAnswerNotStored;
}

bool COrvantisMngPlateformControl::FirstArrival(const CLiveEvent& live, bool stored)
{
    // A pass as the store recognises a resend: its second, terminal, person and way of verification.
    const _stRecordItem& r = *live.pRecord;
    const _stDateTime& t = r.stCreateTime;
    char key[96];
    std::snprintf(key, sizeof key, "%d %u %d %04u-%02u-%02u %02u:%02u:%02u", live.nTerminalId,
                  r.stPersonItem.dwCustomizeID, r.dwVerfyType, unsigned(t.wYear), unsigned(t.byMonth),
                  unsigned(t.byDay), unsigned(t.byHour), unsigned(t.byMinute), unsigned(t.bySecond));
    std::lock_guard<std::mutex> lock(m_shownLock);
    const bool shownBefore = m_shownUnstored.Contains(key);
    if (stored) m_shownUnstored.Erase(key);
    else m_shownUnstored.Insert(key);
    return !shownBefore && live.nStored != CLiveEvent::kStoredBefore;
}

bool COrvantisMngPlateformControl::StorePassRecord(const _stRecordItem& record, const char* picture, int terminalId,
                                                   int withPicture)
{
    const int saved = m_services.Records().SavePassRecord(&record, picture, terminalId, withPicture);
    const bool hooked = m_services.PassStored().OnPassStored(record, terminalId, saved);
    return saved != 2 && hooked;
}

void COrvantisMngPlateformControl::StorePulledEvents(const std::vector<CLiveEvent*>& events)
{
    std::vector<CLiveEvent*> pending, punched;
    for (CLiveEvent* e : events) {
        std::string why;
        e->bKnownPerson = false;
        e->bPunched = true;
        e->nStored = CLiveEvent::kFailed;
        if (!IsValidEvent(*e, why)) {
            const std::string line = "terminal " + std::to_string(e->nTerminalId) + ": a pulled " +
                                     (e->pRecord ? "pass record" : "snapshot") + " was refused: " + why;
            ORVANTIS_ext_LogTerminal(e->nTerminalId, "refused pulled event", line.c_str());
            continue;
        }
        Guarded("pulled event preparation", [&] { m_services.Records().PrepareEvent(*e); });
        if (e->nStored == CLiveEvent::kPending) pending.push_back(e);
        if (e->nType == kEventPass && e->bKnownPerson) {
            e->bPunched = false;
            punched.push_back(e);
        }
    }
    if (!pending.empty()) Guarded("pulled records", [&] { m_services.Records().CommitEvents(pending); });
    // Punched only with its record stored (now or before): no punch without its record.
    std::erase_if(punched, [](const CLiveEvent* e) {
        return e->nStored != CLiveEvent::kStored && e->nStored != CLiveEvent::kStoredBefore;
    });
    if (!punched.empty()) Guarded("pulled punches", [&] { m_services.PassStored().OnPassesStored(punched); });
}

int COrvantisMngPlateformControl::OnDeviceSearchData(void* handle, int type, const char* data, int length)
{
    Guarded("search data", [&] { HandleSearchData(handle, type, data, length); });
    return 0;
}

void COrvantisMngPlateformControl::HandleSearchData(void* handle, int type, const char* data, int length)
{
    if (!data) return;
    if (type == 18 || type == 19 || type == 20) {
        m_services.Sync().OnSearchData(handle, type, data, length);
        return;
    }
    if (type != 0) return;
    // A person with its picture; the picture size is checked against the bytes that came.
    _stPersonItem person;
    if (length < int(sizeof person)) return;
    std::memcpy(&person, data, sizeof person);
    if (person.dwPicSize < 0 || person.dwPicSize > length - int(sizeof person)) return;
    TakeReportedPerson(handle, person, std::string_view(data + sizeof person, size_t(person.dwPicSize)));
}

namespace {

// A text of a terminal's record as a log line shows it: converted as the store converts it, with
// control characters made '?'.
std::string LogText(const char* field, size_t bound)
{
    std::string text = ToUtf8(FieldText(field, bound));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

COrvantisMngPlateformControl::ReportOrigin COrvantisMngPlateformControl::OriginOf(void* handle)
{
    ReportOrigin from;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const _stDeviceInfo& d : m_vecOnline) {
        if (d.hHandle != handle) continue;
        from.terminalId = d.dwDeviceID;
        from.address = FieldText(d.szIPAddr, sizeof d.szIPAddr);
        break;
    }
    return from;
}

void COrvantisMngPlateformControl::LogReport(const ReportOrigin& from, const _stPersonItem& person, const std::string& what)
{
    const std::string terminal =
        from.terminalId ? "terminal " + std::to_string(from.terminalId) + " at " + from.address : "a terminal not online";
    const std::string line = terminal + ": the person it registered with ID number \"" +
                             LogText(person.szIDCard, sizeof person.szIDCard) + "\" and customize id " +
                             std::to_string(person.dwCustomizeID) + " " + what;
    ORVANTIS_ext_LogRefused(from.address.c_str(), line.c_str());
}

void COrvantisMngPlateformControl::NotSaved(const ReportOrigin& from, const _stPersonItem& person, const std::string& why)
{
    LogReport(from, person, "was not saved: " + why);
}

void COrvantisMngPlateformControl::ForgetReport(const std::string& idNumber)
{
    std::lock_guard<std::mutex> lock(m_reportedLock);
    m_reportedIDs.Erase(idNumber);
}

bool COrvantisMngPlateformControl::IsSaveOnItsWay(uint32_t customizeId)
{
    std::lock_guard<std::mutex> lock(m_reportedLock);
    return m_savesOnTheirWay.count(customizeId) != 0;
}

void COrvantisMngPlateformControl::CountSaveOnItsWay(uint32_t customizeId, int change)
{
    if (customizeId == 0) return;  // a stranger's passes carry no id
    std::lock_guard<std::mutex> lock(m_reportedLock);
    if ((m_savesOnTheirWay[customizeId] += change) <= 0) m_savesOnTheirWay.erase(customizeId);
}

void COrvantisMngPlateformControl::TakeReportedPerson(void* handle, _stPersonItem person, std::string_view pictureBytes)
{
    const ReportOrigin from = OriginOf(handle);
    const uint32_t id = person.dwCustomizeID;
    const std::string idNumber = FieldText(person.szIDCard, sizeof person.szIDCard);
    // Her terminal knows her by her id whatever becomes of the report: no new person is given it
    // (past the bound of the ids kept it is not kept, and the store says so once).
    if (id != 0) Db()->KeepCustomizeIDFromNewPersons(id);
    if (idNumber.empty()) return NotSaved(from, person, "she has no ID number");
    std::vector<_stGroupItem> groups;
    m_services.Personnel().GetGroupList(groups);
    if (groups.empty()) return NotSaved(from, person, "no department exists");
    {
        std::lock_guard<std::mutex> lock(m_reportedLock);
        if (!m_reportedIDs.Insert(idNumber)) return;  // taken before in this run
    }
    // From here her save is on its way: her passes wait at her terminal until it ends. While the
    // queue has no room for her, she waits here and her terminal with her; the room is held before
    // her picture is copied, so what waits for the save holds no more than the queue's bounds.
    CountSaveOnItsWay(id, +1);
    const bool pictureFits = !pictureBytes.empty() && pictureBytes.size() <= size_t(kMaxReportedPicture);
    CSerialWorker::Room slot =
        m_personWorker.WaitForRoom(kReportedPersonQueueLimit,
                                   sizeof person + sizeof(_stPersonExtraItem) + (pictureFits ? pictureBytes.size() : 0),
                                   kReportedPersonQueueBytes);
    auto closing = [&] {
        // The link has stopped. Forgotten again, so that her next report is taken.
        CountSaveOnItsWay(id, -1);
        ForgetReport(idNumber);
        NotSaved(from, person, "the platform was closing; she is taken when reported again");
    };
    if (!slot) return closing();
    // Her picture waits with her only when it is one whole picture within its limits; one over its
    // byte limit is refused before anything of it is copied. A report without one (none was sent, or
    // the link read past one too large, and said so) is no refusal of this.
    std::string picture;
    const char* refusal = pictureBytes.empty()                                ? nullptr
                          : pictureBytes.size() > size_t(kMaxReportedPicture) ? "it is larger than 512 KB"
                                                                              : "it could not be checked";
    if (pictureFits)
        Guarded("reported picture", [&] {
            refusal = m_services.Personnel().TakeReportedPicture(std::string(pictureBytes), picture);
        });
    if (refusal) {
        picture.clear();
        LogReport(from, person, std::string("is saved without her picture: ") + refusal);
    }

    _stPersonExtraItem extra{};
    CopyText(extra.szGroupInfo, groups.front().szGroupInfo, sizeof groups.front().szGroupInfo);
    const store::LocalTime today = store::Now();
    extra.stBoardingDay = _stDate{uint16_t(today.year), uint8_t(today.month), uint8_t(today.day)};
    person.dwID = 0;
    person.dwPicSize = int32_t(picture.size());
    const size_t bytes = sizeof person + sizeof extra + picture.size();
    if (!slot.Post([this, from, person, extra, picture = std::move(picture)] { SaveReportedPerson(from, person, extra, picture); },
                   bytes))
        closing();
}

void COrvantisMngPlateformControl::SaveReportedPerson(const ReportOrigin& from, const _stPersonItem& person,
                                                      const _stPersonExtraItem& extra, const std::string& picture)
{
    int rc = 2;
    Guarded("reported person save", [&] { rc = m_services.Personnel().SaveReportedPerson(person, extra, picture); });
    CountSaveOnItsWay(person.dwCustomizeID, -1);
    if (rc != 2) return;
    ForgetReport(FieldText(person.szIDCard, sizeof person.szIDCard));
    NotSaved(from, person, "the platform database did not take her; she is taken when reported again, and her "
                           "passes meanwhile are answered as those of a person the platform does not hold");
}

// ---- wiring -------------------------------------------------------------------------------------

COrvantisMngPlateformControl* COrvantisMngPlateformControl::Active()
{
    COrvantisMngPlateformControl* c = g_linked.load();
    return c ? c : GetInstance();
}

void COrvantisMngPlateformControl::SetAlarmPlayer(AlarmPlayer player)
{
    std::lock_guard<std::mutex> lock(m_alarmPlayerLock);
    m_alarmPlayer = std::move(player);
}

bool COrvantisMngPlateformControl::WaitWorkersIdle(int timeoutMs)
{
    return m_homeWorker.WaitIdle(timeoutMs) && m_personWorker.WaitIdle(timeoutMs) && m_alarmWorker.WaitIdle(timeoutMs);
}
