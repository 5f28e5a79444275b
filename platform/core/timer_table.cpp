/*
 * Keeps timers in a map keyed by window and id. Each timer has a period, a next deadline and an
 * order stamp drawn from one shared counter. set() and takeDue() both stamp the timer anew, and
 * this is how beginRound() and takeDue() keep timers armed during a round out of that round.
 */
#include "timer_table.h"

namespace platform {

void TimerTable::set(Handle window, std::uintptr_t id, std::uint32_t periodMs, std::int64_t now)
{
    // Like the desktop's own timers, none fires more often than every 10 ms; this also keeps a
    // 0 ms timer from starving the loop.
    constexpr std::uint32_t kMinimumPeriod = 10;
    Timer& timer = timers_[{window, id}];
    timer.period = periodMs < kMinimumPeriod ? kMinimumPeriod : periodMs;
    // Example: set at now 1000 with a period of 5 gives period 10 and deadline 1010.
    timer.deadline = now + timer.period;
    timer.order = order_++;
}

void TimerTable::removeAllOf(Handle window)
{
    std::erase_if(timers_, [window](const auto& entry) { return entry.first.first == window; });
}

std::optional<std::int64_t> TimerTable::nextDeadline() const
{
    std::optional<std::int64_t> next;
    for (const auto& [key, timer] : timers_)
        if (!next || timer.deadline < *next)
            next = timer.deadline;
    return next;
}

std::optional<std::pair<Handle, std::uintptr_t>> TimerTable::takeDue(std::int64_t now, std::uint64_t round)
{
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        const Timer& timer = it->second;
        // A stamp at or after the round's mark means the timer was set or fired during this round,
        // so it waits.
        if (timer.deadline > now || timer.order >= round)
            continue;
        if (due == timers_.end() || timer.deadline < due->second.deadline ||
            (timer.deadline == due->second.deadline && timer.order < due->second.order))
            due = it;
    }
    if (due == timers_.end())
        return std::nullopt;
    // Re-armed from now rather than from the old deadline, so a timer served late does not fire
    // repeatedly to catch up.
    due->second.deadline = now + due->second.period;
    due->second.order = order_++;
    return due->first;
}

} // namespace platform
