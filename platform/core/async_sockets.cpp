/*
 * Implements Windows-style asynchronous sockets on POSIX descriptors. Each open socket has an
 * Entry keyed by its descriptor, holding its state, the window and message chosen by select, the
 * event mask and one arm flag per event kind. Calls such as receive, send and accept re-arm their
 * event. onReady, the loop's readiness callback, posts at most one notification per armed kind and
 * disarms it. rewatch then narrows the descriptor watch to match. A connecting socket is always
 * watched for writability, so its outcome is reached even before a window is chosen.
 */
#include "async_sockets.h"

#include "message_loop.h"
#include "platform/errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Records the code mapped from errno as the last error and passes `result` through, so a failure
// path can report and return in one expression.
template <typename T>
T failWithErrno(T result)
{
    setLastError(errorFromErrno(errno));
    return result;
}

sockaddr_in toSockaddr(const SocketAddress& address)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(address.port);
    a.sin_addr.s_addr = htonl(address.address);
    return a;
}

} // namespace

AsyncSockets::~AsyncSockets()
{
    // close erases the entry it is given, so taking begin() each round empties the map.
    while (!sockets_.empty())
        close(sockets_.begin()->first);
}

AsyncSockets::Entry* AsyncSockets::find(SocketHandle socket)
{
    const auto it = sockets_.find(socket);
    if (it == sockets_.end()) {
        setLastError(WSAENOTSOCK);
        return nullptr;
    }
    return &it->second;
}

SocketHandle AsyncSockets::open()
{
    // The descriptor itself is the handle. The new entry is Idle with nothing to post, so no watch
    // is set yet.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failWithErrno(INVALID_SOCKET_HANDLE);
    sockets_[fd] = Entry{};
    return fd;
}

bool AsyncSockets::bind(SocketHandle socket, const SocketAddress& local)
{
    if (!find(socket))
        return false;
    const sockaddr_in a = toSockaddr(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || failWithErrno(false);
}

bool AsyncSockets::listen(SocketHandle socket, int backlog)
{
    Entry* entry = find(socket);
    if (!entry)
        return false;
    if (::listen(socket, backlog) != 0)
        return failWithErrno(false);
    entry->state = State::Listening;
    rewatch(socket);
    return true;
}

bool AsyncSockets::connect(SocketHandle socket, const SocketAddress& peer)
{
    Entry* entry = find(socket);
    if (!entry)
        return false;
    const sockaddr_in a = toSockaddr(peer);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
        // Loopback may connect at once; the program still hears of it as FD_CONNECT.
        entry->state = State::Connecting;
        rewatch(socket);
        return true;
    }
    // EINTR is treated like EINPROGRESS: the connect goes on in the background. In both cases the
    // caller gets false with WSAEWOULDBLOCK and later learns the outcome as FD_CONNECT.
    if (errno != EINPROGRESS && errno != EINTR)
        return failWithErrno(false);
    entry->state = State::Connecting;
    rewatch(socket);
    setLastError(WSAEWOULDBLOCK);
    return false;
}

