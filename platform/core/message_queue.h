#pragma once
// The posted messages of one loop and the windows that may receive them. Shared (through
// PostTarget) with the threads that post to the loop, so it outlives the loop: once the loop has
// shut it down, every post fails instead of reaching a loop that is gone.

#include "platform/window.h"
#include "pump.h"

#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace platform {

class MessageQueue {
public:
    explicit MessageQueue(Pump& pump) : pump_(&pump) {}
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // GUI thread: `window` may receive posts from now on.
    void open(Handle window);
    // GUI thread: `window` receives no more posts, and those waiting for it are dropped.
    void close(Handle window);
    // GUI thread, as the loop goes: every post fails from now on, and the pump is not woken again.
    void shutDown();

    // Any thread: queues the message and wakes the pump; false when the window cannot receive it.
    bool post(const Message& message);

    // GUI thread.
    bool accepts(Handle window) const;
    bool empty() const;
    std::optional<Message> take();
    // GUI thread: drops the waiting posts of `message` to `window` with this wParam (the
    // notifications of a socket or a lookup that is gone).
    void drop(Handle window, std::uint32_t message, WParam wParam);

private:
    mutable std::mutex mutex_;
    Pump* pump_;   // null once shut down
    std::deque<Message> queue_;
    std::unordered_set<Handle> open_;
};

} // namespace platform
