// The main frame's connection cycle in the simulated world against the simulator's Pickwren push
// server on loopback: the first attempt after a second, the login, keep-alives every ten seconds,
// a fresh connection after the server closes, and attempts that go on while connects are refused.

#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/pickwren_app.h"
#include "platform/profile.h"
#include "platform/sim/world.h"
#include "pushsim/pickwren_server.h"
#include "tests/pickwren/pickwren_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using namespace pickwren;
using namespace std::chrono_literals;

namespace {

class MainFrameTest : public ::testing::Test {
protected:
    MainFrameTest()
    {
        EXPECT_TRUE(server.push().listen(0));
        settings = world->programFolder() + "/pm.ini";
        platform::writeProfileString("PM", "URL", "127.0.0.1:" + std::to_string(server.push().port()), settings);
        platform::writeProfileString("PM", "RF", "7", settings);
    }

    // Serves the network without moving the clock until `done()` holds.
    bool serveUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 250; ++i) {
            if (done())
                return true;
            world->runUntilDescriptorServed(20ms);
        }
        return false;
    }

    // Moves the clock to `at` ms after the frame's creation.
    void advanceTo(std::int64_t at) { world->advance(start + at - world->now()); }

    // The next packet the server receives.
    std::optional<std::string> nextPacket() { return server.push().nextPacket(2s); }
    // Nothing more has reached the server.
    bool nothingReceived()
    {
        EXPECT_TRUE(server.push().settle(2s));
        return !server.push().nextPacket(0ms);
    }

    std::unique_ptr<platform::sim::World> world = PickwrenWorld();
    pushsim::PickwrenServer server{pushsim::PickwrenServer::Options{}};
    std::string settings;
    std::int64_t start = 0;
};

TEST_F(MainFrameTest, ConnectsLogsInKeepsAliveAndStartsOverWithoutEnd)
{
    const std::string keepAlive = "<PKT><GBN>100</GBN></PKT>";
    CPickwrenApp app({"pickwren"});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    start = world->now();

    // The first attempt comes after one second.
    advanceTo(999);
    EXPECT_EQ(frame.Connection(), nullptr);
    EXPECT_EQ(server.push().acceptedCount(), 0u);
    advanceTo(1000);
    std::optional<pushsim::PickwrenServer::Login> login;
    ASSERT_TRUE(serveUntil([&] { return (login = server.nextLogin(0ms)).has_value(); }));
    EXPECT_EQ(login->sentNumber, 0);
    EXPECT_EQ(login->rf, "7");
    EXPECT_EQ(login->mac, "00.1A.2B.3C.4D.5E");
    EXPECT_EQ(nextPacket(), "<PKT><GBN>1</GBN><p_seq>0</p_seq><p_rf>7</p_rf><p_mac>00.1A.2B.3C.4D.5E</p_mac></PKT>");

    // The reply numbers the PC, and the number is kept.
    ASSERT_TRUE(serveUntil([&] { return frame.ClientNumber() == login->number; }));
    EXPECT_EQ(platform::profileInt("PM", "ID", 0, settings), login->number);

    // Keep-alives every ten seconds from the attempt on.
    advanceTo(10999);
    EXPECT_TRUE(nothingReceived());
    advanceTo(11000);
    EXPECT_EQ(nextPacket(), keepAlive);
    advanceTo(21000);
    EXPECT_EQ(nextPacket(), keepAlive);

    // The server closes: the next tick finds the connection down and a new one is made a second
    // later, eleven seconds after the tick that last found it up.
    ASSERT_TRUE(server.push().closeClient());
    ASSERT_TRUE(serveUntil([&] { return !frame.Connection()->IsConnected(); }));
    advanceTo(31999);
    EXPECT_EQ(server.push().acceptedCount(), 1u);
    advanceTo(32000);
    ASSERT_TRUE(serveUntil([&] { return (login = server.nextLogin(0ms)).has_value(); }));
    EXPECT_EQ(server.push().acceptedCount(), 2u) << "a fresh socket";
    EXPECT_EQ(login->sentNumber, frame.ClientNumber());
    EXPECT_TRUE(frame.Connection()->IsConnected());

    // Connects refused: every eleven seconds a new attempt, until one gets through.
    server.push().stopAccepting();
    ASSERT_TRUE(server.push().closeClient());
    ASSERT_TRUE(serveUntil([&] { return !frame.Connection()->IsConnected(); }));
    advanceTo(43000);   // the tick at 42 s found it down
    world->runUntilDescriptorServed(200ms);   // the refusal
    EXPECT_FALSE(frame.Connection()->IsConnected());
    advanceTo(53999);
    EXPECT_EQ(server.push().acceptedCount(), 2u);
    ASSERT_TRUE(server.push().resumeAccepting());
    advanceTo(54000);
    ASSERT_TRUE(serveUntil([&] { return (login = server.nextLogin(0ms)).has_value(); }));
    EXPECT_EQ(server.push().acceptedCount(), 3u);
    EXPECT_TRUE(frame.Connection()->IsConnected());
}

} // namespace
