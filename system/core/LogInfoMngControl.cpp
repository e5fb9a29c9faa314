/*
 * Answers the log page's count and page requests from the store and keeps the terminal list behind
 * its chooser. SetQuery stores the query and terminal id, which Count and Page copy out under the
 * lock before asking the store. LoadDevices replaces the terminal list and AddDevice extends it,
 * each announcing the change while still holding the lock, so the order of announcements matches
 * the order of changes.
 */
#include "system/core/LogInfoMngControl.h"

#include <cstring>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
}  // namespace

CLogInfoMngControl::~CLogInfoMngControl()
{
    WaitIdle();
}

void CLogInfoMngControl::SetDeviceCallbacks(DevicesResetCallback reset, DeviceCountCallback count,
                                            DeviceAddedCallback added)
{
    // The callbacks run under this same lock, so once this returns none of the former ones is
    // still running. For the same reason a callback must not call back into a method that locks.
    std::lock_guard lock(m_lock);
    m_onReset = std::move(reset);
    m_onCount = std::move(count);
    m_onAdded = std::move(added);
}

void CLogInfoMngControl::SetQuery(const _stLogQuery& query, int deviceId)
{
    std::lock_guard lock(m_lock);
    m_query = query;
    m_nQueryDeviceID = deviceId;
}

_stLogQuery CLogInfoMngControl::Query() const
{
    std::lock_guard lock(m_lock);
    return m_query;
}

int CLogInfoMngControl::QueryDeviceId() const
{
    std::lock_guard lock(m_lock);
    return m_nQueryDeviceID;
}

int CLogInfoMngControl::GetDeviceIdAt(int position) const
{
    std::lock_guard lock(m_lock);
    // Positions count from 1: with three terminals, position 3 reads element 2, while 0 and 4 both
    // give 0.
    if (position < 1 || position > static_cast<int>(m_vecDevices.size())) return 0;
    return m_vecDevices[position - 1].dwDeviceID;
}

// An id of 0 or one that is not held leaves out untouched, so callers prepare the buffer
// themselves.
void CLogInfoMngControl::NameOfDevice(int deviceId, char* out) const
{
    if (deviceId == 0) return;
    for (const _stDeviceInfo& d : m_vecDevices)
        if (d.dwDeviceID == deviceId) CopyToField(out, 64, FieldText(d.szDeviceName, sizeof d.szDeviceName));
}

void CLogInfoMngControl::GetQueryDeviceName(char* out) const
{
    std::lock_guard lock(m_lock);
    NameOfDevice(m_nQueryDeviceID, out);
}

int CLogInfoMngControl::DeviceCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_vecDevices.size());
}

void CLogInfoMngControl::LoadDevices()
{
    std::vector<_stDeviceInfo> devices;
    // The terminal link is asked before the lock is taken; the swap and all announcements then
    // share one locked stretch, so AddDevice cannot slip a name in between.
    COrvantisMngPlateformControl::Active()->GetDeviceList(devices);
    std::lock_guard lock(m_lock);
    m_vecDevices = std::move(devices);
    if (m_onReset) m_onReset();
    if (m_onCount) m_onCount(static_cast<int>(m_vecDevices.size()));
    if (m_onAdded)
        for (const _stDeviceInfo& d : m_vecDevices) m_onAdded(FieldText(d.szDeviceName, sizeof d.szDeviceName));
}

void CLogInfoMngControl::AddDevice(_stDeviceInfo entry)
{
    std::lock_guard lock(m_lock);
    // A terminal read with the whole list a moment ago is not added twice.
    for (const _stDeviceInfo& d : m_vecDevices)
        if (d.dwDeviceID == entry.dwDeviceID) return;
    m_vecDevices.push_back(entry);
    if (m_onCount) m_onCount(static_cast<int>(m_vecDevices.size()));
    if (m_onAdded) m_onAdded(FieldText(entry.szDeviceName, sizeof entry.szDeviceName));
}

void CLogInfoMngControl::OnDeviceListChanged(bool)
{
    // The flag makes no difference: the whole list is read again either way.
    LoadDevices();
}

int CLogInfoMngControl::Count(int& total)
{
    _stLogQuery query;
    int deviceId;
    {
        std::lock_guard lock(m_lock);
        query = m_query;
        deviceId = m_nQueryDeviceID;
    }
    unsigned count = 0;
    int rc = Store()->QueryLogItemCount(query, deviceId, count);
    total = static_cast<int>(count);
    return rc;
}

int CLogInfoMngControl::Page(int first, int perPage, std::vector<_stLogLine>& rows)
{
    _stLogQuery query;
    int deviceId;
    char name[64] = {};
    {
        std::lock_guard lock(m_lock);
        query = m_query;
        deviceId = m_nQueryDeviceID;
        // The name is looked up in the same locked stretch as the id, so both belong to one query;
        // every row then gets this name.
        NameOfDevice(deviceId, name);
    }
    const _stPageInfo page{0, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(perPage)};
    return Store()->QueryLogItems(query, page, deviceId, [&](unsigned, const _stLogItem& stored) {
        _stLogLine line{};
        line.item = stored;
        CRedundance::LogFromUTF8(line.item);
        std::memcpy(line.szDeviceName, name, sizeof name);
        rows.push_back(line);
    });
}
