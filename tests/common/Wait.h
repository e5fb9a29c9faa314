#pragma once
// How tests wait: for the state they then judge, never for a time or a number of event-loop turns.
// The bound only ends a wait that will not succeed; it is generous, because the suite also runs on a
// machine under a load of 30 and more, where what takes a millisecond alone can take seconds.
#include <chrono>
#include <thread>

namespace testwait {
inline constexpr int kBoundMs = 60000;
}

// Polls pred (from this thread, every few milliseconds) until it holds or boundMs passes; pred's last
// answer.
template <class Pred>
bool WaitFor(Pred pred, int boundMs = testwait::kBoundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
