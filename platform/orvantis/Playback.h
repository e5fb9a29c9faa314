#pragma once
// The one recorded-video playback of the process. The frame callback is process-wide and its frames
// name no request, so the library keeps which session and which request the playback belongs to,
// and drops the frames of every other: those a terminal still sends after a stop, and those of an
// earlier playback that arrive after a new one was asked for. Any thread.
#include <cstdint>

namespace orv::playback {

// A playback request is about to go out on `session`; every request of that session numbered from
// `floor` on may carry its frames (the request's own number is not known before it is sent).
void Begin(uint64_t session, uint32_t floor);
// The playback of `session` was stopped: no frame is taken until the next Begin.
void Stop(uint64_t session);
// Whether a frame sent for request `seq` on `session` belongs to the playback now.
bool Current(uint64_t session, uint32_t seq);

}  // namespace orv::playback