SocketHandle AsyncSockets::accept(SocketHandle socket, SocketAddress* peer)
{
    Entry* entry = find(socket);
    if (!entry)
        return INVALID_SOCKET_HANDLE;
    // Another connection may wait already: the next one is announced again.
    entry->acceptArmed = true;
    rewatch(socket);
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // accept4 gives the new descriptor the same non-blocking and close-on-exec flags as open. The
    // accepted entry is Connected but has no window or events until select is called for it, so
    // nothing watches it.
    const int fd = ::accept4(socket, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return failWithErrno(INVALID_SOCKET_HANDLE);
    if (peer)
        *peer = SocketAddress{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    Entry accepted;
    accepted.state = State::Connected;
    sockets_[fd] = accepted;
    return fd;
}

long AsyncSockets::send(SocketHandle socket, const void* data, std::size_t size)
{
    Entry* entry = find(socket);
    if (!entry)
        return -1;
    ssize_t sent;
    // EINTR is retried. MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of
    // raising SIGPIPE. A partial send returns its byte count and arms nothing.
    do
        sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        // Only a full buffer arms FD_WRITE, so that event is posted once space returns.
        if (errno == EWOULDBLOCK || errno == EAGAIN) {
            entry->writeArmed = true;
            rewatch(socket);
        }
        return failWithErrno(-1L);
    }
    return static_cast<long>(sent);
}

long AsyncSockets::receive(SocketHandle socket, void* buffer, std::size_t size)
{
    Entry* entry = find(socket);
    if (!entry)
        return -1;
    ssize_t received;
    do
        received = ::recv(socket, buffer, size, MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    // The error code is taken before rewatch, which calls into the loop and may change errno.
    const std::uint32_t code = received < 0 ? errorFromErrno(errno) : 0;
    // Bytes that remain are announced again.
    entry->readArmed = true;
    rewatch(socket);
    if (received < 0) {
        setLastError(code);
        return -1;
    }
    return static_cast<long>(received);
}

bool AsyncSockets::close(SocketHandle socket)
{
    const auto it = sockets_.find(socket);
    if (it == sockets_.end()) {
        setLastError(WSAENOTSOCK);
        return false;
    }
    // Notifications still queued for this socket are dropped, so none arrives for a handle that is
    // gone or whose descriptor number is reused. The watch is removed before ::close, so the loop
    // never holds a closed descriptor.
    if (it->second.window != 0)
        loop_.queue()->drop(it->second.window, it->second.message, static_cast<WParam>(socket));
    sockets_.erase(it);
    loop_.watches().unwatch(socket);
    ::close(socket);
    return true;
}

std::optional<std::size_t> AsyncSockets::pending(SocketHandle socket)
{
    if (!find(socket))
        return std::nullopt;
    int bytes = 0;
    if (::ioctl(socket, FIONREAD, &bytes) != 0)
        return failWithErrno(std::optional<std::size_t>{});
    return static_cast<std::size_t>(bytes);
}

bool AsyncSockets::setBufferSizes(SocketHandle socket, int sendBytes, int receiveBytes)
{
    if (!find(socket))
        return false;
    if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0 ||
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0)
        return failWithErrno(false);
    return true;
}

std::optional<std::uint32_t> AsyncSockets::error(SocketHandle socket)
{
    if (!find(socket))
        return std::nullopt;
    int code = 0;
    socklen_t length = sizeof code;
    // Reading SO_ERROR also clears the socket's pending error.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        return failWithErrno(std::optional<std::uint32_t>{});
    return errorFromErrno(code);
}

bool AsyncSockets::select(SocketHandle socket, Handle window, std::uint32_t message, long events)
{
    Entry* entry = find(socket);
    if (!entry)
        return false;
    // A window the queue does not accept is refused with WSAEINVAL, and the entry is left
    // unchanged.
    if (window != 0 && !loop_.queue()->accepts(window)) {
        setLastError(WSAEINVAL);
        return false;
    }
    // An empty event mask clears the window and a zero window clears the mask, so notify posts
    // only when both are set. Every kind is re-armed so the new selection can report at once.
    entry->window = events ? window : 0;
    entry->message = message;
    entry->events = window ? events : 0;
    entry->readArmed = entry->writeArmed = entry->acceptArmed = true;
    rewatch(socket);
    return true;
}

void AsyncSockets::rewatch(SocketHandle socket)
{
    Entry& entry = sockets_.at(socket);
    // Example: Connected, window set, events FD_READ|FD_WRITE, readArmed true, writeArmed false
    // after an FD_WRITE. Then wanted is readable only, until a blocked send re-arms writing.
    unsigned wanted = 0;
    switch (entry.state) {
    case State::Idle:
        // A socket that neither connects nor listens is "ready" for the system all the time
        // without anything to report.
        break;
    case State::Connecting:
        // The outcome is reported even without a window: the state must move on.
        wanted = kDescriptorWritable;
        break;
    case State::Connected:
        if (entry.window != 0 && !entry.closeSent) {
            if (entry.readArmed && (entry.events & (FD_READ | FD_CLOSE)))
                wanted |= kDescriptorReadable;
            if (entry.writeArmed && (entry.events & FD_WRITE))
                wanted |= kDescriptorWritable;
        }
        break;
    case State::Listening:
        if (entry.window != 0 && entry.acceptArmed && (entry.events & FD_ACCEPT))
            wanted = kDescriptorReadable;
        break;
    }
    // Every receive and send asks again; the loop hears only of changes.
    if (wanted == entry.watched)
        return;
    entry.watched = wanted;
    if (wanted == 0)
        loop_.watches().unwatch(socket);
    else
        loop_.watches().watch(socket, wanted, [this](int fd, unsigned ready) { onReady(fd, ready); });
}

void AsyncSockets::onReady(SocketHandle socket, unsigned ready)
{
    // The socket may have been closed after the loop reported it, so a missing entry is ignored.
    const auto it = sockets_.find(socket);
    if (it == sockets_.end())
        return;
    Entry& entry = it->second;
    switch (entry.state) {
    case State::Idle:
        break;
    case State::Connecting:
        onConnectOutcome(socket, entry);
        break;
    case State::Connected:
        if ((ready & kDescriptorReadable) && entry.readArmed)
            onReadable(socket, entry);
        if ((ready & kDescriptorWritable) && entry.writeArmed && !entry.closeSent && (entry.events & FD_WRITE)) {
            entry.writeArmed = false;
            notify(socket, entry, FD_WRITE, 0);
        }
        break;
    case State::Listening:
        // Stays disarmed until the program calls accept, which arms it again.
        entry.acceptArmed = false;
        notify(socket, entry, FD_ACCEPT, 0);
        break;
    }
    rewatch(socket);
}

void AsyncSockets::onConnectOutcome(SocketHandle socket, Entry& entry)
{
    // SO_ERROR gives the connect's outcome. If it cannot be read, the error that this failed read
    // recorded is used instead.
    const std::uint32_t code = error(socket).value_or(lastError());
    if (code != 0) {
        entry.state = State::Idle;
        notify(socket, entry, FD_CONNECT, code);
        return;
    }
    entry.state = State::Connected;
    entry.readArmed = true;
    notify(socket, entry, FD_CONNECT, 0);
    // A new connection can send at once, so FD_WRITE follows FD_CONNECT right away. It is then
    // disarmed until a send meets a full buffer.
    if (entry.events & FD_WRITE) {
        entry.writeArmed = false;
        notify(socket, entry, FD_WRITE, 0);
    }
}

void AsyncSockets::onReadable(SocketHandle socket, Entry& entry)
{
    // A peek tells arriving bytes from the end of the stream: the end is reported only once the
    // bytes before it have been read.
    char probe;
    ssize_t peeked;
    do
        peeked = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    while (peeked < 0 && errno == EINTR);
    if (peeked > 0) {
        if (entry.events & FD_READ) {
            entry.readArmed = false;
            notify(socket, entry, FD_READ, 0);
        } else {
            // Nobody reads, so the end behind these bytes can never be seen: stop asking.
            entry.readArmed = false;
        }
        return;
    }
    // No byte after all: the readiness was spurious, so the socket stays watched.
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // Reached on end of stream (peek 0) or on a read error. closeSent stops all further watching
    // of the connected socket, so FD_CLOSE is posted once.
    entry.closeSent = true;
    notify(socket, entry, FD_CLOSE, peeked == 0 ? 0 : errorFromErrno(errno));
}

void AsyncSockets::notify(SocketHandle socket, const Entry& entry, long event, std::uint32_t error)
{
    // Only events the selection asked for reach the window. The event and the error code travel
    // together in the lparam.
    if (entry.window == 0 || !(entry.events & event))
        return;
    loop_.post(entry.window, entry.message, static_cast<WParam>(socket), makeLParam(static_cast<int>(event), static_cast<int>(error)));
}

} // namespace platform
