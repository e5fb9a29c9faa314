/*
 * Picks which terminal leaves a full list, and keeps a locked copy of the known terminals whose
 * changes go out through three callbacks. Load replaces the copy and replays it as a reset, a
 * count and the names, while Add sends only the new count and one name. The lookups scan the same
 * vector under the same lock, so they see it either before or after a change.
 */
#include "device/KnownTerminals.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/text/Text.h"

namespace device {
namespace {
std::string Name(const _stDeviceInfo& d) { return FieldText(d.szDeviceName, sizeof d.szDeviceName); }
}  // namespace

int TerminalGivingWay(const std::vector<_stDeviceInfo>& known, const std::vector<_stDeviceInfo>& online,
                      const std::vector<int>& seen)
{
    auto mayGiveWay = [&](const _stDeviceInfo& d) {
        if (d.nAccessType != 0) return false;
        return std::none_of(online.begin(), online.end(),
                            [&](const _stDeviceInfo& o) { return o.dwDeviceID == d.dwDeviceID; });
    };
    std::unordered_map<int, size_t> at;  // the first entry of each id
    // Walking backwards lets the lowest index overwrite later ones: ids 7, 9, 7 leave 7 at index
    // 0. The test runs before the decrement, so an empty list is skipped.
    for (size_t i = known.size(); i-- > 0;) at[known[i].dwDeviceID] = i;
    // With known 5, 8, 9, seen 8, 5 and 8 online, 8 is passed over and index 0 is returned. Ids no
    // longer in known are skipped.
    for (int id : seen) {
        const auto it = at.find(id);
        if (it != at.end() && mayGiveWay(known[it->second])) return static_cast<int>(it->second);
    }
    const std::unordered_set<int> stored(seen.begin(), seen.end());
    for (size_t i = 0; i < known.size(); ++i)
        if (!stored.count(known[i].dwDeviceID) && mayGiveWay(known[i])) return static_cast<int>(i);
    return -1;
}

uint64_t KnownTerminals::SetCallbacks(ResetCallback reset, CountCallback count, NameCallback added)
{
    std::lock_guard lock(lock_);
    onReset_ = std::move(reset);
    onCount_ = std::move(count);
    onAdded_ = std::move(added);
    return ++setting_;
}

void KnownTerminals::TakeBackCallbacks(uint64_t setting)
{
    std::lock_guard lock(lock_);
    // An owner that lets go late, after another has set its callbacks, holds an older number and
    // must not clear the newer ones.
    if (setting != setting_) return;
    onReset_ = {};
    onCount_ = {};
    onAdded_ = {};
}

bool KnownTerminals::Followed() const
{
    std::lock_guard lock(lock_);
    return onReset_ || onCount_ || onAdded_;
}

void KnownTerminals::Load()
{
    std::vector<_stDeviceInfo> devices;
    // Without a controller the list becomes empty, and is still announced as a reset and a count
    // of 0.
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) link->GetDeviceList(devices);
    std::lock_guard lock(lock_);
    list_ = std::move(devices);
    // The mutex is not recursive: a callback that calls back into this object on the same thread
    // would deadlock.
    if (onReset_) onReset_();
    if (onCount_) onCount_(static_cast<int>(list_.size()));
    if (onAdded_)
        for (const _stDeviceInfo& d : list_) onAdded_(Name(d));
}

void KnownTerminals::Add(const _stDeviceInfo& entry)
{
    std::lock_guard lock(lock_);
    // A terminal read with the whole list a moment ago is not added twice.
    for (const _stDeviceInfo& d : list_)
        if (d.dwDeviceID == entry.dwDeviceID) return;
    list_.push_back(entry);
    if (onCount_) onCount_(static_cast<int>(list_.size()));
    if (onAdded_) onAdded_(Name(entry));
}

int KnownTerminals::IdAt(int position) const
{
    std::lock_guard lock(lock_);
    if (position < 1 || position > static_cast<int>(list_.size())) return 0;
    return list_[position - 1].dwDeviceID;
}

std::string KnownTerminals::NameOf(int deviceId) const
{
    std::lock_guard lock(lock_);
    for (const _stDeviceInfo& d : list_)
        if (d.dwDeviceID == deviceId) return Name(d);
    return {};
}

int KnownTerminals::Count() const
{
    std::lock_guard lock(lock_);
    return static_cast<int>(list_.size());
}

std::vector<_stDeviceInfo> KnownTerminals::List() const
{
    std::lock_guard lock(lock_);
    return list_;
}

}  // namespace device
