#pragma once
// What a backend's pump supplies to the shared loop: a clock, a way to wait for work, and a way to
// wake the wait. Every call comes from the GUI thread, except wake(). The backend's other services
// are in backend_services.h.

#include <cstdint>
#include <optional>

namespace platform {

class Backend {
public:
    virtual ~Backend() = default;

    virtual std::int64_t now() = 0;
    // Blocks until the deadline (on the loop's clock) has come, wake() was called, or native
    // events were handled. Without a deadline it waits for one of the others.
    virtual void waitForWork(std::optional<std::int64_t> deadline) = 0;
    virtual void wake() = 0;
};

} // namespace platform
