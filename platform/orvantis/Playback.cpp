/*
 * One mutex guards a single session, floor and active flag, which Begin overwrites and Current
 * tests together.
 */
#include "platform/orvantis/Playback.h"

#include <mutex>

namespace orv::playback {

namespace {
std::mutex gMu;
bool gActive = false;
uint64_t gSession = 0;
uint32_t gFloor = 0;
}  // namespace

void Begin(uint64_t session, uint32_t floor)
{
    std::lock_guard<std::mutex> lock(gMu);
    gActive = true;
    gSession = session;
    gFloor = floor;
}

void Stop(uint64_t session)
{
    std::lock_guard<std::mutex> lock(gMu);
    // A late Stop(1) after Begin(2, 7) leaves session 2 active.
    if (gSession == session) gActive = false;
}

bool Current(uint64_t session, uint32_t seq)
{
    std::lock_guard<std::mutex> lock(gMu);
    // After Begin(2, 7), request 6 of session 2 is refused and 7 is taken.
    return gActive && session == gSession && seq >= gFloor;
}

}  // namespace orv::playback
