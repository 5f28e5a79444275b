/*
 * Keeps one watch per descriptor, holding its events, a shared callback and a generation number,
 * and hands the whole set to the pump after each change. serveReady() polls every watched
 * descriptor without blocking and calls the callbacks of those that are ready. The generations let
 * it skip watches that an earlier callback in the same round removed or replaced.
 */
#include "watch_table.h"

#include <cerrno>
#include <poll.h>

namespace platform {

bool WatchTable::watch(int fd, unsigned events, DescriptorCallback callback, bool background)
{
    // Bits other than readable and writable are ignored, and a watch with no bit left is refused.
    events &= kDescriptorReadable | kDescriptorWritable;
    if (fd < 0 || events == 0 || !callback)
        return false;
    // A fresh generation is given even when the descriptor was already watched, so a replacement
    // made during serving is not called with the old poll result.
    watches_[fd] = Watch{events, background, std::make_shared<DescriptorCallback>(std::move(callback)), nextGeneration_++};
    announce();
    return true;
}

bool WatchTable::unwatch(int fd)
{
    if (watches_.erase(fd) == 0)
        return false;
    announce();
    return true;
}

std::vector<WatchedDescriptor> WatchTable::watched() const
{
    std::vector<WatchedDescriptor> all;
    all.reserve(watches_.size());
    for (const auto& [fd, watch] : watches_)
        all.push_back(WatchedDescriptor{fd, watch.events, watch.background});
    return all;
}

short WatchTable::pollEvents(unsigned events)
{
    return static_cast<short>(((events & kDescriptorReadable) ? POLLIN : 0) | ((events & kDescriptorWritable) ? POLLOUT : 0));
}

void WatchTable::announce() { pump_.watchDescriptors(watched()); }

bool WatchTable::serveReady()
{
    if (watches_.empty())
        return false;
    std::vector<pollfd> polled;
    // Filled in the same order as polled, so index i of each names the same watch.
    std::vector<std::uint64_t> generations;
    polled.reserve(watches_.size());
    for (const auto& [fd, watch] : watches_) {
        polled.push_back(pollfd{fd, pollEvents(watch.events), 0});
        generations.push_back(watch.generation);
    }
    int count;
    do
        count = ::poll(polled.data(), polled.size(), 0);
    while (count < 0 && errno == EINTR);
    // A poll error and nothing ready both give false.
    if (count <= 0)
        return false;
    bool any = false;
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0)
            continue;
        // An earlier callback of this round may have unwatched or replaced this one.
        auto it = watches_.find(polled[i].fd);
        if (it == watches_.end() || it->second.generation != generations[i])
            continue;
        const Watch& watch = it->second;
        unsigned ready = 0;
        if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL))
            ready = watch.events;
        if (polled[i].revents & POLLIN)
            ready |= kDescriptorReadable;
        if (polled[i].revents & POLLOUT)
            ready |= kDescriptorWritable;
        ready &= watch.events;
        if (ready == 0)
            continue;
        // The shared pointer is copied before unwatch(), which would otherwise destroy the
        // callback before it runs.
        const std::shared_ptr<DescriptorCallback> callback = watch.callback;
        // A descriptor closed while it was watched would be reported invalid in every round:
        // its callback hears of it once and the watch ends.
        if (polled[i].revents & POLLNVAL)
            unwatch(polled[i].fd);
        ++served_;
        any = true;
        (*callback)(polled[i].fd, ready);
    }
    return any;
}

} // namespace platform
