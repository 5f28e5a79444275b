#pragma once
// Descriptor watches: the loop calls back on the GUI thread when a descriptor (a socket, a pipe)
// is ready, between its messages and timers, so code that talks to the network needs no thread
// of its own. Readiness is level-triggered: the callback comes again, loop round after loop
// round, for as long as the descriptor stays ready and watched.
//
// Every function here is for the GUI thread (the thread whose loop watches) only.

#include <functional>

namespace platform {

enum DescriptorEvent : unsigned {
    kDescriptorReadable = 1u << 0,
    kDescriptorWritable = 1u << 1,
};

// Gets the descriptor and the events (DescriptorEvent bits) that are ready. An error or a hang-up
// on the descriptor reports every event watched, so that the callback's own read or write meets
// the error and can handle it. A descriptor closed while it was still watched is reported so once,
// and is then no longer watched.
using DescriptorCallback = std::function<void(int fd, unsigned ready)>;

// Watches `fd` for `events` (DescriptorEvent bits). Watching a descriptor that is watched already
// replaces its events and callback. False for a negative descriptor or no events.
bool watchDescriptor(int fd, unsigned events, DescriptorCallback callback);

// Stops watching `fd`; false when it was not watched. Safe inside any descriptor callback, its
// own included: a callback that was unwatched is not called again.
bool unwatchDescriptor(int fd);

} // namespace platform
