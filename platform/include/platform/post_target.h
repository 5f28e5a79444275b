#pragma once
// A way for another thread to post to one window of one loop. A post target is taken on the GUI
// thread and then copied freely; its posts go to that window of that loop and nowhere else, and
// simply fail once the window or the loop is gone.

#include "platform/types.h"

#include <cstdint>
#include <memory>

namespace platform {

class MessageQueue;

class PostTarget {
public:
    // A target that names no window: its posts fail.
    PostTarget() = default;

    // Any thread: queues the message for the window and wakes its loop; false when the window or
    // its loop is gone (or the target names no window).
    bool post(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const;

    // Any thread.
    Handle window() const { return window_; }

private:
    friend PostTarget postTarget(Handle window);
    PostTarget(std::shared_ptr<MessageQueue> queue, Handle window) : queue_(std::move(queue)), window_(window) {}

    std::shared_ptr<MessageQueue> queue_;
    Handle window_ = 0;
};

// GUI thread: a post target for `window` of the calling thread's loop; one that names no window
// when `window` is not a window of it.
PostTarget postTarget(Handle window);

} // namespace platform
