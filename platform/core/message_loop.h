#pragma once
// The loop of one GUI thread: its queue of posted messages, its timers, its descriptor watches and
// its nested loops, over a backend's pump. Messages reach windows through the `deliver` function
// its owner gives it (the context's window table).
//
// Everything here runs on the GUI thread; other threads reach the loop only through its queue.
//
// Nested loops: run() and every modal loop spin in a frame of their own. A modal loop ends only
// its own frame, with its own code; quit() ends every frame on the stack, innermost first. While
// the innermost frame is ending nothing more is delivered, so its caller goes on before the next
// message.

#include "message_queue.h"
#include "pump.h"
#include "timer_table.h"
#include "watch_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class MessageLoop {
public:
    using Deliver = std::function<void(const Message&)>;

    // One spinning loop on the stack.
    struct Frame {
        Handle window = 0;   // what a modal loop belongs to; 0 for run() and the backends' own boxes
        bool modal = false;
        bool ended = false;
        int code = -1;
    };

    MessageLoop(Pump& pump, Deliver deliver);
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;
    ~MessageLoop();

    std::int64_t now() { return pump_.now(); }
    // Shared with the post targets handed to other threads.
    const std::shared_ptr<MessageQueue>& queue() const { return queue_; }

    // The window table tells the loop which windows exist. A destroyed window loses its posted
    // messages and timers, and its modal loops end with -1.
    void windowCreated(Handle window) { queue_->open(window); }
    void windowDestroyed(Handle window);

    bool post(Handle window, std::uint32_t message, WParam wParam, LParam lParam);
    bool setTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs);
    bool killTimer(Handle window, std::uintptr_t id) { return timers_.kill(window, id); }
    bool hasTimer(Handle window, std::uintptr_t id) const { return timers_.has(window, id); }
    WatchTable& watches() { return watches_; }

    bool hasPostedMessages() const { return !queue_->empty(); }
    std::optional<std::int64_t> nextDeadline() const { return timers_.nextDeadline(); }
    // Delivers the posted messages, then serves ready descriptors, then fires due timers (with the
    // messages they post delivered after each). True when anything was delivered or served.
    bool dispatchReady();
    // True while the innermost loop is ending: nothing is delivered until it has returned.
    bool unwinding() const { return !frames_.empty() && (quitting_ || frames_.back()->ended); }
    // True while the innermost loop is a modal one.
    bool insideModal() const { return !frames_.empty() && frames_.back()->modal; }

    // Spins until quit() and returns quit's code.
    int run();
    // Spins `frame` until it is ended (the code given) or quit() ends every loop (-1).
    int runModal(Frame& frame);
    void endModal(Frame& frame, int code);
    // Ends the innermost modal loop of `window`; false when it has none.
    bool endModal(Handle window, int code);
    void quit(int exitCode);

private:
    void spin(Frame& frame);
    bool dispatchPosted();
    bool dispatchDueTimers();

    Pump& pump_;
    Deliver deliver_;
    std::shared_ptr<MessageQueue> queue_;
    TimerTable timers_;
    WatchTable watches_;
    std::vector<Frame*> frames_;   // innermost last
    bool quitting_ = false;
    int quitCode_ = 0;
};

} // namespace platform
