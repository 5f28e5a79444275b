#pragma once
// The push connection of the Pickwren program: connects to the push server, logs in with the
// PC's identity as soon as the connection stands, sends what its owner asks (the keep-alives),
// and hands every packet the server sends to its owner at once, in stream order.
//
// One object serves one attempt: the owner makes a new one for every connection attempt and
// watches IsConnected() to know when to start over.
//
// Threads: the owner's GUI thread only (the thread of its socket notifications).

#include "pickwren/net/async_socket_ex.h"
#include "pickwren/net/packet_cutter.h"

#include <cstdint>
#include <string>

namespace pickwren {

class CWTSocketOwner;

class CWTSocket : public CAsyncSocketEx {
public:
    static constexpr std::uint16_t kServerPort = 8088;
    static constexpr int kSocketBufferSize = 16384;
    static constexpr int kReceiveSize = 4096;

    explicit CWTSocket(CWTSocketOwner& owner);
    // Closes the connection.
    ~CWTSocket() override;

    // Starts connecting to `host` (a host name or a dotted address, optionally followed by
    // ":port"; port 8088 without one). -1 when no socket could be made; otherwise what the
    // connect said (the outcome arrives later and shows in IsConnected()).
    int Open(const std::string& host);
    // Sends the text as UTF-8 in one send: the number of bytes, or -1 (the connection then counts
    // as lost). A partial send is not retried.
    int SendText(const std::string& text);

    bool IsConnected() const { return connected_; }

protected:
    void OnClose(int errorCode) override;
    void OnConnect(int errorCode) override;
    void OnReceive(int errorCode) override;
    void OnSend(int errorCode) override;

private:
    void SendLogin();

    CWTSocketOwner& owner_;
    bool connected_ = false;
    PacketCutter cutter_;
    char buffer_[kReceiveSize];
};

} // namespace pickwren
