#pragma once
// ui::JobLine: the line a job for many persons or records shows beside its Stop, built here for every
// such job so that each says it in the same words. While the job runs: how far it got ("Adding: 512
// of 50000"). At its end: what it wrote ("Added 1204 of 1205"), then the persons it skipped because
// they were deleted elsewhere and the ones it could not write for another reason ("; 1 person was
// deleted elsewhere; 2 not added"). "Failed" heads the line only when the job itself failed (its
// database work stopped it), never for one person's failure; "Stopped" when a Stop or the program's
// close ended it early.
#include <string>

namespace ui {

struct JobTally {
    enum class Verb { Write, Add, Delete };
    Verb verb = Verb::Write;
    int total = 0;    // targets counted at the start
    int settled = 0;  // targets done so far, written or not (shown while it runs)
    int written = 0;  // of them, written (shown at the end)
    int gone = 0;     // persons skipped as deleted elsewhere
    int refused = 0;  // persons or records not written for another reason
    bool running = false;
    bool stopped = false;
    bool failed = false;  // the job itself failed and ended
};

// The line, in the ANSI code page.
std::string JobLine(const JobTally& tally);

}  // namespace ui
