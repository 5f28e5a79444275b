#include "virtual_pump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::sim {

VirtualPump::VirtualPump() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd_ < 0) {
        std::perror("sim: no event descriptor for the loop's wake-ups");
        std::abort();
    }
}

VirtualPump::~VirtualPump() { ::close(wakeFd_); }

void VirtualPump::waitForWork(std::optional<std::int64_t> deadline)
{
    if (deadline) {
        if (*deadline > clock_)
            clock_ = *deadline;
        return;
    }
    const bool expecting = std::any_of(watched_.begin(), watched_.end(), [](const auto& w) { return !w.background; });
    if (loop_ && loop_->insideModal() && !expecting) {
        std::fprintf(stderr, "sim: a modal loop can never end: no timer, no posted message, no watched descriptor "
                             "and no answer is left to end it\n");
        std::abort();
    }
    waitReal(std::nullopt);
}

void VirtualPump::wake()
{
    const std::uint64_t one = 1;
    // A full counter already means "woken"; nothing else can go wrong with an event descriptor.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void VirtualPump::waitReal(std::optional<std::chrono::milliseconds> limit)
{
    std::vector<pollfd> polled{pollfd{wakeFd_, POLLIN, 0}};
    for (const WatchedDescriptor& w : watched_)
        polled.push_back(pollfd{w.fd, WatchTable::pollEvents(w.events), 0});
    const int timeout = limit ? static_cast<int>(limit->count()) : -1;
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
        return;
    std::uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

} // namespace platform::sim
