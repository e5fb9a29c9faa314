/*
 * Searches one terminal for recordings, cuts the answer into pages of segment texts and plays a
 * chosen segment. SetSearch stores the query, SearchRecFiles sends it from a worker, and the
 * library's callback passes the entries to OnFileList, which counts the segments and builds the
 * first page. Counting and paging both go through WalkSegments, so a segment has the same number
 * in both. PlaySegment turns the texts of the page built last back into times, so those texts are
 * the state that joins paging and playing. Playback requests go to the terminal of the newest
 * SetSearch, and OnRecordedFrame feeds the frames to the port that Init opened.
 */
#include "records/VideoPlayBackMngControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/video/Player.h"
#include "records/OnlineTerminals.h"
#include "store/Redundance.h"

namespace {

// Slot values that tell where a segment starts or ends.
bool IsMark(uint8_t v) { return v == 1 || v == 16 || v == 17; }

// Both ends share the item's date, so a run up to midnight ends at hour 24 of that day and not at
// hour 0 of the next.
struct Segment {
    int year, month, day;
    int beginHour, beginMinute;
    int endHour, endMinute;  // endHour may be 24 (the end of the day)
};

// Calls fn(segment) for every segment of the items, in segment order, until it returns false.
template <class Fn>
void WalkSegments(const std::vector<_stRecFileItem>& items, Fn fn)
{
    for (const _stRecFileItem& item : items) {
        for (int h = 0; h < 24; ++h) {
            // byMap holds 30 slots for each hour, hour 0 first: hour 9 starts at byte 270.
            const uint8_t* slots = item.byMap + 30 * h;
            for (int s = 0; s < 30;) {
                if (slots[s] == 0) {
                    ++s;
                    continue;
                }
                const int start = s;
                while (s < 30 && slots[s] != 0) ++s;  // the run is [start, s)
                const uint8_t first = slots[start], last = slots[s - 1];
                if (!IsMark(first) || !IsMark(last)) continue;
                // Slot n covers minutes 2n and 2n + 1. With h = 9 and a run over slots 5 to 7, a
                // first value of 16 begins at 09:11, a 1 or 17 at 09:10.
                Segment seg{item.wYear, item.byMonth, item.byDay, h, 2 * start + (first == 16 ? 1 : 0), 0, 0};
                // s is already one past the run. For slots 5 to 7 it is 8, so a last value of 1
                // ends at minute 15, and 16 or 17 at minute 16. With s = 30 the latter gives
                // minute 0 of hour h + 1.
                if (last == 1) {
                    seg.endHour = h;
                    seg.endMinute = 2 * s - 1;
                } else {
                    seg.endHour = h + 2 * s / 60;
                    seg.endMinute = 2 * s % 60;
                }
                if (!fn(seg)) return;
            }
        }
    }
}

void FormatTime(char (&out)[32], int y, int mo, int d, int h, int mi)
{
    // The remainders bound the width of each number, so the text is 16 characters long and fits
    // the buffer; hour 24 passes unchanged.
    std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d", y % 10000, mo % 100, d % 100, h % 100, mi % 100);
}

bool ParseTime(const char* text, _stDateTime* t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    // An unused place holds an empty text, for which sscanf does not return 5, and so PlaySegment
    // refuses it.
    if (std::sscanf(text, "%4d/%2d/%2d %2d:%2d", &y, &mo, &d, &h, &mi) != 5) return false;
    *t = {};
    t->wYear = uint16_t(y), t->byMonth = uint8_t(mo), t->byDay = uint8_t(d);
    t->byHour = uint8_t(h), t->byMinute = uint8_t(mi);
    // A recording that reaches midnight ends at "24:00": the request gets the last second of the day.
    if (h == 24) t->byHour = 23, t->byMinute = 59, t->bySecond = 59;
    return true;
}

}  // namespace

SpeedStep NextSpeedStep(int step, bool faster)
{
    struct Row {
        int step;
        SpeedStep slower, faster;
    };
    // The value sent is the size of the new step. Positive steps go out with code 3 and negative
    // ones with code 4; step 0 uses either, depending on the row: slower from 2 gives {0, 4, 0},
    // faster from 16 gives {0, 3, 0}.
    static const Row kTable[] = {
        {16, {8, 3, 8}, {0, 3, 0}},      {8, {4, 3, 4}, {16, 3, 16}},  {4, {2, 3, 2}, {8, 3, 8}},
        {2, {0, 4, 0}, {4, 3, 4}},       {0, {-2, 4, 2}, {2, 3, 2}},   {-2, {-4, 4, 4}, {0, 4, 0}},
        {-4, {-8, 4, 8}, {-2, 4, 2}},    {-8, {-16, 4, 16}, {-4, 4, 4}}, {-16, {0, 4, 0}, {-8, 4, 8}},
    };
    for (const Row& r : kTable)
        if (r.step == step) return faster ? r.faster : r.slower;
    return {0, 3, 0};
}

