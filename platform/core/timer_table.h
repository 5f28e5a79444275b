#pragma once
// Window timers keyed by (window, id), on the loop's clock. GUI thread only.
//
// Due timers fire ordered by deadline and then by the order they were set, so equal deadlines
// fire in a fixed order. Only timers armed before a round began fire in it, so a timer re-armed
// by its own handler waits for its next period.

#include "platform/types.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace platform {

class TimerTable {
public:
    // Arms or re-arms the timer; periods below the 10 ms minimum are raised to it.
    void set(Handle window, std::uintptr_t id, std::uint32_t periodMs, std::int64_t now);
    bool kill(Handle window, std::uintptr_t id) { return timers_.erase({window, id}) > 0; }
    bool has(Handle window, std::uintptr_t id) const { return timers_.count({window, id}) > 0; }
    void removeAllOf(Handle window);
    bool empty() const { return timers_.empty(); }
    std::optional<std::int64_t> nextDeadline() const;

    // A new round of firing: returns the mark to hand to takeDue().
    std::uint64_t beginRound() const { return order_; }
    // The timer to fire next in the round begun at `round`, re-armed for its next period, or
    // nothing when none is due at `now`.
    std::optional<std::pair<Handle, std::uintptr_t>> takeDue(std::int64_t now, std::uint64_t round);

private:
    struct Timer {
        std::uint32_t period = 0;
        std::int64_t deadline = 0;
        std::uint64_t order = 0;
    };

    std::map<std::pair<Handle, std::uintptr_t>, Timer> timers_;
    std::uint64_t order_ = 0;
};

} // namespace platform
