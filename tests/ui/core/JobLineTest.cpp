// The line of a job for many: how the counts and the ways it ended read, in the shared words.
#include <gtest/gtest.h>

#include "common/EnglishTexts.h"
#include "ui/core/JobLine.h"

namespace {
using Verb = ui::JobTally::Verb;
}

// A running job reads by its settled count (500, not the 499 written) and leaves out the one gone;
// an ended job reads by what was written. When both stopped and failed are set, "Failed" wins.
TEST(JobLine, SaysWhatWasWrittenWhomItSkippedAndHowTheJobEnded)
{
    // The expected lines are English literals, so the language must be set before JobLine is
    // called.
    UseEnglishTexts();
    const struct {
        // Settled is written plus gone plus refused in each case, as 7 + 2 + 1 = 10.
        ui::JobTally tally;
        const char* line;
    } cases[] = {
        {{.verb = Verb::Write, .total = 1205, .settled = 500, .written = 499, .gone = 1, .running = true}, "Writing: 500 of 1205"},
        {{.verb = Verb::Write, .total = 1205, .settled = 1205, .written = 1205}, "Written 1205 of 1205"},
        {{.verb = Verb::Add, .total = 10, .settled = 10, .written = 7, .gone = 2, .refused = 1},
         "Added 7 of 10; 2 persons were deleted elsewhere; 1 not added"},
        {{.verb = Verb::Delete, .total = 600, .settled = 256, .written = 255, .refused = 1, .stopped = true},
         "Stopped: 255 of 600 deleted; 1 not deleted"},
        {{.verb = Verb::Write, .total = 1205, .settled = 1000, .written = 999, .gone = 1, .stopped = true, .failed = true},
         "Failed: 999 of 1205 written; 1 person was deleted elsewhere"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::JobLine(c.tally), c.line);
}