int SearchRecFileThreadProc(CVideoPlayBackMngControl* control, unsigned generation)
{
    control->SearchRecFiles(generation);
    return 0;
}

CVideoPlayBackMngControl::~CVideoPlayBackMngControl() = default;

void CVideoPlayBackMngControl::SetCallbacks(DeviceCountCallback count, DeviceNameCallback name,
                                            PageStatusCallback status, PageCountCallback segments,
                                            PlaybackSegmentTextCallback text)
{
    // The callbacks are called with this lock held, so once this method returns no other thread is
    // still inside an old one.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pfnDeviceCount = count;
    m_pfnDeviceName = name;
    m_pfnStatus = status;
    m_pfnSegments = segments;
    m_pfnText = text;
}

void CVideoPlayBackMngControl::Init(video::ImageSink* videoWindow)
{
    ORVANTIS_SetRecFilehDataCallbak(&CVideoPlayBackMngControl::OnRecordedFrame);
    ORVANTIS_SetRecFilehSeacrhCallbak(&CVideoPlayBackMngControl::OnRecordedFileList);
    video::PlayerOpenPort(kPlaybackPort, videoWindow, 1);
    // The port is set playing here because PlaySegment only sends a request to the terminal and
    // does not start the player.
    video::PlayerPlay(kPlaybackPort);
}

void CVideoPlayBackMngControl::OnDeviceStatus(int online, _stDeviceInfo terminal)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (online != 0 && online != 1) return;
    FollowDeviceStatus(m_vecDevices, online, terminal);
    // The count goes out first because the page empties its chooser on it. The names then fill the
    // chooser in list order, which makes a chooser position an index into m_vecDevices.
    if (m_pfnDeviceCount) m_pfnDeviceCount(int(m_vecDevices.size()));
    for (const _stDeviceInfo& d : m_vecDevices)
        if (m_pfnDeviceName) m_pfnDeviceName(FieldText(d.szDeviceName, sizeof d.szDeviceName).c_str());
}

void* CVideoPlayBackMngControl::GetDeviceHandle(int position)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return position >= 0 && position < int(m_vecDevices.size()) ? m_vecDevices[position].hHandle : nullptr;
}

int CVideoPlayBackMngControl::GetDeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return int(m_vecDevices.size());
}

unsigned CVideoPlayBackMngControl::SetSearch(const _stRecFileQuery& query, void* handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_stQuery = query;
    m_hDevice = handle;
    // The raised generation makes an answer to an older search fail the test in
    // OnRecordedFileList. The first value is 1, which leaves 0 free to mean that no answer is
    // awaited.
    return ++m_nGeneration;
}

void CVideoPlayBackMngControl::SearchRecFiles(unsigned generation)
{
    // One request at a time: the library's answer carries nothing that names its search.
    std::lock_guard<std::mutex> serial(m_searchLock);
    void* handle;
    _stRecFileQuery query;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (generation != m_nGeneration) return;  // a newer search follows and reports for both
        handle = m_hDevice;
        query = m_stQuery;
        m_nAnswering = generation;
        ClearResults();
    }
    CRedundance::WriteSystemLog(LANG_KEY("Video search", "SYSTEM LOG"), LOG_VIDEO_SEARCH, 0, 0);
    // m_lock must not be held here: the answer comes on the library's thread during this call, and
    // OnRecordedFileList needs the lock to take it.
    const int result = ORVANTIS_SearchRecFile(handle, &query, 0);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nAnswering = 0;
    // A time-out, a lost terminal or a refused request: the search ends with "No Data".
    if (result != 1 && generation == m_nGeneration && m_pfnStatus) m_pfnStatus(PAGE_STATUS_NO_DATA);
}

void CVideoPlayBackMngControl::ClearResults()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // With its texts emptied, a place makes PlaySegment return 3 until a page fills it again.
    std::memset(m_szBegin, 0, sizeof m_szBegin);
    std::memset(m_szEnd, 0, sizeof m_szEnd);
    m_vecItems.clear();
    m_vecItems.shrink_to_fit();
    m_nSegments = 0;
}

int CVideoPlayBackMngControl::OnRecordedFileList(void* handle, const char* data, int count)
{
    CVideoPlayBackMngControl* c = GetInstance();
    std::lock_guard<std::recursive_mutex> lock(c->m_lock);
    // Only the answer of the search in progress, from the searched terminal.
    if (c->m_nAnswering == 0 || c->m_nAnswering != c->m_nGeneration || handle != c->m_hDevice) return 1;
    if (count <= 0 || !data) {
        if (c->m_pfnStatus) c->m_pfnStatus(PAGE_STATUS_NO_DATA);
        return 1;
    }
    c->OnFileList(count, data);
    return 1;
}

