#pragma once
// What a backend's message pump does for the loop: tell the time, wait for work, and wake a wait.
// The queue, the timers, the descriptor watches and the modal loops live above it, in the shared
// MessageLoop, so every backend serves them the same way.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// A descriptor the loop wants to hear about, and the events (DescriptorEvent bits) wanted.
struct WatchedDescriptor {
    int fd = -1;
    unsigned events = 0;
    // Waits for other processes that may never come (a published window's socket): it alone
    // gives a loop nothing to expect.
    bool background = false;
};

class Pump {
public:
    virtual ~Pump() = default;

    // GUI thread: milliseconds on the loop's clock.
    virtual std::int64_t now() = 0;

    // GUI thread: blocks until the deadline (on the loop's clock) has come, wake() was called, a
    // watched descriptor is ready, or native events were handled. Without a deadline it waits for
    // one of the others. The loop serves what is ready itself once this returns.
    virtual void waitForWork(std::optional<std::int64_t> deadline) = 0;

    // Any thread: ends the current wait, or the next one if none is under way.
    virtual void wake() = 0;

    // GUI thread: the descriptors to wait on from now on (the whole set each time).
    virtual void watchDescriptors(const std::vector<WatchedDescriptor>& watched) = 0;
};

} // namespace platform
