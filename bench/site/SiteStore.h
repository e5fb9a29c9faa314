#pragma once
// A large site's program folder, made in a minute or two: departments in both databases, staff with
// their attendance users and a month of schedules, visitors, pass records (one every 7 seconds up to a
// day ago, nine in ten by staff), snapshots (all of today), a month of punches for every user, one
// leave, one overtime, one replenishment and one temporary schedule for every user in the month's last
// 15 days, and the home page's statistics of a busy day (every person counted once). Persons,
// departments, users and their records are written by the store's and the attendance database's own
// calls (the same fields the editors and the department page write), the
// many rows of records, snapshots and punches by one prepared statement in one transaction each. Every
// picture reference points at one face picture appended to each picture folder, so every page shows
// pictures that decode.
//
// The folder must hold Config/ with the language files (the platform's start wants them); Data/ must
// not exist yet. The store and the attendance database are opened and closed here: no platform may run
// on the folder meanwhile.
#include <string>

namespace site {

struct Size {
    int persons = 100000;     // staff first (customize ids 1..staff), then visitors
    int staff = 50000;        // each with an attendance user, a schedule and punches
    int departments = 1000;   // staff spread over them in turn
    int records = 1000000;    // pass records, ids of persons (some of strangers)
    int snapshots = 100000;
    int days = 30;            // the month of schedules and punches: the days before today
    bool users = true;        // false: no attendance users, schedules or punches (a start's mend makes the users)
};

// What Build made, for the probe's lines.
struct Made {
    double seconds = 0;
    long long punches = 0;
    std::string firstDay, lastDay;  // the month's first and last day ("YYYY-MM-DD")
};

// Fills the program folder; false with the reason when a step failed (the folder is then unusable).
bool Build(const std::string& programFolder, const Size& size, Made& made, std::string& why);

}  // namespace site
