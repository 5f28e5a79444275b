#pragma once
// The simulated backend's pump: a virtual clock that the loop moves straight to its next deadline
// (nothing happens in between on it), and real waiting only for other threads, through a wake or
// a watched descriptor. GUI thread only, except wake().

#include "../core/message_loop.h"
#include "../core/pump.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::sim {

class VirtualPump final : public Pump {
public:
    VirtualPump();
    VirtualPump(const VirtualPump&) = delete;
    VirtualPump& operator=(const VirtualPump&) = delete;
    ~VirtualPump() override;

    // The loop whose nested loops the pump checks before it waits without end.
    void attach(const MessageLoop& loop) { loop_ = &loop; }

    std::int64_t now() override { return clock_; }
    void setClock(std::int64_t ms) { clock_ = ms; }

    // With a deadline the clock jumps to it. Without one the pump waits in real time for a wake or
    // a watched descriptor. A modal loop that would wait so with no descriptor watched (background
    // watches, such as published windows' sockets, do not count) is taken to be one that nothing
    // can end (only a post from another thread could, and a test that means that watches a
    // descriptor instead): the test fails at once with a message instead of hanging.
    void waitForWork(std::optional<std::int64_t> deadline) override;
    void wake() override;
    void watchDescriptors(const std::vector<WatchedDescriptor>& watched) override { watched_ = watched; }

    // Waits up to `limit` of real time (without one, for ever) for a wake or a watched descriptor
    // to become ready. The clock does not move.
    void waitReal(std::optional<std::chrono::milliseconds> limit);

private:
    std::int64_t clock_ = 0;
    int wakeFd_ = -1;
    std::vector<WatchedDescriptor> watched_;
    const MessageLoop* loop_ = nullptr;
};

} // namespace platform::sim
