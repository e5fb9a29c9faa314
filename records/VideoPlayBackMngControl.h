#pragma once
// Playback controller: the online terminals for the terminal chooser, the recording search of one
// terminal, the segments of continuous recording cut from its answer (six to a page), and the
// playback requests of the chosen segment, with its frames handed to player port 0.
//
// Segments. A segment is a run of recorded two-minute slots inside one hour of one day; a run
// never continues into the next hour. A slot value of 1 or 17 begins a segment at the slot's first
// minute, 16 at its second; a last slot of 1 ends it at the slot's second minute, 16 or 17 at the
// start of the next slot. A run that begins or ends with any other value is no segment: it is
// neither counted nor listed, so the count always matches the pages.
//
// Threads. OnDeviceStatus runs on the terminal library's status threads and calls the chooser
// callbacks under the lock. A search runs on a worker, one at a time: the answer arrives on the
// library's thread while the worker waits, and is taken only while its search is the newest one
// (a search's generation); an answer of an older search, or of another terminal, is dropped. The
// list, the segment texts and the stored search are guarded by the lock; the page's callbacks only
// post copies to the UI thread. Frames arrive on the library's thread and only feed the player.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "ui/core/MyControl.h"

namespace video {
class ImageSink;
}

using DeviceCountCallback = void (*)(int count);
using DeviceNameCallback = void (*)(const char* name);
using PlaybackSegmentTextCallback = void (*)(int label, const char* text);

constexpr int kSegmentsPerPage = 6;
constexpr int kPlaybackPort = 0;

// One step of the playback speed buttons: the new step and the control code and value to send.
struct SpeedStep {
    int step;
    int code;
    int value;
};
// The speed a slower (faster = false) or faster press leads to from `step` (-16..16); both ends
// wrap to normal speed. A step not in the table goes back to normal.
SpeedStep NextSpeedStep(int step, bool faster);

class CVideoPlayBackMngControl : public TSingleton<CVideoPlayBackMngControl>, public IPlaybackServices {
public:
    virtual ~CVideoPlayBackMngControl();

    // Registers the library's recording callbacks and opens player port 0 on the picture window.
    void Init(video::ImageSink* videoWindow);
    void OnDeviceStatus(int online, _stDeviceInfo terminal) override;
    // The connection handle of the terminal at a 0-based position; null when the list is shorter.
    void* GetDeviceHandle(int position);
    int GetDeviceCount();

    // UI thread: stores the query and the searched terminal for the search about to start, and
    // makes it the newest search. Returns its generation.
    unsigned SetSearch(const _stRecFileQuery& query, void* handle);
    // Worker: the search of generation `generation` (SearchRecFileThreadProc).
    void SearchRecFiles(unsigned generation);
    void ClearResults();
    // The answer of the library (count entries of 752 bytes), taken for the search in progress.
    void OnFileList(int count, const char* data);
    int CountSegments();
    // Fills the texts of segments first .. first + 5 into places 0..5 and reports them.
    void BuildSegmentPage(int first);
    // Plays segment `label` of the current page: 1 sent; 2 no terminal searched; 3 no such segment.
    int PlaySegment(int label);
    // 1 sent, 2 no terminal searched.
    int StopPlayback();
    int ControlPlayback(int code, int value);

    // The segment texts of place k ("%04d/%02d/%02d %02d:%02d"; empty when not in use).
    std::string BeginText(int k);
    std::string EndText(int k);
    void* SearchHandle();
    int SegmentCount();

    void SetCallbacks(DeviceCountCallback count, DeviceNameCallback name, PageStatusCallback status,
                      PageCountCallback segments, PlaybackSegmentTextCallback text);

    // The library's callbacks (any thread).
    static int OnRecordedFileList(void* handle, const char* data, int count);
    static int OnRecordedFrame(void* handle, const void* block);

    // Blocks of the playback left out by kind (tests).
    std::atomic<uint64_t> m_nDroppedBlocks{0};

private:
    int CountSegmentsLocked() const;
    void BuildSegmentPageLocked(int first, std::vector<int>* ready);

    std::vector<_stDeviceInfo> m_vecDevices;
    _stRecFileQuery m_stQuery{};
    void* m_hDevice = nullptr;
    char m_szBegin[kSegmentsPerPage][32] = {};
    char m_szEnd[kSegmentsPerPage][32] = {};
    std::vector<_stRecFileItem> m_vecItems;
    int m_nSegments = 0;
    unsigned m_nGeneration = 0;       // the newest search
    unsigned m_nAnswering = 0;        // the search whose answer is awaited now (0: none)
    DeviceCountCallback m_pfnDeviceCount = nullptr;
    DeviceNameCallback m_pfnDeviceName = nullptr;
    PageStatusCallback m_pfnStatus = nullptr;
    PageCountCallback m_pfnSegments = nullptr;
    PlaybackSegmentTextCallback m_pfnText = nullptr;
    std::recursive_mutex m_lock;
    std::mutex m_searchLock;          // one search request at a time
};

// The worker of a search.
int SearchRecFileThreadProc(CVideoPlayBackMngControl* control, unsigned generation);
