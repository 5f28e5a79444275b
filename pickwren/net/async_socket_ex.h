#pragma once
// A TCP socket whose events arrive as calls of its virtual notifications on the thread that made
// it. The sockets of one thread share a hidden helper window (CAsyncSocketExHelperWindow): each
// socket has an entry in the window's table, its events are posted to the window with the message
// of that entry, and the window calls the socket's notification. Host names are looked up without
// blocking, the connect following when the lookup's message arrives.
//
// Threads: a socket is made, used and destroyed on one thread, which runs a platform loop; every
// notification arrives on that thread. Sockets of different threads are independent.

#include "platform/async_socket.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

namespace pickwren {

class CAsyncSocketExHelperWindow;
struct AsyncSocketExThreadRecord;

class CAsyncSocketEx {
public:
    // The events Create() selects: FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE.
    static constexpr long kAllEvents = 63;

    // Makes no socket and no window yet.
    CAsyncSocketEx() = default;
    CAsyncSocketEx(const CAsyncSocketEx&) = delete;
    CAsyncSocketEx& operator=(const CAsyncSocketEx&) = delete;
    // Closes the socket and lets go of the thread's helper window (the last socket destroys it).
    virtual ~CAsyncSocketEx();

    // Makes a TCP/IPv4 socket, enters it in the thread's helper table, selects every event and
    // binds it to any local address and port. False (the socket closed again) on any failure;
    // WSAEALREADY when a socket exists already.
    bool Create();
    // Selects the events (FD_ bits) whose notifications this object gets.
    bool AsyncSelect(long events);
    // Binds to `port` on `address` (a dotted IPv4 text; null for any address). WSAEINVAL for text
    // that is not a dotted address.
    bool Bind(unsigned port, const char* address = nullptr);

    // A connection waiting on this (listening) socket goes to `connectedSocket`, which gets the
    // events selected here.
    virtual bool Accept(CAsyncSocketEx& connectedSocket, platform::SocketAddress* address = nullptr);
    // Closes the socket and cancels a lookup under way; any number of times. Create() may follow.
    virtual void Close();
    virtual bool Connect(const platform::SocketAddress& address);
    // A dotted address is connected to at once (false with WSAEWOULDBLOCK while the connect goes
    // on); a host name is looked up first: true with WSAEWOULDBLOCK, the connect following when the
    // lookup ends. The outcome arrives as OnConnect.
    virtual bool Connect(const std::string& host, unsigned port);
    virtual int Receive(void* buffer, int length);
    virtual int Send(const void* buffer, int length);

    // The handle of the thread's helper window; 0 before the first Create() or Accept().
    platform::Handle GetHelperWindowHandle() const;
    platform::SocketHandle GetSocketHandle() const { return socket_; }

protected:
    virtual void OnAccept(int errorCode);
    virtual void OnClose(int errorCode);
    virtual void OnConnect(int errorCode);
    virtual void OnReceive(int errorCode);
    virtual void OnSend(int errorCode);

private:
    friend class CAsyncSocketExHelperWindow;

    void AttachToThread();
    void DetachFromThread();
    // The helper window calls these.
    void OnLookupDone(std::uint32_t errorCode);

    platform::SocketHandle socket_ = platform::INVALID_SOCKET_HANDLE;
    int index_ = -1;                     // the entry in the helper's table
    long events_ = 0;
    platform::LookupHandle lookup_ = 0;  // a host-name lookup under way
    unsigned lookupPort_ = 0;
    AsyncSocketExThreadRecord* record_ = nullptr;
};

} // namespace pickwren
