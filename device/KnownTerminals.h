#pragma once
// device::KnownTerminals: a page controller's own copy of the known terminals (the stored ones and
// those that came online, COrvantisMngPlateformControl::GetDeviceList), in the order of the page's
// terminal chooser after its "All" item. The terminal link keeps it current through the controller's
// IDeviceListFollower: a terminal known for the first time is appended, a changed list is read again.
// Each change is announced in the order it happens: a reset (the page empties its chooser down to
// "All"), then the count and the name of each terminal appended.
//
// Threads: any. One lock guards the list and the callbacks; the callbacks are called under it and
// only post copies to the UI thread, so a chooser follows the list entry by entry. The lock is taken
// before the main controller's, never the other way round.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"

namespace device {

// The rule of the platform's list of known terminals (COrvantisMngPlateformControl::kMaxKnown of
// them): when a terminal new to a full list comes online, the known terminal seen longest ago gives
// way to it, except one online now (online) or one the operator marked as an entrance or exit. seen:
// the stored terminals' ids, the one seen longest ago first; a known terminal the store does not hold
// counts as seen after all of them. Its index in known, or -1 when none may give way.
int TerminalGivingWay(const std::vector<_stDeviceInfo>& known, const std::vector<_stDeviceInfo>& online,
                      const std::vector<int>& seen);

class KnownTerminals {
public:
    using ResetCallback = std::function<void()>;
    using CountCallback = std::function<void(int count)>;
    using NameCallback = std::function<void(const std::string& name)>;

    // Empty functions take them back. Returns the number of this setting (each setting a new one).
    uint64_t SetCallbacks(ResetCallback reset, CountCallback count, NameCallback added);
    // Takes the callbacks back when they are still those of the setting numbered; waits for an
    // announcement under way.
    void TakeBackCallbacks(uint64_t setting);
    // Whether a page follows the list (any callback set).
    bool Followed() const;
    // Reads the known terminals again and announces them from the start.
    void Load();
    // Appends a terminal not held yet and announces it.
    void Add(const _stDeviceInfo& entry);
    // Terminal id of chooser position 1..count; 0 for position 0 ("All") or past the list.
    int IdAt(int position) const;
    // Name of the first held terminal with the id (ANSI); empty when none has it.
    std::string NameOf(int deviceId) const;
    int Count() const;
    std::vector<_stDeviceInfo> List() const;

private:
    mutable std::mutex lock_;
    std::vector<_stDeviceInfo> list_;
    ResetCallback onReset_;
    CountCallback onCount_;
    NameCallback onAdded_;
    uint64_t setting_ = 0;
};

}  // namespace device
