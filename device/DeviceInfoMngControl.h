#pragma once
// CDeviceInfoMngControl: the controller of the LAN terminal page. It finds terminals on the local
// network through the terminal library's discovery, keeps them in the order their answers came with
// the operator's selection (by MAC text), and pushes one centre block to every selected terminal so
// that they connect to the platform as their centre. LogonTerminal and LogoffTerminal are the logon
// wrappers with which the LAN and the centre-link pages open the configuration window.
//
// Threads and locks. A search is the page's search query: it runs on the query's worker, empties the
// list and the selection, and calls the library, which delivers every answer on that same thread;
// each answer joins the list at once and reaches the page (its count, and its row when it is on the
// page shown). A push runs on a worker of its own and logs on to one terminal after the other.
// m_work keeps searches and pushes apart: a search pressed during a push waits until it is done. The
// list lock is taken only for moments, never across a library call, so answers delivered on any
// thread cannot block the search that waits for them. Once a newer search has been pressed, an older
// one stands down (a search still waiting does nothing, a running one adds no further answer) and a
// running push's result rows no longer reach the page.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "ui/core/MemoryListControl.h"

class CDeviceInfoMngControl : public ui::MemoryListControl<_stDiscoveryItem, std::string>,
                              public TSingleton<CDeviceInfoMngControl> {
public:
    static constexpr int kSearchWindowMs = 1000;
    static constexpr const char* kCentrePushWorker = "centre push";

    CDeviceInfoMngControl() = default;
    ~CDeviceInfoMngControl() override { WaitIdle(); }

    // The library's discovery callback (the 2nd, 3rd, 4th and 13th arguments are used).
    static int OnDeviceDiscovered(int devType, const char* name, const char* ip, const unsigned char* mac,
                                  const char* mask, const char* gateway, int webPort, int deviceId,
                                  const char* version, int dhcp, int centreEnabled, void* reserved, int valid);
    // One answer: dropped when not valid or without name or address, else a new entry (name up to 63
    // bytes, address up to 31, MAC "%02X-%02X-%02X-%02X-%02X-%02X") appended and shown.
    void AddFoundDevice(const char* name, const char* ip, const unsigned char* mac, int valid);

    // The search of the search query `search` (its worker): empties the list and the selection,
    // then collects answers for kSearchWindowMs.
    void SearchDevices(unsigned search);

    // Pushes a copy of block with command 29 to the terminals selected now, on a job worker; returns
    // at once. The push ends with the result callback: 1 when every target was tried, 2 when it
    // failed or could not start (then this returns false, and nothing was pushed nor unselected).
    bool PushCenterParam(const _stCenterParam* block);
    // The push itself: every entry's result back to 0, then for each target in the order of ticking:
    // logon with the platform's terminal account, the block, logoff. The entry's result is the logon's
    // when the logon failed, else the write's; its row is shown again, and the terminal leaves the
    // selection. Results of a push that a newer search overtook are not kept.
    void DoPushCenterParam(const _stCenterParam& block, const std::vector<_stDiscoveryItem>& targets,
                           unsigned search);

    // The MAC text the last search found at an address; empty when it found nothing there.
    std::string MacOf(const std::string& ip);

    // True while a search collects answers.
    bool Searching() const { return m_searching.load() != 0; }
    // Tests and benchmarks: how long a search collects answers (kSearchWindowMs unless set).
    void SetSearchWindowMs(int ms) { m_searchWindowMs = ms; }

protected:
    std::string KeyOf(const _stDiscoveryItem& item) const override;
    void RunQuery(unsigned query, int first, int perPage, bool search) override;

private:
    std::mutex m_work;
    std::atomic<unsigned> m_searching{0};  // the search whose answers are being collected, 0: none
    std::atomic<int> m_searchWindowMs{kSearchWindowMs};
};

// ORVANTIS_LogonServer on the terminal's logon port 9876; the library's result unchanged (1 logged on).
int LogonTerminal(const char* ip, const char* user, const char* password, void** handle);
int LogoffTerminal(void* handle);
