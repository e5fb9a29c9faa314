#pragma once
// What a simulated terminal has recorded, and the recorded video it plays back.
//
// The recording index answers the platform's recording search: one _stRecFileItem per day of the
// searched range that holds a recording, with its 24 x 30 slot map (a slot is two minutes; the
// values 1, 16 and 17 tell where a recording starts and ends inside its slot). By default every
// day is recorded from 08:00 to 11:59 and from 13:00 to 17:59 (value 17); a fixture replaces
// that with its own runs, one line each:
//
//   # date       hour first-slot last-slot value
//   2024-05-02   8    0          29        1
//   2024-05-02   10   3          12        16
//
// Playback streams one frame per 100 ms of recorded time, each showing the played time: mostly
// video blocks of kind 11, some of kinds 13 and 14, and now and then a block of kind 12 that is no
// picture (what a player must leave out).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"

namespace sim {

struct RecordingRun {
    int hour = 0;
    int first = 0;  // slots first..last (0..29)
    int last = 29;
    int value = 17;
};

class Recordings {
public:
    // Back to the default schedule.
    void UseDefault();
    // Nothing recorded at all.
    void Clear();
    // Replaces the index with a fixture's runs; false (index unchanged) with the reason.
    bool Load(const std::string& path, std::string* why);
    // The items of the days from begin to end (dates only; at most 366 days).
    std::vector<_stRecFileItem> Items(const _stDateTime& begin, const _stDateTime& end) const;

private:
    mutable std::mutex mu_;
    bool default_ = true;
    std::map<int64_t, std::vector<RecordingRun>> days_;  // by days since 1970-01-01
};

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int y, int m, int d);
void CivilFromDays(int64_t days, int* y, int* m, int* d);

// Sends the recorded video from begin to end (seconds since the epoch) through send (a block: the
// 12-byte stream header and its payload), one frame per 100 ms of recorded time at the speed asked
// for (speed > 0: that many times faster, < 0: that many times slower, 0: normal; at most 64 times
// either way), until stop, the end or a failed send; waits while paused. Returns the video frames
// sent (kinds 11, 13 and 14).
uint64_t StreamRecording(int64_t begin, int64_t end, const std::atomic<bool>& stop, const std::atomic<bool>& pause,
                         const std::atomic<int>& speed,
                         const std::function<bool(const std::vector<uint8_t>& block)>& send);
// One frame of recorded video showing the played time t (seconds since the epoch, local time).
std::vector<uint8_t> RecordedFrame(int64_t t, int width = 320, int height = 180);

}  // namespace sim
