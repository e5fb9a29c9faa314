#pragma once
// Live-video controller: the online terminals in the order they came online, and the streams of the
// four picture windows (window n uses player port n and stream slot n).
//
// Threads. OnDeviceStatus runs on the terminal library's status threads and calls the list
// callback while holding the controller's lock (recursive: ShowDeviceRows takes it again); the
// page's callback only posts to the UI thread. Opening and closing run on the UI thread and hold the
// lock only to copy a terminal or a stream slot. The stream callback runs on the live channels'
// reader threads and only feeds the player. A stream stays open when its terminal goes offline.
#include <mutex>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/video/LiveChannel.h"
#include "platform/win/Singleton.h"

namespace video {
class ImageSink;
}

using LiveDeviceListCallback = void (*)();
using LiveDeviceRowCallback = void (*)(int row, int position, const _stDeviceInfo* terminal);
using LiveWindowTitleCallback = void (*)(const char* name);

// The live port of every terminal.
constexpr int kLiveVideoPort = 5000;

class CVideoRealTimeMngControl : public TSingleton<CVideoRealTimeMngControl>, public ILiveVideoServices {
public:
    virtual ~CVideoRealTimeMngControl();

    // 1 online: appended; 0 offline: removed (records/OnlineTerminals.h).
    void OnDeviceStatus(int online, _stDeviceInfo terminal) override;
    // The terminals at list positions first .. first + count - 1 that exist, as rows 0 ...
    void ShowDeviceRows(int first, int count);
    int GetDeviceCount();
    // Opens the terminal at a 0-based list position in window n (1..4), closing what the window
    // showed first. 0 on success; otherwise the library's failure, and a position past the end of
    // the list or a terminal without an address is refused (2) without connecting.
    int OpenVideoStream(video::ImageSink* window, int position, int windowNumber);
    // Closes window n's stream and player port (also when it has none).
    void CloseVideoStream(int windowNumber);
    // Shutdown: every stream and live port closed, without log lines.
    void CloseAllStreams();
    video::LiveHandle StreamHandle(int windowNumber);

    void SetCallbacks(LiveDeviceListCallback list, LiveDeviceRowCallback row, LiveWindowTitleCallback title);

private:
    void CloseWindow(int windowNumber, bool log);

    std::vector<_stDeviceInfo> m_vecDevices;
    video::LiveHandle m_hStreams[4] = {};
    LiveDeviceListCallback m_pfnList = nullptr;
    LiveDeviceRowCallback m_pfnRow = nullptr;
    LiveWindowTitleCallback m_pfnTitle = nullptr;
    std::recursive_mutex m_lock;
};

// The stream callback of every live window: hands the block to player port userValue.
void LiveStreamCallback(const uint8_t* block, uint32_t length, int userValue, int a, int b);