void CVideoPlayBackMngControl::OnFileList(int count, const char* data)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The entries are copied, so data need only stay valid until this method returns.
    m_vecItems.assign(reinterpret_cast<const _stRecFileItem*>(data),
                      reinterpret_cast<const _stRecFileItem*>(data) + std::max(count, 0));
    m_nSegments = CountSegmentsLocked();
    // The texts of the first page go out before the count, which shows their buttons.
    BuildSegmentPage(0);
    if (m_nSegments == 0) {
        if (m_pfnStatus) m_pfnStatus(PAGE_STATUS_NO_DATA);
    } else if (m_pfnSegments) {
        m_pfnSegments(m_nSegments);
    }
}

int CVideoPlayBackMngControl::CountSegments()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return CountSegmentsLocked();
}

int CVideoPlayBackMngControl::CountSegmentsLocked() const
{
    int n = 0;
    WalkSegments(m_vecItems, [&](const Segment&) {
        ++n;
        return true;
    });
    return n;
}

void CVideoPlayBackMngControl::BuildSegmentPage(int first)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::memset(m_szBegin, 0, sizeof m_szBegin);
    std::memset(m_szEnd, 0, sizeof m_szEnd);
    int i = 0;
    WalkSegments(m_vecItems, [&](const Segment& s) {
        // i numbers the segments across all items. With first = 6, segments 6 to 11 fill places 0
        // to 5 and segment 12 ends the walk.
        if (i - first >= kSegmentsPerPage) return false;
        if (i >= first) {
            FormatTime(m_szBegin[i - first], s.year, s.month, s.day, s.beginHour, s.beginMinute);
            FormatTime(m_szEnd[i - first], s.year, s.month, s.day, s.endHour, s.endMinute);
        }
        ++i;
        return true;
    });
    if (!m_pfnText) return;
    for (int k = 0; k < kSegmentsPerPage; ++k) {
        if (!m_szBegin[k][0] || !m_szEnd[k][0]) continue;
        char text[80];
        std::snprintf(text, sizeof text, "%s--%s", m_szBegin[k], m_szEnd[k]);
        m_pfnText(k, text);
    }
}

int CVideoPlayBackMngControl::PlaySegment(int label)
{
    _stPlayBackRequest request{};
    void* handle;
    {
        // The texts are parsed under the lock because a new answer may rewrite them; it is
        // released before the log and the library are called.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        handle = m_hDevice;
        if (!handle) return 2;
        if (label < 0 || label >= kSegmentsPerPage || !ParseTime(m_szBegin[label], &request.stBeginTime) ||
            !ParseTime(m_szEnd[label], &request.stEndTime))
            return 3;
    }
    CRedundance::WriteSystemLog(LANG_KEY("Video playback", "SYSTEM LOG"), LOG_VIDEO_PLAYBACK, 0, 0);
    request.dwValue = 6021;
    ORVANTIS_PlayBackByTime(handle, &request, 0);
    return 1;
}

int CVideoPlayBackMngControl::StopPlayback()
{
    void* handle = SearchHandle();
    if (!handle) return 2;
    ORVANTIS_PlayBackStop(handle);
    // Port 0 stays open; what the stopped playback still had on its way is dropped.
    video::PlayerStop(kPlaybackPort);
    video::PlayerPlay(kPlaybackPort);
    return 1;
}

int CVideoPlayBackMngControl::ControlPlayback(int code, int value)
{
    void* handle = SearchHandle();
    if (!handle) return 2;
    // Codes 0 and 1 go out with value 0 whatever the caller passed; codes other than 0, 1, 3 and 4
    // are not sent.
    if (code == 0 || code == 1) ORVANTIS_PlayBackControl(handle, code, 0);
    else if (code == 3 || code == 4) ORVANTIS_PlayBackControl(handle, code, value);
    return 1;
}

int CVideoPlayBackMngControl::OnRecordedFrame(void*, const void* block)
{
    if (!block) return 1;
    const auto* b = static_cast<const uint8_t*>(block);
    const uint8_t kind = b[3];
    if (orv::le::Get16(b) != 0 || b[2] != 1 || (kind != 11 && kind != 13 && kind != 14)) {
        // The counter is atomic because this callback runs without the lock.
        ++GetInstance()->m_nDroppedBlocks;
        return 1;
    }
    // The length at offset 4 leaves out 12 bytes of the block: a length of 1000 hands 1012 bytes
    // to the player.
    video::PlayerInputData(kPlaybackPort, block, orv::le::Get32(b + 4) + 12, 0, 0);
    return 1;
}

std::string CVideoPlayBackMngControl::BeginText(int k)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The returned string is built before the lock is released, so the caller gets a copy that a
    // later page cannot change.
    return k >= 0 && k < kSegmentsPerPage ? m_szBegin[k] : "";
}

std::string CVideoPlayBackMngControl::EndText(int k)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return k >= 0 && k < kSegmentsPerPage ? m_szEnd[k] : "";
}

void* CVideoPlayBackMngControl::SearchHandle()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_hDevice;
}

int CVideoPlayBackMngControl::SegmentCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nSegments;
}
