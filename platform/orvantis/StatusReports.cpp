// The library's callbacks, its counted threads and the status reports that run on one thread of their
// own.
#include "platform/orvantis/Session.h"

namespace orv::lib {

// ---- callbacks ------------------------------------------------------------------------------------

std::atomic<DeviceStatusCallback> gStatusCb{nullptr};
std::atomic<DeviceEventCallback> gEventCb{nullptr};
std::atomic<SearchDataCallback> gSearchCb{nullptr};
std::atomic<UpgradeMessageCallback> gUpgradeCb{nullptr};
std::atomic<RecordedFileListCallback> gFileListCb{nullptr};
std::atomic<RecordedFrameCallback> gFrameCb{nullptr};

thread_local bool tInCallback = false;
thread_local bool tCounted = false;
thread_local uint32_t tEventTicket = 0;
thread_local std::string tRefusalWords;
thread_local const OfflineCause* tOfflineCause = nullptr;
thread_local CallStop tCallStop;
std::atomic<uint64_t> gLinkStops{0};

Threads& AllThreads()
{
    static Threads* t = new Threads;  // outlives every detached thread
    return *t;
}

// ---- status reports -------------------------------------------------------------------------------

namespace {

constexpr int kStatusIdleMs = 30000;  // the status thread ends after this long without a report

struct StatusThread {
    std::mutex mu;
    std::condition_variable cv;  // a report was queued or run, or the thread is to end
    std::deque<std::function<void()>*> reports;
    bool running = false;
    bool ending = false;  // the thread ends as soon as no report waits
};

StatusThread& Status()
{
    static auto* s = new StatusThread;  // outlives every detached thread
    return *s;
}

// Where the answer of the report a thread runs goes: the waiting session's result and flag.
struct ReportAnswer {
    int* result;
    bool* done;
};
thread_local ReportAnswer* tReportAnswer = nullptr;  // the report this thread runs now
thread_local bool tStatusLoop = false;               // this thread runs the status loop

void StatusLoop()
{
    StatusThread& st = Status();
    std::unique_lock<std::mutex> lock(st.mu);
    tStatusLoop = true;
    for (;;) {
        st.cv.wait_for(lock, std::chrono::milliseconds(kStatusIdleMs),
                       [&] { return !st.reports.empty() || st.ending; });
        if (st.reports.empty()) {
            st.running = false;
            return;
        }
        std::function<void()>* report = st.reports.front();
        st.reports.pop_front();
        lock.unlock();
        (*report)();
        lock.lock();
        if (!tStatusLoop) return;  // the loop went on on another thread (AbandonStatusReport)
    }
}

}  // namespace

int ReportStatus(int status, void* handle, const char* desc, std::string* refusal, const OfflineCause* why)
{
    auto cb = gStatusCb.load();
    if (!cb) return 0;
    StatusThread& st = Status();
    int result = 0;
    bool done = false;
    std::function<void()> report = [&] {
        ReportAnswer answer{&result, &done};
        {
            CallbackScope scope;
            tRefusalWords.clear();
            tReportAnswer = &answer;
            tOfflineCause = why;
            const int r = cb(status, handle, desc);
            tOfflineCause = nullptr;
            if (std::exchange(tReportAnswer, nullptr) != &answer) return;  // abandoned, and answered so
            result = r;
            if (refusal) *refusal = std::move(tRefusalWords);
            tRefusalWords.clear();
        }
        std::lock_guard<std::mutex> lock(st.mu);
        done = true;
        st.cv.notify_all();
    };
    std::unique_lock<std::mutex> lock(st.mu);
    st.reports.push_back(&report);
    if (!st.running && !(st.running = AllThreads().Start(StatusLoop))) {
        // No thread to be had: the report runs here, as the others will until one can be made.
        st.reports.pop_back();
        lock.unlock();
        report();
        return result;
    }
    st.cv.notify_all();
    st.cv.wait(lock, [&] { return done; });
    return result;
}

void AbandonStatusReport()
{
    StatusThread& st = Status();
    std::lock_guard<std::mutex> lock(st.mu);
    if (ReportAnswer* answer = std::exchange(tReportAnswer, nullptr)) {
        *answer->result = -1;
        *answer->done = true;
    }
    if (std::exchange(tStatusLoop, false))
        st.running = !st.reports.empty() && AllThreads().Start(StatusLoop);
    st.cv.notify_all();
}

void EndStatusThread(bool ending)
{
    StatusThread& st = Status();
    std::lock_guard<std::mutex> lock(st.mu);
    st.ending = ending;
    st.cv.notify_all();
}

}  // namespace orv::lib
