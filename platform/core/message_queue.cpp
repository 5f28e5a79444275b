/*
 * Keeps the posted messages of one loop under a single mutex, shared by posting threads and the
 * GUI thread. post() succeeds only while a pump is set and the target window is open. shutDown()
 * clears both, so every later post fails. The GUI thread drains messages first in, first out
 * through take(), and close() and drop() remove waiting messages that must no longer arrive.
 */
#include "message_queue.h"

namespace platform {

void MessageQueue::open(Handle window)
{
    std::lock_guard lock(mutex_);
    // After shutDown() the window is not recorded, so it never accepts posts.
    if (pump_)
        open_.insert(window);
}

void MessageQueue::close(Handle window)
{
    std::lock_guard lock(mutex_);
    open_.erase(window);
    std::erase_if(queue_, [window](const Message& m) { return m.window == window; });
}

void MessageQueue::shutDown()
{
    std::lock_guard lock(mutex_);
    pump_ = nullptr;
    open_.clear();
    queue_.clear();
}

bool MessageQueue::post(const Message& message)
{
    // The pump is woken under the lock: shutDown() cannot finish, and the pump go, in between.
    std::lock_guard lock(mutex_);
    if (!pump_ || !open_.count(message.window))
        return false;
    queue_.push_back(message);
    pump_->wake();
    return true;
}

bool MessageQueue::accepts(Handle window) const
{
    std::lock_guard lock(mutex_);
    return open_.count(window) > 0;
}

bool MessageQueue::empty() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

std::optional<Message> MessageQueue::take()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    Message next = queue_.front();
    queue_.pop_front();
    return next;
}

void MessageQueue::drop(Handle window, std::uint32_t message, WParam wParam)
{
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const Message& m) { return m.window == window && m.message == message && m.wParam == wParam; });
}

} // namespace platform
