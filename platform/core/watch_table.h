#pragma once
// The descriptors a loop watches, and serving the ones that are ready. GUI thread only.

#include "platform/descriptor_watch.h"
#include "pump.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform {

class WatchTable {
public:
    // Tells `pump` the set of descriptors whenever it changes.
    explicit WatchTable(Pump& pump) : pump_(pump) {}
    WatchTable(const WatchTable&) = delete;
    WatchTable& operator=(const WatchTable&) = delete;

    // A `background` watch waits for something that may never come (WatchedDescriptor).
    bool watch(int fd, unsigned events, DescriptorCallback callback, bool background = false);
    bool unwatch(int fd);
    bool empty() const { return watches_.empty(); }
    std::vector<WatchedDescriptor> watched() const;

    // Asks the system, without waiting, which watched descriptors are ready and calls their
    // callbacks. True when any was called.
    bool serveReady();
    // How many callbacks have been called so far: tests wait for this to move.
    std::uint64_t served() const { return served_; }

    // The poll() events that stand for DescriptorEvent bits.
    static short pollEvents(unsigned events);

private:
    struct Watch {
        unsigned events = 0;
        bool background = false;
        // Shared, so that a callback that unwatches or replaces itself runs to its end.
        std::shared_ptr<DescriptorCallback> callback;
        std::uint64_t generation = 0;
    };

    void announce();

    Pump& pump_;
    std::map<int, Watch> watches_;
    std::uint64_t nextGeneration_ = 0;
    std::uint64_t served_ = 0;
};

} // namespace platform
