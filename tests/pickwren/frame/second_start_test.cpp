// A second start of the program while the first runs, each a world on a thread of its own sharing
// the user's runtime folder, as two processes of one user are: the first is woken and shows its
// bar and main page, the second ends. Once the first has gone, a new start is a first instance.

#include "pickwren/dlg/wt_dlg.h"
#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/pickwren_app.h"
#include "tests/pickwren/pickwren_world.h"

#include "platform/desktop.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace pickwren;

namespace {

// A world for one program instance of the user whose runtime folder is `runtimeFolder`.
std::unique_ptr<sim::World> InstanceWorld(const std::string& runtimeFolder)
{
    sim::World::Options options = PickwrenWorldOptions();
    options.runtimeFolder = runtimeFolder;
    auto world = std::make_unique<sim::World>(options);
    world->setNetworkAdapters({{"eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}});
    // Nothing listens there: the instance's connection attempts fail without a server.
    writeProfileString("PM", "URL", "127.0.0.1:1", world->programFolder() + "/pm.ini");
    return world;
}

// The first instance, on a thread of its own: its bar is hidden, then it runs until it has been
// woken (its main page opened) or a minute of its clock has passed.
struct FirstInstance {
    std::promise<std::string> started;   // the runtime folder, once the bar is up
    bool woken = false;
    bool barShown = false;
    std::string pageTitle;

    void run(const std::string& runtimeFolder, std::shared_future<void> mayRun)
    {
        auto world = InstanceWorld(runtimeFolder);
        CPickwrenApp app({world->modulePath()});
        if (!app.InitInstance()) {
            started.set_value("");
            return;
        }
        CMainFrame& frame = *app.MainFrame();
        showWindow(frame.handle(), Show::Hide);
        started.set_value(world->runtimeFolder());
        mayRun.wait();
        woken = world->advanceUntil([&] { return !frame.Dialogs().empty(); }, 60000, 100, std::chrono::milliseconds(5));
        barShown = isVisible(frame.handle());
        if (woken)
            pageTitle = windowText(frame.Dialogs()[0]->handle());
    }
};

TEST(SecondStart, WakesTheRunningInstanceAndEnds)
{
    const std::string folder = ::testing::TempDir() + "pickwren-user-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    FirstInstance first;
    std::promise<void> go;
    std::thread thread([&] { first.run(folder, go.get_future().share()); });
    const std::string runtimeFolder = first.started.get_future().get();
    ASSERT_FALSE(runtimeFolder.empty());

    {
        auto world = InstanceWorld(runtimeFolder);
        go.set_value();
        CPickwrenApp second({world->modulePath(), "1"});
        const std::int64_t before = world->now();
        EXPECT_FALSE(second.InitInstance());
        EXPECT_GE(world->now() - before, 100);
        EXPECT_EQ(second.MainFrame(), nullptr);
        EXPECT_TRUE(world->messageBoxes().empty());
        EXPECT_FALSE(world->trayIcon());
    }
    thread.join();
    EXPECT_TRUE(first.woken);
    EXPECT_TRUE(first.barShown);
    EXPECT_EQ(first.pageTitle, "Pickwren");

    // The first has gone: its name and its bar with it. A new start is a first instance.
    auto world = InstanceWorld(runtimeFolder);
    CPickwrenApp again({world->modulePath()});
    const std::int64_t before = world->now();
    ASSERT_TRUE(again.InitInstance());
    EXPECT_EQ(world->now(), before) << "nothing to wait for";
    EXPECT_NE(findWindow("PickwrenClass", "Pickwren"), 0u);
    EXPECT_TRUE(world->trayIcon());
    again.ExitInstance();
    world.reset();
    std::filesystem::remove_all(folder);
}

} // namespace
