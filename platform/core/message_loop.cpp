/*
 * Runs one GUI thread's nested loops: each spin delivers posted messages, then serves ready
 * descriptors, then fires due timers, and otherwise waits in the pump with the next timer
 * deadline. Frames are stacked in frames_; ending one or quitting sets a flag that unwinding()
 * reports, and every dispatch step halts on it until the affected spin has returned. endModal and
 * quit wake the pump so that a waiting spin notices.
 */
#include "message_loop.h"

#include "platform/messages.h"

#include <algorithm>

namespace platform {

MessageLoop::MessageLoop(Pump& pump, Deliver deliver)
    : pump_(pump), deliver_(std::move(deliver)), queue_(std::make_shared<MessageQueue>(pump)), watches_(pump)
{
}

MessageLoop::~MessageLoop() { queue_->shutDown(); }

void MessageLoop::windowDestroyed(Handle window)
{
    // Every unended modal frame of the window ends with -1, not only the innermost.
    queue_->close(window);
    timers_.removeAllOf(window);
    for (Frame* frame : frames_)
        if (frame->modal && frame->window == window && !frame->ended)
            endModal(*frame, -1);
}

bool MessageLoop::post(Handle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    return queue_->post(Message{window, message, wParam, lParam});
}

bool MessageLoop::setTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs)
{
    if (!queue_->accepts(window))
        return false;
    timers_.set(window, id, periodMs, pump_.now());
    return true;
}

bool MessageLoop::dispatchPosted()
{
    bool any = false;
    // Stops as soon as the innermost frame ends, leaving the rest of the queue to the frame below.
    while (!unwinding()) {
        const std::optional<Message> next = queue_->take();
        if (!next)
            break;
        any = true;
        deliver_(*next);
    }
    return any;
}

bool MessageLoop::dispatchDueTimers()
{
    bool any = false;
    // Read once, so every timer in this pass is judged against the same instant.
    const std::int64_t now = pump_.now();
    const std::uint64_t round = timers_.beginRound();
    while (!unwinding()) {
        const auto due = timers_.takeDue(now, round);
        if (!due)
            break;
        any = true;
        deliver_(Message{due->first, WM_TIMER, due->second, 0});
        // Messages a timer handler posts are delivered before the next timer fires.
        dispatchPosted();
    }
    return any;
}

bool MessageLoop::dispatchReady()
{
    bool any = dispatchPosted();
    // Bytes that arrived while the loop waited are older than a timer that came due at its end.
    if (!unwinding())
        any = watches_.serveReady() || any;
    if (!unwinding())
        any = dispatchDueTimers() || any;
    return any;
}

void MessageLoop::spin(Frame& frame)
{
    // A quit asked while no loop ran is not kept for the next one.
    if (frames_.empty())
        quitting_ = false;
    frames_.push_back(&frame);
    while (!frame.ended && !quitting_) {
        dispatchReady();
        if (frame.ended || quitting_ || hasPostedMessages())
            continue;
        const std::optional<std::int64_t> deadline = nextDeadline();
        // A deadline that has already passed loops again instead of waiting.
        if (deadline && *deadline <= pump_.now())
            continue;
        pump_.waitForWork(deadline);
    }
    frames_.pop_back();
}

int MessageLoop::run()
{
    Frame frame;
    spin(frame);
    return quitCode_;
}

int MessageLoop::runModal(Frame& frame)
{
    frame.modal = true;
    spin(frame);
    return frame.ended ? frame.code : -1;
}

void MessageLoop::endModal(Frame& frame, int code)
{
    frame.ended = true;
    frame.code = code;
    pump_.wake();
}

bool MessageLoop::endModal(Handle window, int code)
{
    // Frames with window 0 cannot be ended through a handle.
    if (window == 0)
        return false;
    auto it = std::find_if(frames_.rbegin(), frames_.rend(),
                           [window](const Frame* f) { return f->modal && f->window == window && !f->ended; });
    if (it == frames_.rend())
        return false;
    endModal(**it, code);
    return true;
}

void MessageLoop::quit(int exitCode)
{
    quitting_ = true;
    quitCode_ = exitCode;
    pump_.wake();
}

} // namespace platform
