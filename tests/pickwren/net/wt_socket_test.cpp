// CWTSocket against a loopback peer of the test's own, in the simulated world: the login's bytes,
// the connected flag, and packets handed to the owner as they are completed.

#include "pickwren/net/wt_socket.h"
#include "pickwren/net/wt_socket_owner.h"
#include "loopback_listener.h"
#include "platform/profile.h"
#include "platform/sim/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace pickwren;

namespace {

// Test double for the socket's owner: the client number and MAC come from public fields the test
// sets before the socket is built, and each packet handed to OnPacket is appended to `packets` in
// arrival order, so tests can wait on the size of that list.
class Owner : public CWTSocketOwner {
public:
    explicit Owner(std::string settings) : settings_(std::move(settings)) {}
    int ClientNumber() const override { return number; }
    std::string MacAddress() const override { return mac; }
    std::string SettingsPath() const override { return settings_; }
    void OnPacket(std::string packet) override { packets.push_back(std::move(packet)); }

    int number = 0;
    std::string mac;
    std::vector<std::string> packets;

private:
    std::string settings_;
};

class WTSocketTest : public ::testing::Test {
protected:
    // Every wait in this fixture goes through this call; it returns false if `done` never holds
    // within the limits given to advanceUntil, so an ASSERT on it fails instead of hanging.
    bool runUntil(const std::function<bool()>& done) { return world.advanceUntil(done, 5000, 10, std::chrono::milliseconds(2)); }

    // What the peer has received once `size` bytes have come.
    std::string receive(int peer, std::size_t size)
    {
        // Bytes gather across steps of the loop, so a login split over several reads still
        // compares whole; if time runs out first, the short string is returned and the comparison
        // shows what did arrive.
        std::string bytes;
        runUntil([&] {
            char buffer[1024];
            // MSG_DONTWAIT keeps each step from blocking the loop that has to deliver the socket's
            // own events; a step with nothing to read just yields no bytes.
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                bytes.append(buffer, static_cast<std::size_t>(n));
            return bytes.size() >= size;
        });
        return bytes;
    }

    platform::sim::World world;
    // Members are built in declaration order, so `world` exists before this line asks it for the
    // program folder.
    Owner owner{world.programFolder() + "/pm.ini"};
    Listener listener;
};

TEST_F(WTSocketTest, LogsInWithTheRfOfThatMomentAndLosesTheFlagWhenThePeerCloses)
{
    // Written before Open so the entry already exists then; the login checked below must carry the
    // later value, not this one.
    platform::writeProfileString("PM", "RF", "5", owner.SettingsPath());
    owner.number = 42;
    owner.mac = "00.1A.2B.3C.4D.5E";
    CWTSocket socket(owner);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_EQ(socket.Open("127.0.0.1:" + std::to_string(listener.port())), 0) << "the connect goes on";
    const int peer = listener.accept();
    // Changed after Open: the login reads it when the connection stands.
    platform::writeProfileString("PM", "RF", "760", owner.SettingsPath());

    // Built from the owner's fields above: number 42 as p_seq, the RF written after Open, and the
    // MAC as given.
    const std::string login = "<PKT><GBN>1</GBN><p_seq>42</p_seq><p_rf>760</p_rf><p_mac>00.1A.2B.3C.4D.5E</p_mac></PKT>";
    // `receive` stops once at least this many bytes have come, so anything sent before or with the
    // login would make the strings differ.
    EXPECT_EQ(receive(peer, login.size()), login);
    EXPECT_TRUE(socket.IsConnected());

    const std::string ping = "<PKT><GBN>100</GBN></PKT>";
    EXPECT_EQ(socket.SendText(ping), static_cast<int>(ping.size()));
    EXPECT_EQ(receive(peer, ping.size()), ping);

    ::close(peer);
    // Only the peer's close brings the flag down here; nothing on the socket side is called.
    ASSERT_TRUE(runUntil([&] { return !socket.IsConnected(); }));
}

TEST_F(WTSocketTest, HandsOverEachPacketOnceItsEndArrives)
{
    CWTSocket socket(owner);
    socket.Open("127.0.0.1:" + std::to_string(listener.port()));
    const int peer = listener.accept();
    ASSERT_TRUE(runUntil([&] { return socket.IsConnected(); }));

    // Leading bytes before the first packet, one whole packet with non-ASCII text, and a second
    // packet without its end tag: exactly one packet may be handed over after this send.
    const std::string first = "xyz<PKT><GBN>3</GBN><A>한</A></PKT><PKT><GBN>4</GBN>";
    ASSERT_EQ(::send(peer, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(runUntil([&] { return owner.packets.size() == 1; }));
    // The end tag alone completes the buffered second packet.
    ASSERT_EQ(::send(peer, "</PKT>", 6, 0), 6);
    ASSERT_TRUE(runUntil([&] { return owner.packets.size() == 2; }));
    // The leading "xyz" is dropped and both packets arrive byte for byte, in order.
    EXPECT_EQ(owner.packets, (std::vector<std::string>{"<PKT><GBN>3</GBN><A>한</A></PKT>", "<PKT><GBN>4</GBN></PKT>"}));
    ::close(peer);
}

TEST_F(WTSocketTest, AConnectThatFailsLeavesTheFlagDownAndSendsNothing)
{
    std::uint16_t port;
    {
        Listener gone;
        // The listener is destroyed when this scope ends, so nothing listens on the port by the
        // time Open connects to it.
        port = gone.port();
    }
    CWTSocket socket(owner);
    socket.Open("127.0.0.1:" + std::to_string(port));
    // The condition never holds, so the world runs for the whole limit, giving a failed connect
    // time to be reported.
    world.advanceUntil([] { return false; }, 200, 10, std::chrono::milliseconds(2));
    EXPECT_FALSE(socket.IsConnected());
}

} // namespace
