#pragma once
// The system log: the log page's controller.
//
// CLogInfoMngControl holds the page's query (two days, a class of log types, a terminal), the page
// of lines shown (ui::ListControl, newest first) and its own copy of the known terminals, in the
// order of the page's terminal chooser after its "ALL" item. The terminal link keeps that copy
// current through IDeviceListFollower: a terminal known for the first time is appended, a changed
// terminal list is read again. Each change is announced to the page through the device callbacks
// in the order it happens: a reset (the page empties its chooser down to "ALL"), then the count and
// the name of each terminal appended. The callbacks are called under the controller's lock and only
// post copies to the UI thread, so the chooser follows the copy entry by entry.
//
// Threads: SetQuery, GetDeviceIdAt and LoadDevices on the UI thread; AddDevice and
// OnDeviceListChanged on the terminal link's threads; Count and Page on the list workers. One lock
// guards the query, the terminals and the device callbacks; it is taken before the store's and the
// main controller's, never the other way round.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ListControl.h"

// One line of the page: the log line (szInfo ANSI) and the name of the terminal the query is
// filtered by (empty when it takes every terminal).
struct _stLogLine {
    _stLogItem item;
    char szDeviceName[64];
};

class CLogInfoMngControl : public ui::ListControl<_stLogLine, uint32_t>,
                           public TSingleton<CLogInfoMngControl>,
                           public IDeviceListFollower {
public:
    using DevicesResetCallback = std::function<void()>;
    using DeviceCountCallback = std::function<void(int count)>;
    using DeviceAddedCallback = std::function<void(const std::string& name)>;

    ~CLogInfoMngControl() override;

    // UI thread (the page's initialisation); empty functions take them back.
    void SetDeviceCallbacks(DevicesResetCallback reset, DeviceCountCallback count, DeviceAddedCallback added);

    // UI thread, before a search: the query and the terminal id (0: every terminal). Page switches
    // keep using it until the next call.
    void SetQuery(const _stLogQuery& query, int deviceId);
    _stLogQuery Query() const;
    int QueryDeviceId() const;

    // Terminal id of chooser position 1..count; 0 for position 0 ("ALL") or one past the list.
    int GetDeviceIdAt(int position) const;
    // The name of the held terminal with the query's terminal id (the last one wins) into out (64
    // bytes); out is left alone when the query takes every terminal.
    void GetQueryDeviceName(char* out) const;
    // Reads the known terminals of the terminal link again and announces them from the start.
    void LoadDevices();
    int DeviceCount() const;

    // IDeviceListFollower (the terminal link's threads).
    void AddDevice(_stDeviceInfo entry) override;
    void OnDeviceListChanged(bool namesChanged) override;

protected:
    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<_stLogLine>& rows) override;
    uint32_t KeyOf(const _stLogLine& line) const override { return line.item.dwID; }

private:
    void NameOfDevice(int deviceId, char* out) const;  // under m_lock

    mutable std::mutex m_lock;
    std::vector<_stDeviceInfo> m_vecDevices;
    _stLogQuery m_query{};
    int m_nQueryDeviceID = 0;
    DevicesResetCallback m_onReset;
    DeviceCountCallback m_onCount;
    DeviceAddedCallback m_onAdded;
};
