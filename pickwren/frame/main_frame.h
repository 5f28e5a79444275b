#pragma once
// The Pickwren program's main frame: owns the push connection and keeps it up with two timers.
// The connect timer (101) makes a new connection object for every attempt; the keep-alive timer
// (102) sends a keep-alive every 10 seconds while connected, and otherwise hands over to the
// connect timer, so a lost or never-made connection is tried again about 11 seconds after the
// last attempt, without end.
//
// Threads: the GUI thread only.

#include "pickwren/net/wt_socket.h"
#include "pickwren/net/wt_socket_owner.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pickwren {

class CMainFrame : public platform::Window, public CWTSocketOwner {
public:
    static constexpr std::uintptr_t kConnectTimer = 101;
    static constexpr std::uintptr_t kKeepAliveTimer = 102;
    static constexpr std::uint32_t kConnectMs = 1000;
    static constexpr std::uint32_t kKeepAliveMs = 10000;
    static constexpr const char* kClassName = "PickwrenClass";
    static constexpr const char* kTitle = "Pickwren";

    // `defaultHost` is the push server's host when the settings name none.
    explicit CMainFrame(std::string defaultHost);
    ~CMainFrame() override;

    // Creates the frame's window and starts the connect timer; false when the window could not
    // be made.
    bool Create();

    // The current connection object; null before the first attempt.
    const CWTSocket* Connection() const { return socket_.get(); }

    int ClientNumber() const override { return clientNumber_; }
    std::string MacAddress() const override { return macAddress_; }
    std::string SettingsPath() const override { return settingsPath_; }
    void OnPacket(std::string packet) override;

    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    void OnConnectTimer();
    void OnKeepAliveTimer();
    void OnLoginReply(const std::string& packet);

    const std::string defaultHost_;
    const std::string settingsPath_;
    int clientNumber_ = 0;
    std::string macAddress_;
    std::unique_ptr<CWTSocket> socket_;
};

} // namespace pickwren
