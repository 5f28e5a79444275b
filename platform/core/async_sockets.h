#pragma once
// The non-blocking sockets of one loop and the notifications they post (platform/async_socket.h).
// They stand on the loop's descriptor watches, so every backend posts the same notifications in
// the same order; a socket is watched only for what may post a notification next, so a socket
// that has nothing to say costs the loop nothing.
//
// GUI thread only.

#include "platform/async_socket.h"

#include <cstdint>
#include <unordered_map>

namespace platform {

class MessageLoop;

class AsyncSockets {
public:
    explicit AsyncSockets(MessageLoop& loop) : loop_(loop) {}
    AsyncSockets(const AsyncSockets&) = delete;
    AsyncSockets& operator=(const AsyncSockets&) = delete;
    // Closes the sockets still open.
    ~AsyncSockets();

    SocketHandle open();
    bool bind(SocketHandle socket, const SocketAddress& local);
    bool listen(SocketHandle socket, int backlog);
    bool connect(SocketHandle socket, const SocketAddress& peer);
    SocketHandle accept(SocketHandle socket, SocketAddress* peer);
    long send(SocketHandle socket, const void* data, std::size_t size);
    long receive(SocketHandle socket, void* buffer, std::size_t size);
    bool close(SocketHandle socket);
    std::optional<std::size_t> pending(SocketHandle socket);
    bool setBufferSizes(SocketHandle socket, int sendBytes, int receiveBytes);
    std::optional<std::uint32_t> error(SocketHandle socket);
    bool select(SocketHandle socket, Handle window, std::uint32_t message, long events);

private:
    enum class State { Idle, Connecting, Connected, Listening };

    struct Entry {
        State state = State::Idle;
        Handle window = 0;
        std::uint32_t message = 0;
        long events = 0;
        // Whether the next event of each kind may be posted (the re-enabling rules).
        bool readArmed = true;
        bool writeArmed = true;
        bool acceptArmed = true;
        bool closeSent = false;
        unsigned watched = 0;   // the DescriptorEvent bits the loop watches it for
    };

    Entry* find(SocketHandle socket);
    // Watches the socket for exactly what may post its next notification.
    void rewatch(SocketHandle socket);
    void onReady(SocketHandle socket, unsigned ready);
    void onConnectOutcome(SocketHandle socket, Entry& entry);
    void onReadable(SocketHandle socket, Entry& entry);
    void notify(SocketHandle socket, const Entry& entry, long event, std::uint32_t error);

    MessageLoop& loop_;
    std::unordered_map<SocketHandle, Entry> sockets_;
};

} // namespace platform
