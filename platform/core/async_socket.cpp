/*
 * Exposes the asynchronous sockets and host lookups as free functions. Each one looks up the
 * current Context and forwards its arguments unchanged to that Context's AsyncSockets or
 * host-lookup table. Results, error codes and notifications are therefore exactly those of the
 * forwarded call.
 */
#include "platform/async_socket.h"

#include "context.h"

namespace platform {

namespace {
// Fetched on every call, not cached, so each call reaches the sockets of whatever Context is
// current at that moment.
AsyncSockets& sockets() { return Context::current().sockets(); }
} // namespace

SocketHandle openAsyncSocket() { return sockets().open(); }
bool bindSocket(SocketHandle socket, const SocketAddress& local) { return sockets().bind(socket, local); }
bool listenSocket(SocketHandle socket, int backlog) { return sockets().listen(socket, backlog); }
bool connectSocket(SocketHandle socket, const SocketAddress& peer) { return sockets().connect(socket, peer); }
SocketHandle acceptSocket(SocketHandle socket, SocketAddress* peer) { return sockets().accept(socket, peer); }
long sendSocket(SocketHandle socket, const void* data, std::size_t size) { return sockets().send(socket, data, size); }
long receiveSocket(SocketHandle socket, void* buffer, std::size_t size) { return sockets().receive(socket, buffer, size); }
bool closeSocket(SocketHandle socket) { return sockets().close(socket); }
std::optional<std::size_t> pendingBytes(SocketHandle socket) { return sockets().pending(socket); }
bool setSocketBufferSizes(SocketHandle socket, int sendBytes, int receiveBytes)
{
    return sockets().setBufferSizes(socket, sendBytes, receiveBytes);
}
std::optional<std::uint32_t> socketError(SocketHandle socket) { return sockets().error(socket); }
bool selectSocketEvents(SocketHandle socket, Handle window, std::uint32_t message, long events)
{
    return sockets().select(socket, window, message, events);
}

// Host lookups are kept apart from the sockets; the returned handle is what hostLookupResult and
// cancelHostLookup take.
LookupHandle lookUpHost(Handle window, std::uint32_t message, const std::string& host)
{
    return Context::current().hostLookups().start(window, message, host);
}
std::optional<Ipv4Address> hostLookupResult(LookupHandle lookup) { return Context::current().hostLookups().result(lookup); }
bool cancelHostLookup(LookupHandle lookup) { return Context::current().hostLookups().cancel(lookup); }

} // namespace platform
