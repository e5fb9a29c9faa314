#pragma once
// A page's terminal chooser kept in step with its controller's copy of the known terminals
// (device::KnownTerminals): a reset empties it down to its "All" item, each name announced is appended;
// opened, it shows its rows up to the rows its page gave it or, given none, up to three. The announcements come on any thread; each is
// posted, in order, to the UI thread and applied while the page lives. UI thread; the page holds the
// TerminalFollowing returned as a member, which takes the callbacks back as the page goes.
#include <cstdint>

#include "device/KnownTerminals.h"
#include "platform/text/Language.h"

class CComboboxEx;
class QWidget;

namespace device {

// Owns one setting of a KnownTerminals' callbacks: destroyed or assigned over, it takes them back
// unless another follower has set its own since. Movable, not copyable; empty when default-made.
class TerminalFollowing {
public:
    TerminalFollowing() = default;
    TerminalFollowing(KnownTerminals& terminals, uint64_t setting) : terminals_(&terminals), setting_(setting) {}
    TerminalFollowing(TerminalFollowing&& other) noexcept { Adopt(other); }
    TerminalFollowing& operator=(TerminalFollowing&& other) noexcept
    {
        if (this != &other) {
            Release();
            Adopt(other);
        }
        return *this;
    }
    TerminalFollowing(const TerminalFollowing&) = delete;
    TerminalFollowing& operator=(const TerminalFollowing&) = delete;
    ~TerminalFollowing() { Release(); }

private:
    void Adopt(TerminalFollowing& other)
    {
        terminals_ = other.terminals_;
        setting_ = other.setting_;
        other.terminals_ = nullptr;
    }
    void Release()
    {
        if (terminals_) terminals_->TakeBackCallbacks(setting_);
        terminals_ = nullptr;
    }

    KnownTerminals* terminals_ = nullptr;
    uint64_t setting_ = 0;
};

[[nodiscard]] TerminalFollowing FollowKnownTerminals(QWidget* page, CComboboxEx* chooser, KnownTerminals& terminals,
                                                     LangKey allItem);

}  // namespace device
