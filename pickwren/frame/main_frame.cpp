#include "pickwren/frame/main_frame.h"

#include "common/packet.h"
#include "pickwren/net/mac_address.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"

namespace pickwren {

namespace {

constexpr int kLoginReply = 1;
constexpr int kKeepAlive = 100;
// A host name or dotted address, as the settings may hold it.
constexpr std::size_t kMaxHostLength = 511;

std::string settingsBesideProgram()
{
    const std::string program = platform::modulePath();
    return program.substr(0, program.rfind('/') + 1) + "pm.ini";
}

} // namespace

CMainFrame::CMainFrame(std::string defaultHost)
    : defaultHost_(std::move(defaultHost)), settingsPath_(settingsBesideProgram())
{
    platform::createFileIfMissing(settingsPath_);
    clientNumber_ = platform::profileInt("PM", "ID", 0, settingsPath_);
    // Computed once: the PC keeps the identity it started with while it runs.
    macAddress_ = MacAddressText();
}

CMainFrame::~CMainFrame()
{
    if (handle())
        platform::destroyWindow(handle());
}

bool CMainFrame::Create()
{
    platform::CreateParams params;
    params.className = kClassName;
    params.title = kTitle;
    params.style = platform::WS_POPUP;
    if (!create(params))
        return false;
    platform::setTimer(handle(), kConnectTimer, kConnectMs);
    return true;
}

platform::LResult CMainFrame::onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case platform::WM_TIMER:
        if (wParam == kConnectTimer)
            OnConnectTimer();
        else if (wParam == kKeepAliveTimer)
            OnKeepAliveTimer();
        return 0;
    case platform::WM_DESTROY:
        platform::killTimer(handle(), kConnectTimer);
        platform::killTimer(handle(), kKeepAliveTimer);
        socket_.reset();
        return 0;
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

void CMainFrame::OnConnectTimer()
{
    platform::killTimer(handle(), kConnectTimer);
    // Every attempt starts from a new object: nothing of the last connection carries over.
    socket_.reset();
    socket_ = std::make_unique<CWTSocket>(*this);
    const std::string host = platform::profileString("PM", "URL", defaultHost_, kMaxHostLength, settingsPath_);
    socket_->Open(host);
    platform::setTimer(handle(), kKeepAliveTimer, kKeepAliveMs);
}

void CMainFrame::OnKeepAliveTimer()
{
    if (socket_ && socket_->IsConnected()) {
        socket_->SendText(Packet(kKeepAlive).GetText());
        return;
    }
    platform::killTimer(handle(), kKeepAliveTimer);
    platform::setTimer(handle(), kConnectTimer, kConnectMs);
}

void CMainFrame::OnPacket(std::string packet)
{
    if (Packet(packet).GetTagInt("GBN", 0) == kLoginReply)
        OnLoginReply(packet);
}

void CMainFrame::OnLoginReply(const std::string& packet)
{
    // The server numbers a PC at its first login; the number is kept for every later one.
    const Packet reply(packet);
    const int number = reply.GetTagInt("p_seq", 0);
    if (number == clientNumber_)
        return;
    clientNumber_ = number;
    platform::writeProfileString("PM", "ID", reply.GetTag("p_seq", ""), settingsPath_);
}

} // namespace pickwren
