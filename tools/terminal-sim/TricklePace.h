#pragma once
// How the bytes of a hostile terminal's frame come: the simulator's `trickle` command and the tests
// that play such a terminal by hand send them on this schedule.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sim {

struct TricklePace {
    double perSecond = 1;  // a steady pace, bytes a second
    double decay = 0;      // when above 0, instead: what is still to come shrinks by this factor each second
    uint64_t stallAt = std::numeric_limits<uint64_t>::max();  // no byte beyond this many comes (the link stays)

    // How many of a frame's bytes are due seconds after its header went.
    uint64_t Due(uint64_t bytes, double seconds) const
    {
        // A decaying frame's last byte never comes.
        const double whole = decay > 0 ? double(bytes) - 1 : double(bytes);
        const double due = decay > 0 ? double(bytes) * (1 - std::pow(decay, seconds)) : seconds * perSecond;
        return std::min(stallAt, uint64_t(std::clamp(due, 0.0, whole)));
    }
};

}  // namespace sim
