/*
 * Drives one push connection on top of CAsyncSocketEx. Open makes and connects the socket.
 * OnConnect sends the login once the connect succeeds. OnReceive feeds each receive to the
 * PacketCutter, whose packets go straight to the owner. Every failure or close only clears
 * connected_, which the owner polls. The cutter is emptied on each Open, so text left from an
 * earlier connection is never joined to the new one.
 */
#include "pickwren/net/wt_socket.h"

#include "common/packet.h"
#include "pickwren/net/wt_socket_owner.h"
#include "platform/profile.h"

#include <algorithm>

namespace pickwren {

namespace {

constexpr int kLoginKind = 1;

// The host and port of a "host[:port]" text.
std::pair<std::string, unsigned> splitHostPort(const std::string& text)
{
    // rfind takes the last colon, and a port is 1 to 5 characters after it. "host:99999" passes
    // the length test but fails the 65535 check, so the whole text is taken as the host with port
    // 8088.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 6)
        return {text, CWTSocket::kServerPort};
    const std::string digits = text.substr(colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoul(digits) > 65535)
        return {text, CWTSocket::kServerPort};
    return {text.substr(0, colon), static_cast<unsigned>(std::stoul(digits))};
}

} // namespace

CWTSocket::CWTSocket(CWTSocketOwner& owner) : owner_(owner) {}

CWTSocket::~CWTSocket()
{
    if (connected_)
        Close();
}

int CWTSocket::Open(const std::string& host)
{
    Close();
    // Emptied before the new socket exists, so the first bytes of this connection are cut from a
    // clean start.
    cutter_.Clear();
    if (!Create())
        return -1;
    platform::setSocketBufferSizes(GetSocketHandle(), kSocketBufferSize, kSocketBufferSize);
    AsyncSelect(kAllEvents);
    const auto [name, port] = splitHostPort(host);
    return Connect(name, port) ? 1 : 0;
}

int CWTSocket::SendText(const std::string& text)
{
    // Text is UTF-8 throughout the program: its bytes are the wire's.
    if (Send(text.data(), static_cast<int>(text.size())) < 0) {
        // Only connected_ changes here; the owner, which polls IsConnected(), decides when to
        // start over.
        connected_ = false;
        return -1;
    }
    return static_cast<int>(text.size());
}

void CWTSocket::SendLogin()
{
    Packet login(kLoginKind);
    login.AddTagInt("p_seq", owner_.ClientNumber());
    // Read now, not at start-up: the value may be changed while the program runs.
    login.AddTagInt("p_rf", platform::profileInt("PM", "RF", 0, owner_.SettingsPath()));
    login.AddTag("p_mac", owner_.MacAddress());
    SendText(login.GetText());
}

void CWTSocket::OnConnect(int errorCode)
{
    if (errorCode != 0) {
        connected_ = false;
        return;
    }
    // The login is sent only after a successful connect, and only once per connection.
    connected_ = true;
    SendLogin();
}

void CWTSocket::OnSend(int errorCode)
{
    if (errorCode != 0)
        connected_ = false;
}

void CWTSocket::OnClose(int) { connected_ = false; }

void CWTSocket::OnReceive(int)
{
    // One receive per notification, at most kReceiveSize bytes. Zero or a failed receive hands
    // nothing to the cutter and leaves connected_ as it is.
    const int received = Receive(buffer_, kReceiveSize);
    if (received <= 0)
        return;
    cutter_.Feed(std::string_view(buffer_, static_cast<std::size_t>(received)),
                 [this](std::string packet) { owner_.OnPacket(std::move(packet)); });
}

} // namespace pickwren
