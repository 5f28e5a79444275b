#pragma once
// The host-name lookups of one loop (platform/async_socket.h): the backend's network service
// resolves the name, possibly on another thread, and the completion is posted to the window that
// asked. A lookup that is cancelled posts nothing, or has its waiting message dropped.
//
// GUI thread only, except the completions the network service calls.

#include "platform/async_socket.h"

#include <memory>
#include <unordered_map>

namespace platform {

class MessageLoop;
class NetworkService;

class HostLookups {
public:
    HostLookups(MessageLoop& loop, NetworkService& network) : loop_(loop), network_(network) {}
    HostLookups(const HostLookups&) = delete;
    HostLookups& operator=(const HostLookups&) = delete;
    // Cancels the lookups still running, so that none posts to a loop that is gone.
    ~HostLookups();

    LookupHandle start(Handle window, std::uint32_t message, const std::string& host);
    std::optional<Ipv4Address> result(LookupHandle lookup);
    bool cancel(LookupHandle lookup);

private:
    // Shared with the thread that completes the lookup.
    struct Lookup;

    MessageLoop& loop_;
    NetworkService& network_;
    std::unordered_map<LookupHandle, std::shared_ptr<Lookup>> lookups_;
    LookupHandle next_ = 1;
};

} // namespace platform
