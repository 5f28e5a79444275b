#include "host_lookups.h"

#include "message_loop.h"
#include "network_service.h"
#include "platform/errors.h"
#include "platform/post_target.h"

#include <mutex>

namespace platform {

struct HostLookups::Lookup {
    std::mutex mutex;
    bool cancelled = false;   // no completion is posted once this is set
    bool done = false;
    std::optional<Ipv4Address> address;
    Handle window = 0;
    std::uint32_t message = 0;
};

HostLookups::~HostLookups()
{
    for (auto& [handle, lookup] : lookups_) {
        std::lock_guard lock(lookup->mutex);
        lookup->cancelled = true;
    }
}

LookupHandle HostLookups::start(Handle window, std::uint32_t message, const std::string& host)
{
    if (host.empty() || !loop_.queue()->accepts(window)) {
        setLastError(WSAEINVAL);
        return 0;
    }
    const LookupHandle handle = next_++;
    auto lookup = std::make_shared<Lookup>();
    lookup->window = window;
    lookup->message = message;
    lookups_[handle] = lookup;
    // The queue outlives the loop, so a completion that comes late finds posts failing.
    std::shared_ptr<MessageQueue> queue = loop_.queue();
    network_.lookUpHost(host, [lookup, queue, handle](std::optional<Ipv4Address> address, std::uint32_t error) {
        // Posting under the lookup's lock: a cancel either comes first and nothing is posted, or
        // comes after and finds the message in the queue to drop.
        std::lock_guard lock(lookup->mutex);
        if (lookup->cancelled)
            return;
        lookup->done = true;
        lookup->address = address;
        queue->post(Message{lookup->window, lookup->message, handle, makeLParam(0, static_cast<int>(address ? 0 : error))});
    });
    return handle;
}

std::optional<Ipv4Address> HostLookups::result(LookupHandle handle)
{
    const auto it = lookups_.find(handle);
    if (it == lookups_.end())
        return std::nullopt;
    std::lock_guard lock(it->second->mutex);
    return it->second->done ? it->second->address : std::nullopt;
}

bool HostLookups::cancel(LookupHandle handle)
{
    const auto it = lookups_.find(handle);
    if (it == lookups_.end())
        return false;
    const std::shared_ptr<Lookup> lookup = it->second;
    lookups_.erase(it);
    {
        std::lock_guard lock(lookup->mutex);
        lookup->cancelled = true;
    }
    loop_.queue()->drop(lookup->window, lookup->message, handle);
    return true;
}

} // namespace platform
