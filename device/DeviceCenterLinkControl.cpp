#include "device/DeviceCenterLinkControl.h"

#include <exception>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

int CDeviceCenterLinkControl::GetItemCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return int(m_vecDevices.size());
}

void CDeviceCenterLinkControl::OnDeviceStatus(int status, _stDeviceInfo entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (status == 1) {
        // One row per connected terminal: a repeated report replaces the row of its session or terminal.
        std::erase_if(m_vecDevices, [&](const _stDeviceInfo& d) {
            return d.hHandle == entry.hHandle || d.dwDeviceID == entry.dwDeviceID;
        });
        m_vecDevices.push_back(entry);
    } else if (status == 0) {
        // The report of a session that a newer one of its terminal has replaced leaves the newer row.
        for (auto it = m_vecDevices.begin(); it != m_vecDevices.end(); ++it) {
            if (it->dwDeviceID == entry.dwDeviceID && it->hHandle == entry.hHandle) {
                m_vecDevices.erase(it);
                break;
            }
        }
    }
    if (m_pfnListChanged) m_pfnListChanged();
}

void CDeviceCenterLinkControl::ReloadDevices()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_vecDevices.clear();
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(m_vecDevices);
    if (m_pfnListChanged) m_pfnListChanged();
}

void CDeviceCenterLinkControl::ShowPage(unsigned first)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pfnRow) return;
    for (unsigned row = 0; row < kRowsPerPage && first + row < m_vecDevices.size(); ++row)
        m_pfnRow(row, int(first + row + 1), &m_vecDevices[first + row]);
}

int CDeviceCenterLinkControl::SaveCenterLink(const _stCenterLink* address)
{
    if (!address) return 2;
    try {
        CRedundance::WriteSystemLog(LANG_KEY("Configuration center connection", "SYSTEM LOG"), LOG_CENTER_CONNECTION,
                                    0, 0);
        return CDataBaseOperation::GetInstance()->SaveCenterLink(*address);
    } catch (const std::exception& e) {
        plat::Log("saving the centre address failed: %s", e.what());
        return 2;
    }
}

void CDeviceCenterLinkControl::SetListChangedCallback(ListChangedCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pfnListChanged = cb;
}

void CDeviceCenterLinkControl::SetRowCallback(PageRowCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pfnRow = cb;
}

std::vector<_stDeviceInfo> CDeviceCenterLinkControl::Devices()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_vecDevices;
}

void CSetupLocalConfigControl::QueryCenterLink(_stCenterLink* out)
{
    if (!out) return;
    try {
        CDataBaseOperation::GetInstance()->QueryCenterLink(*out);
    } catch (const std::exception& e) {
        plat::Log("reading the centre address failed: %s", e.what());
    }
}
