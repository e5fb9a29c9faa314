/*
 * Keeps an index of recorded slots by day, answers searches from it, and plays back synthetic
 * video paced by a speed setting. Load, UseDefault and Clear replace the index and Items reads it,
 * all under one mutex. Days are keyed by a plain day number, so Items can step through a range and
 * turn each number back into a date. StreamRecording does not consult the index: it plays whatever
 * span it is given.
 */
#include "tools/terminal-sim/VideoRecordings.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <thread>

#include "platform/video/LiveProtocol.h"
#include "tools/terminal-sim/NamedFile.h"

namespace sim {

int64_t DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the year's end. For 1970-01-01 this
    // gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so 10 and 11 are January and February of the following year.
    // Day 0 gives doy 306 and mp 10, hence 1 January, and the year 1969 is raised to 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2));
}

void Recordings::UseDefault()
{
    std::lock_guard<std::mutex> lock(mu_);
    default_ = true;
    days_.clear();
}

void Recordings::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    default_ = false;
    days_.clear();
}

bool Recordings::Load(const std::string& path, std::string* why)
{
    // A year of runs, every hour of every day, with words beside them, is far less.
    constexpr size_t kMaxFile = 1 << 20;
    std::string text;
    if (std::string unread = ReadNamedFile(path, kMaxFile, &text); !unread.empty()) {
        *why = "cannot read " + path + ": " + unread;
        return false;
    }
    std::istringstream in(text);
    // Filled without the lock and moved in at the end, so a bad line leaves the index untouched
    // and searches do not wait for the parsing.
    std::map<int64_t, std::vector<RecordingRun>> days;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string date;
        RecordingRun r;
        if (!(fields >> date)) continue;
        int y = 0, mo = 0, d = 0;
        char extra = 0;
        // The %c makes sscanf return 4 when anything follows the date, as in "2024-05-02x", and
        // the last read refuses a further field after the value.
        const bool ok = std::sscanf(date.c_str(), "%d-%d-%d%c", &y, &mo, &d, &extra) == 3 && y >= 1970 &&
                        y <= 2100 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 &&
                        bool(fields >> r.hour >> r.first >> r.last >> r.value) && !(fields >> extra) &&
                        r.hour >= 0 && r.hour < 24 && r.first >= 0 && r.first <= r.last && r.last < 30 &&
                        r.value >= 1 && r.value <= 255;
        if (!ok) {
            *why = path + ":" + std::to_string(n) + ": want 'YYYY-MM-DD hour first last value'";
            return false;
        }
        // Lines for the same day add up; where their slots overlap, Items lets the later line win.
        days[DaysFromCivil(y, mo, d)].push_back(r);
    }
    std::lock_guard<std::mutex> lock(mu_);
    default_ = false;
    days_ = std::move(days);
    return true;
}

std::vector<_stRecFileItem> Recordings::Items(const _stDateTime& begin, const _stDateTime& end) const
{
    std::vector<_stRecFileItem> out;
    const int64_t first = DaysFromCivil(begin.wYear, begin.byMonth, begin.byDay);
    // Both ends are included, so first + 365 allows 366 days. An end before begin gives an empty
    // result.
    const int64_t last = std::min(DaysFromCivil(end.wYear, end.byMonth, end.byDay), first + 365);
    std::lock_guard<std::mutex> lock(mu_);
    for (int64_t day = first; day <= last; ++day) {
        _stRecFileItem item{};
        std::vector<RecordingRun> runs;
        if (default_) {
            runs = {{8, 0, 29, 17}, {9, 0, 29, 17}, {10, 0, 29, 17}, {11, 0, 29, 17}, {13, 0, 29, 17},
                    {14, 0, 29, 17}, {15, 0, 29, 17}, {16, 0, 29, 17}, {17, 0, 29, 17}};
        } else if (auto it = days_.find(day); it != days_.end()) {
            runs = it->second;
        }
        if (runs.empty()) continue;
        // The map runs hour by hour, 30 slots each: hour 8, slot 3 is entry 243, the two minutes
        // from 08:06.
        for (const RecordingRun& r : runs)
            for (int s = r.first; s <= r.last; ++s) item.byMap[30 * r.hour + s] = uint8_t(r.value);
        int y, m, d;
        CivilFromDays(day, &y, &m, &d);
        item.wYear = uint16_t(y), item.byMonth = uint8_t(m), item.byDay = uint8_t(d);
        out.push_back(item);
    }
    return out;
}

std::vector<uint8_t> RecordedFrame(int64_t t, int width, int height)
{
    cv::Mat img(height, width, CV_8UC3, cv::Scalar(70, 45, 25));
    cv::rectangle(img, {0, height * 2 / 3}, {width, height}, cv::Scalar(40, 90, 60), cv::FILLED);
    const time_t tt = time_t(t);
    tm lt{};
    ::localtime_r(&tt, &lt);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &lt);
    cv::putText(img, text, {10, height / 2}, cv::FONT_HERSHEY_SIMPLEX, width / 640.0, cv::Scalar(255, 255, 255), 1);
    std::vector<uint8_t> out;
    cv::imencode(".jpg", img, out, {cv::IMWRITE_JPEG_QUALITY, 80});
    return out;
}

uint64_t StreamRecording(int64_t begin, int64_t end, const std::atomic<bool>& stop, const std::atomic<bool>& pause,
                         const std::atomic<int>& speed,
                         const std::function<bool(const std::vector<uint8_t>& block)>& send)
{
    using video::live::kBlockHeaderSize;
    auto block = [](uint8_t kind, uint32_t n, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> b(kBlockHeaderSize + payload.size());
        video::live::PutBlockHeader(b.data(), 0, 1, kind, uint32_t(payload.size()), n);
        std::copy(payload.begin(), payload.end(), b.begin() + kBlockHeaderSize);
        return b;
    };
    const std::vector<uint8_t> sound(160, 0x55);  // a kind-12 block: no picture
    int64_t playedMs = begin * 1000;
    const int64_t endMs = end * 1000;
    uint64_t n = 0;
    // The end is included: begin equal to end sends one frame, and a span of one second sends 11.
    while (!stop && playedMs <= endMs) {
        // The played position stands still during a pause, and stop is still checked every 10 ms.
        if (pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A sound block goes just before every eighth frame, carries that frame's number and is
        // not counted in n.
        if (n % 8 == 7 && !send(block(12, uint32_t(n), sound))) break;
        const uint8_t kind = n % 10 == 4 ? 13 : n % 10 == 9 ? 14 : 11;
        if (!send(block(kind, uint32_t(n), RecordedFrame(playedMs / 1000)))) break;
        ++n;
        playedMs += 100;
        const int s = std::clamp(speed.load(), -64, 64);
        // Speed 4 waits 25 ms between frames and -4 waits 400 ms. The clamp to 64 keeps the wait
        // at 1 ms or more.
        const int waitMs = s > 0 ? 100 / s : s < 0 ? 100 * -s : 100;
        // Sleeping in slices of at most 10 ms lets stop cut short even the 6400 ms wait at -64; a
        // new speed or a pause takes effect after the wait.
        for (int w = 0; w < waitMs && !stop; w += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, waitMs - w)));
    }
    return n;
}

}  // namespace sim
