/*
 * Collects the terminals that answer a network discovery in an in-memory list, then logs on to the
 * ticked ones in turn and writes one centre block to each. RunQuery leads a search to
 * SearchDevices, whose library call hands answers to the static OnDeviceDiscovered and on to
 * AddFoundDevice; PushCenterParam leaves the slow work to DoPushCenterParam on a job worker. Both
 * paths hold m_work while they run and compare their search number with CurrentSearch() to notice
 * a newer search. The MAC text written by AddFoundDevice is the key that ties entries, selection
 * and push results together.
 */
#include "device/DeviceInfoMngControl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "device/LocalAddress.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"

namespace {
constexpr int kLogonPort = 9876;
}  // namespace

int LogonTerminal(const char* ip, const char* user, const char* password, void** handle)
{
    return ORVANTIS_LogonServer(ip, kLogonPort, user, password, handle);
}

int LogoffTerminal(void* handle)
{
    return ORVANTIS_LogoffServer(handle);
}

std::string CDeviceInfoMngControl::KeyOf(const _stDiscoveryItem& item) const
{
    return FieldText(item.szMac, sizeof item.szMac);
}

int CDeviceInfoMngControl::OnDeviceDiscovered(int, const char* name, const char* ip, const unsigned char* mac,
                                              const char*, const char*, int, int, const char*, int, int, void*,
                                              int valid)
{
    CDeviceInfoMngControl* self = GetInstance();
    // Answers of a search that a newer one has replaced are not wanted any more.
    const unsigned search = self->m_searching.load();
    // m_searching is 0 outside the library call, so an answer arriving after the search has ended
    // is dropped even when no newer one was pressed.
    if (search != 0 && search == self->CurrentSearch()) self->AddFoundDevice(name, ip, mac, valid);
    return 1;
}

void CDeviceInfoMngControl::AddFoundDevice(const char* name, const char* ip, const unsigned char* mac, int valid)
{
    if (valid == 0 || !name || !ip || !mac || !*name || !*ip) return;
    _stDiscoveryItem entry{};
    CopyToField(entry.szName, sizeof entry.szName, name);
    CopyToField(entry.szIPAddr, sizeof entry.szIPAddr, ip);
    std::snprintf(entry.szMac, sizeof entry.szMac, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    // The index is the count before appending: with three entries listed, the new one gets 3.
    entry.nIndex = WithItems([](std::vector<_stDiscoveryItem>& list, auto&) { return int(list.size()); });
    AppendItem(entry);
}

std::string CDeviceInfoMngControl::MacOf(const std::string& ip)
{
    return WithItems([&](std::vector<_stDiscoveryItem>& list, auto&) {
        // When several entries share an address, the first that answered wins.
        for (const _stDiscoveryItem& item : list)
            if (FieldText(item.szIPAddr, sizeof item.szIPAddr) == ip) return KeyOf(item);
        return std::string();
    });
}

void CDeviceInfoMngControl::SearchDevices(unsigned search)
{
    std::lock_guard<std::mutex> work(m_work);
    // Tested only once m_work is held, because the wait for a running push can outlast this
    // search.
    if (search != CurrentSearch()) return;  // a newer search was pressed meanwhile: it does the work
    WithItems([](std::vector<_stDiscoveryItem>& list, std::vector<std::string>& selected) {
        list.clear();
        selected.clear();
    });
    // Set before the library call, since OnDeviceDiscovered discards answers while it is 0.
    m_searching = search;
    ORVANTIS_SearchAllServer(m_searchWindowMs, &CDeviceInfoMngControl::OnDeviceDiscovered);
    m_searching = 0;
}

void CDeviceInfoMngControl::RunQuery(unsigned query, int first, int perPage, bool search)
{
    if (!search) {
        MemoryListControl::RunQuery(query, first, perPage, false);
        return;
    }
    SetPageShown(first, perPage);
    SearchDevices(query);
    if (query == CurrentSearch()) DeliverStatus(CurrentQuery(), GetItemCount() > 0 ? PAGE_STATUS_FINISHED : PAGE_STATUS_NO_DATA);
}

bool CDeviceInfoMngControl::PushCenterParam(const _stCenterParam* block)
{
    if (!block) return false;
    _stCenterParam copy{};
    std::memcpy(&copy, block, sizeof copy);
    // The terminals ticked when the operator confirmed, whatever happens to the boxes meanwhile.
    std::vector<_stDiscoveryItem> targets = SelectedItems();
    const unsigned search = CurrentSearch();
    // The job owns its copies of block and targets, so the caller's block need only live until
    // this returns.
    return StartJob(kCentrePushWorker, [this, copy, targets = std::move(targets), search] {
        DoPushCenterParam(copy, targets, search);
        return 1;
    });
}

void CDeviceInfoMngControl::DoPushCenterParam(const _stCenterParam& block, const std::vector<_stDiscoveryItem>& targets,
                                              unsigned search)
{
    std::lock_guard<std::mutex> work(m_work);
    auto current = [&] { return search == CurrentSearch(); };
    if (current())
        WithItems([](std::vector<_stDiscoveryItem>& list, auto&) {
            for (_stDiscoveryItem& d : list) d.nPushResult = 0;
        });
    // The platform's own account for terminals (a setting, never logged).
    const TerminalAccount account = PlatformTerminalAccount();
    for (const _stDiscoveryItem& target : targets) {
        const std::string ip = FieldText(target.szIPAddr, sizeof target.szIPAddr);
        void* handle = nullptr;
        int result = LogonTerminal(ip.c_str(), account.user.c_str(), account.password.c_str(), &handle);
        if (result == 1) {
            result = ORVANTIS_SetServerConfig(handle, SCC_SET_CENTER_PARAM, &block, int(sizeof block));
            // Only a successful logon is logged off, and the logoff's result is ignored so that
            // the write's result stands.
            LogoffTerminal(handle);
        } else {
            plat::Log("centre push: the logon to %s failed (%d)", ip.c_str(), result);
        }
        // Skips only the bookkeeping: the remaining targets are still written after a newer
        // search.
        if (!current()) continue;
        const std::string mac = KeyOf(target);
        // Looked up by MAC, as the list may have changed; the tick goes whatever the result, and
        // -1 means the entry is gone.
        const int index = WithItems([&](std::vector<_stDiscoveryItem>& list, std::vector<std::string>& selected) {
            std::erase(selected, mac);
            for (size_t i = 0; i < list.size(); ++i)
                if (KeyOf(list[i]) == mac) {
                    list[i].nPushResult = result;
                    return int(i);
                }
            return -1;
        });
        if (index >= 0) ShowItem(index);
    }
}
