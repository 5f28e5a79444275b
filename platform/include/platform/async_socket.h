#pragma once
// Non-blocking TCP/IPv4 sockets whose events arrive as messages posted to a window, and host-name
// lookups that complete the same way, so that a program can talk to the network from its GUI
// thread alone.
//
// Selecting events for a window posts `message` with the socket in wParam and, in lParam, the
// event (low word, one FD_ bit) and its error code (high word). The notifications follow the rules
// that programs written for them rely on:
// - FD_READ comes when bytes arrive, and again after each receive for as long as bytes remain;
// - FD_WRITE comes once when the connection stands, and again only after a send failed with
//   WSAEWOULDBLOCK, as soon as the socket can take bytes again;
// - FD_CONNECT comes once with the outcome of a connect, FD_CLOSE once when the peer ends the
//   connection (0) or breaks it (the error), after the bytes that came before;
// - FD_ACCEPT comes when a connection waits on a listening socket, and again after each accept.
// Closing a socket drops its notifications that are still waiting in the queue: the system hands
// the same number to the next socket at once, and that socket must not hear of the old one's events.
//
// Every function here is for the GUI thread only; sockets belong to that thread's loop. Failures
// leave a socket error code in lastError() (platform/errors.h).

#include "platform/socket.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle INVALID_SOCKET_HANDLE = -1;

// Socket events.
inline constexpr long FD_READ = 1;
inline constexpr long FD_WRITE = 2;
inline constexpr long FD_OOB = 4;
inline constexpr long FD_ACCEPT = 8;
inline constexpr long FD_CONNECT = 16;
inline constexpr long FD_CLOSE = 32;

struct SocketAddress {
    Ipv4Address address = 0;
    std::uint16_t port = 0;
};

// A new non-blocking TCP/IPv4 socket; INVALID_SOCKET_HANDLE when the system refuses.
SocketHandle openAsyncSocket();
bool bindSocket(SocketHandle socket, const SocketAddress& local);
bool listenSocket(SocketHandle socket, int backlog);
// Starts connecting. False with WSAEWOULDBLOCK while the connect goes on: its outcome arrives as
// FD_CONNECT. False with another error when it failed at once (no FD_CONNECT follows then).
bool connectSocket(SocketHandle socket, const SocketAddress& peer);
// The connection waiting on a listening socket; INVALID_SOCKET_HANDLE (WSAEWOULDBLOCK when none
// waits). The new socket is non-blocking and has no events selected.
SocketHandle acceptSocket(SocketHandle socket, SocketAddress* peer);
// One send: the bytes taken, or -1 (WSAEWOULDBLOCK when the socket can take nothing now).
long sendSocket(SocketHandle socket, const void* data, std::size_t size);
// One receive: the bytes read, 0 when the peer ended the stream, -1 on an error (WSAEWOULDBLOCK
// when nothing has arrived).
long receiveSocket(SocketHandle socket, void* buffer, std::size_t size);
// Closes the socket; its waiting notifications are dropped.
bool closeSocket(SocketHandle socket);
// How many bytes a receive could read now.
std::optional<std::size_t> pendingBytes(SocketHandle socket);
bool setSocketBufferSizes(SocketHandle socket, int sendBytes, int receiveBytes);
// The socket's pending error (0 when none), which it forgets when asked.
std::optional<std::uint32_t> socketError(SocketHandle socket);

// Selects `events` (FD_ bits) to be posted to `window` as `message`, replacing an earlier
// selection and starting the rules above afresh. No events (or no window) stops the notifications.
bool selectSocketEvents(SocketHandle socket, Handle window, std::uint32_t message, long events);

// Host-name lookups. A lookup posts `message` to `window` when it ends, with its handle in wParam
// and its error code (0 on success) in the high word of lParam.
using LookupHandle = std::uintptr_t;

// Starts looking up the IPv4 address of `host`; 0 when no lookup could be started.
LookupHandle lookUpHost(Handle window, std::uint32_t message, const std::string& host);
// The address a lookup found, by the time its message arrives; nothing while it runs or after an error.
std::optional<Ipv4Address> hostLookupResult(LookupHandle lookup);
// Forgets the lookup, running or done: a message not yet posted is not posted, one waiting in the
// queue is dropped. Call it also when done with a result. False for a handle that names no lookup.
bool cancelHostLookup(LookupHandle lookup);

} // namespace platform
