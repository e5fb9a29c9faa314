/*
 * Runs the live streams of four numbered windows and keeps the list of online terminals they are
 * opened from. Opening copies a terminal out of the list, closes what the window had, starts the
 * player port and then connects the channel, whose blocks LiveStreamCallback feeds to the port of
 * the same number. Closing takes the channel down first and the player after it. One lock guards
 * the list, the stream handles and the callbacks, and it is released before the channel library or
 * the player is called.
 */
#include "records/VideoRealTimeMngControl.h"

#include <cstring>
#include <string>

#include "device/LocalAddress.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/text/Text.h"
#include "platform/video/LiveProtocol.h"
#include "platform/video/Player.h"
#include "records/OnlineTerminals.h"
#include "store/Redundance.h"

namespace {
bool ValidWindow(int n) { return n >= 1 && n <= 4; }
}  // namespace

void LiveStreamCallback(const uint8_t* block, uint32_t length, int userValue, int a, int b)
{
    // The length field at bytes 4 to 7 belongs to a 12-byte header, so a shorter block is dropped
    // before the field is read.
    if (length < 12) return;
    video::PlayerInputData(userValue, block, orv::le::Get32(block + 4) + 12, a, b);
}

CVideoRealTimeMngControl::~CVideoRealTimeMngControl() = default;

void CVideoRealTimeMngControl::SetCallbacks(LiveDeviceListCallback list, LiveDeviceRowCallback row,
                                            LiveWindowTitleCallback title)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pfnList = list;
    m_pfnRow = row;
    m_pfnTitle = title;
}

void CVideoRealTimeMngControl::OnDeviceStatus(int online, _stDeviceInfo terminal)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Other status values leave the list as it is and do not notify the page.
    if (online != 0 && online != 1) return;
    FollowDeviceStatus(m_vecDevices, online, terminal);
    if (m_pfnList) m_pfnList();
}

void CVideoRealTimeMngControl::ShowDeviceRows(int first, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Clipped to the list: with 16 terminals, first 13 and count 13, positions 13 to 15 go out as
    // rows 0 to 2. The row callback gets a pointer into the list, so it must copy what it needs
    // before it returns.
    for (int position = first; position < first + count && position >= 0 && position < int(m_vecDevices.size());
         ++position)
        if (m_pfnRow) m_pfnRow(position - first, position, &m_vecDevices[position]);
}

int CVideoRealTimeMngControl::GetDeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return int(m_vecDevices.size());
}

int CVideoRealTimeMngControl::OpenVideoStream(video::ImageSink* window, int position, int windowNumber)
{
    if (!ValidWindow(windowNumber) || !window) return video::live::LIVE_ERROR;
    _stDeviceInfo terminal{};
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // A position the list no longer reaches (terminals went offline since the rows were drawn)
        // opens nothing: there is no address to connect to.
        if (position < 0 || position >= int(m_vecDevices.size())) return video::live::LIVE_ERROR;
        // Copied so that connecting does not hold the lock, while a status thread may change the
        // list.
        terminal = m_vecDevices[position];
    }
    if (FieldText(terminal.szIPAddr, sizeof terminal.szIPAddr).empty()) return video::live::LIVE_ERROR;
    CRedundance::WriteSystemLog(LANG_KEY("Open video stream", "SYSTEM LOG"), LOG_OPEN_VIDEO, terminal.dwDeviceID, 0);
    // Frees the window's port and slot for the new stream; this writes a close line to the log
    // even when the window was empty.
    CloseVideoStream(windowNumber);
    // The port is playing before the channel opens, since blocks can arrive on a reader thread as
    // soon as it connects.
    video::PlayerOpenPort(windowNumber, window, 1);
    video::PlayerPlay(windowNumber);
    std::string user = FieldText(terminal.szUserName, sizeof terminal.szUserName);
    std::string password = FieldText(terminal.szPassword, sizeof terminal.szPassword);
    if (password.empty()) {
        // Terminals do not report their password: the platform's terminal account opens the stream.
        const TerminalAccount account = PlatformTerminalAccount();
        user = account.user;
        password = account.password;
    }
    video::LiveHandle handle = 0;
    const int result = video::OpenChannel(FieldText(terminal.szIPAddr, sizeof terminal.szIPAddr).c_str(),
                                          kLiveVideoPort, user.c_str(), password.c_str(), &LiveStreamCallback,
                                          windowNumber, &handle);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // A failed open leaves 0 in the slot, so StreamHandle reports no stream.
        m_hStreams[windowNumber - 1] = result == 0 ? handle : 0;
    }
    if (result != 0) {
        // The port opened for the stream is not left open.
        video::PlayerStop(windowNumber);
        video::PlayerClosePort(windowNumber);
        return result;
    }
    LiveWindowTitleCallback title;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Copied under the lock but called outside it, so page code does not run while the lock is
        // held.
        title = m_pfnTitle;
    }
    if (title) title(terminal.szDeviceName);
    return 0;
}

void CVideoRealTimeMngControl::CloseVideoStream(int windowNumber) { CloseWindow(windowNumber, true); }

void CVideoRealTimeMngControl::CloseAllStreams()
{
    for (int n = 1; n <= 4; ++n)
        if (StreamHandle(n) != 0 || video::PlayerPortOpen(n)) CloseWindow(n, false);
}

void CVideoRealTimeMngControl::CloseWindow(int windowNumber, bool log)
{
    if (!ValidWindow(windowNumber)) return;
    if (log) CRedundance::WriteSystemLog(LANG_KEY("Turn off video stream", "SYSTEM LOG"), LOG_CLOSE_VIDEO, 0, 0);
    video::LiveHandle handle;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        handle = m_hStreams[windowNumber - 1];
        // Taking the handle and clearing the slot in one locked step means a second close finds 0,
        // not a handle already closed.
        m_hStreams[windowNumber - 1] = 0;
    }
    video::CloseChannel(handle);  // no block reaches the player once this returns
    video::PlayerStop(windowNumber);
    video::PlayerClosePort(windowNumber);
}

video::LiveHandle CVideoRealTimeMngControl::StreamHandle(int windowNumber)
{
    if (!ValidWindow(windowNumber)) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_hStreams[windowNumber - 1];
}
