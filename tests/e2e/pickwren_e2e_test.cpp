// The real Pickwren program on an X display (Xvfb in the test command), against the simulator's
// Pickwren push server: its bar in the corner above the panel with its picture and rounded shape,
// a drag that moves it, its tray icon with the menu's close all and exit; the server's messages
// as dialogs beside the bar, the main page with the operator's page, a launch from that page
// handed over to the updater or the reinstall advice, a second start, and a bar that is put back
// home; all checked from outside the program.

#include "pickwren/app/child_view.h"
#include "pickwren/resources/resources.h"
#include "platform/resources.h"
#include "pushsim/pickwren_server.h"
#include "pushsim/pickwren_service.h"
#include "pushsim/web_server.h"
#include "tests/e2e/harness.h"
#include "tests/pickwren/app/expected_bar.h"
#include "traypanel/tray_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using pickwren::CChildView;
namespace fs = std::filesystem;

namespace {

constexpr int kPanelHeight = 40;
// The main page's size when the login reply gives none.
constexpr int kMainPageWidth = 540, kMainPageHeight = 710;

// The program's web host as it was built: the operator's pages are served there.
const std::string kWebHost = PICKWREN_WEB_HOST;
std::uint16_t webPort()
{
    const auto colon = kWebHost.rfind(':');
    return colon == std::string::npos ? 80 : static_cast<std::uint16_t>(std::stoi(kWebHost.substr(colon + 1)));
}

// The bar's rounded shape in its own coordinates, as the X server keeps it: a row of 158 pixels,
// 28 rows of 160, and a row of 158 again.
const std::vector<e2e::Box> kShape{{4, 3, 158, 1}, {3, 4, 160, 28}, {4, 32, 158, 1}};

bool inShape(int x, int y)
{
    for (const e2e::Box& part : kShape)
        if (part.contains(x, y))
            return true;
    return false;
}

// The bar's picture with the bitmaps of the program's own resources.
pickwren::testing::ExpectedBar expectedBar(int soundFace)
{
    const platform::ResourceModule resources("pickwren", pickwren::pickwren_resource_table());
    return pickwren::testing::ExpectedBar(
        soundFace, [&](int id) { return *platform::decodeBitmap(*resources.find("BITMAP", id)); });
}

class PickwrenDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(x.open());
        screen = x.screen();
        // A bottom panel: the bar must stand above it.
        x.setWorkArea(e2e::Box{0, 0, screen.width, screen.height - kPanelHeight});
        bar = e2e::Box{screen.width - 165, screen.height - kPanelHeight - 35, 170, 40};
        // The bar reaches 5 pixels past the screen's right edge; its shape ends before it.
        onScreen = e2e::Box{bar.x, bar.y, screen.width - bar.x, bar.height};
        before = x.pixels(onScreen);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(server.push().listen(0));
        std::ofstream(folder.root() + "/program/pm.ini") << "[PM]\nURL=127.0.0.1:" << server.push().port() << "\n";
        program = std::make_unique<e2e::Program>(folder, std::vector<std::string>{}, environment);
        ASSERT_GT(program->pid(), 0);
        const auto login = server.nextLogin(20s);
        ASSERT_TRUE(login) << program->output();
        clientNumber = login->number;
    }

    void TearDown() override
    {
        if (HasFailure() && program)
            std::cerr << "program output:\n" << program->output();
        program.reset();
        x.clearWorkArea();
    }

    // Presses the left button on the bar's logo. A press on the bar opens the main page; the drag
    // starts once the page is there, so that the page's start does not race the pointer.
    void pressOnLogo(int atX, int atY)
    {
        x.button(atX, atY, true);
        ASSERT_TRUE(x.waitForWindow([](const e2e::Box& box) { return box.width == kMainPageWidth && box.height == kMainPageHeight; }, 15s))
            << "the press opened no main page";
    }

    // The first pixel of `at` (the bar's box, where it is on the screen) where the screen is not
    // what it should be: the bar's picture inside its shape, and what was there before the
    // program started outside it.
    std::string pictureDiffers(const e2e::Box& at, int soundFace)
    {
        const auto expected = expectedBar(soundFace);
        const std::vector<std::uint32_t> shown = x.pixels(at);
        if (shown.empty() || shown.size() != before.size())
            return "no screenshot";
        for (int y = 0; y < at.height; ++y)
            for (int x0 = 0; x0 < at.width; ++x0) {
                const std::size_t i = static_cast<std::size_t>(y * at.width + x0);
                const std::uint32_t wanted = inShape(x0, y) ? expected.at(x0, y) & 0xFFFFFF : before[i];
                if (shown[i] != wanted) {
                    std::ostringstream out;
                    out << "at " << x0 << "," << y << (inShape(x0, y) ? " (inside)" : " (outside)") << ": " << std::hex
                        << shown[i] << " instead of " << wanted;
                    return out.str();
                }
            }
        return "";
    }

    e2e::XDesktop x;
    e2e::Box screen, bar, onScreen;
    std::vector<std::uint32_t> before;
    traypanel::TrayWatcher tray;
    pushsim::PickwrenServer server{pushsim::PickwrenServer::Options{"http://" + kWebHost + "/pc/p00.aspx"}};
    e2e::ProgramFolder folder{e2e::kPickwrenProgram};
    std::map<std::string, std::string> environment;   // laid over the test's own for the program
    std::unique_ptr<e2e::Program> program;
    int clientNumber = 0;
};

TEST_F(PickwrenDesktop, TheBarStandsInTheCornerAboveThePanelWithItsPictureAndRoundedShape)
{
    const auto shown = x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s);
    ASSERT_TRUE(shown) << "no window at " << e2e::describe(bar);
    EXPECT_EQ(x.shape(shown->id), kShape);
    std::string difference;
    EXPECT_TRUE(e2e::waitUntil([&] { return (difference = pictureDiffers(onScreen, CChildView::kSoundOnFace)).empty(); }, 10s))
        << difference;
}

TEST_F(PickwrenDesktop, ALeftDragMovesTheBarWithThePointerFromWhereItWasPressed)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    // Pressed on the logo, away from the buttons. The first move starts the drag from where the
    // pointer is then; from there on the bar goes with the pointer, moved in steps as a hand does.
    const int fromX = bar.x + 30, fromY = bar.y + 18;
    ASSERT_NO_FATAL_FAILURE(pressOnLogo(fromX, fromY));
    x.move(fromX - 1, fromY);
    std::this_thread::sleep_for(300ms);
    for (int step = 1; step <= 10; ++step) {
        x.move(fromX - 1 - 30 * step, fromY - 40 * step);
        std::this_thread::sleep_for(20ms);
    }
    x.button(fromX - 301, fromY - 400, false);
    const e2e::Box moved{bar.x - 300, bar.y - 400, bar.width, bar.height};
    const bool followed = x.waitForWindow([&](const e2e::Box& box) { return box == moved; }, 10s).has_value();
    std::string windows;
    for (const e2e::ShownWindow& w : x.shownWindows())
        windows += " " + e2e::describe(w.box);
    EXPECT_TRUE(followed) << "the bar did not follow the pointer to " << e2e::describe(moved) << "; shown:" << windows;
}

TEST_F(PickwrenDesktop, CloseAllFromTheTrayMenuHidesTheBarAndAClickOnTheIconBringsItBack)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "no tray icon registered";
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));

    // The menu's first item closes all windows, which hides the bar.
    ASSERT_TRUE(tray.contextMenu(*item, screen.width - 40, screen.height - 10));
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.pressKey("Down");
            x.pressKey("Return");
            return x.waitUntilGone(bar, 1s);
        },
        15s))
        << "the bar is still shown";
    EXPECT_FALSE(program->waitForExit(0ms));

    ASSERT_TRUE(tray.activate(*item, screen.width - 40, screen.height - 10));
    EXPECT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 10s));
}

TEST_F(PickwrenDesktop, CloseRequestsLeaveTheBarAndTheTrayMenusExitEndsTheProgram)
{
    ASSERT_TRUE(tray.running());
    const auto item = tray.waitForItem(15s);
    ASSERT_TRUE(item) << "no tray icon registered";
    const auto shown = x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s);
    ASSERT_TRUE(shown);

    // What the window manager sends for Alt+F4: the bar stays.
    x.askToClose(shown->id);
    EXPECT_FALSE(program->waitForExit(1s));
    EXPECT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 1s));

    // The menu opens at the point the panel gives; its last item is the exit.
    ASSERT_TRUE(tray.contextMenu(*item, screen.width - 40, screen.height - 10));
    std::optional<int> status;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            x.pressKey("Up");
            x.pressKey("Return");
            return (status = program->waitForExit(1s)).has_value();
        },
        15s))
        << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(tray.waitUntilGone(*item, 5s));
    EXPECT_TRUE(x.waitUntilGone(bar, 5s));
}

// A message as the server sends it: its number and title name its dialog, its HTML is the body.
std::string message(int seq, const std::string& title, const std::string& html, int width, int height,
                    int closeSeconds = 0)
{
    return "<PKT><GBN>3</GBN><p_seq>" + std::to_string(seq) + "</p_seq><p_tit>" + title +
           "</p_tit><p_dt>12:00</p_dt><p_msg>" + html + "</p_msg><p_css>background:#ffffff</p_css>" +
           "<p_closesec>" + std::to_string(closeSeconds) + "</p_closesec><WW>" + std::to_string(width) + "</WW><HH>" + std::to_string(height) + "</HH></PKT>";
}

void writeScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// The program with the operator's pages on its web host and, first on its PATH, stand-ins for the
// desktop's elevation tool and opener that write down their arguments. The elevation stand-in
// then becomes the program it was asked to start, as the real tool does once authorised.
class PickwrenPages : public PickwrenDesktop {
protected:
    static constexpr int kMessageWidth = 300, kMessageHeight = 200;
    // The start button of the operator's main page.
    static constexpr std::uint32_t kStartButtonColour = 0x2f6fd0;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        pushsim::installPickwrenService(web);
        if (!web.listen(webPort()))
            GTEST_SKIP() << "the web host's port " << webPort() << " is taken on this machine";
        const std::string tools = folder.root() + "/tools";
        fs::create_directories(tools);
        writeScript(tools + "/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + elevated() + "'\nexec \"$@\"\n");
        writeScript(tools + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened() + "'\n");
        const char* path = std::getenv("PATH");
        environment["PATH"] = tools + ":" + (path ? path : "/usr/bin:/bin");
        PickwrenDesktop::SetUp();
    }

    std::string elevated() const { return folder.root() + "/elevated.args"; }
    std::string opened() const { return folder.root() + "/opened.args"; }
    std::string updated() const { return folder.root() + "/updater.args"; }
    std::string programFolder() const { return folder.root() + "/program"; }

    // Where a message of this size stands: right-aligned with the bar and just above it, since
    // neither the screen's right edge nor the panel leaves room on the other sides.
    e2e::Box dialogBox(int width, int height) const
    {
        return e2e::Box{bar.right() - width, bar.y - height - 1, width, height};
    }

    int windowsAt(const e2e::Box& box) const
    {
        int count = 0;
        for (const e2e::ShownWindow& shown : x.shownWindows())
            count += shown.box == box;
        return count;
    }

    std::string shownWindows() const
    {
        std::string all;
        for (const e2e::ShownWindow& shown : x.shownWindows())
            all += " " + e2e::describe(shown.box) + " \"" + x.title(shown.id) + "\"";
        return all;
    }

    // A message's dialog once its page shows the message's green block.
    std::optional<e2e::ShownWindow> waitForMessage(const e2e::Box& box, int markWidth, int markHeight)
    {
        const auto shown = x.waitForWindow([&](const e2e::Box& b) { return b == box; }, 15s);
        if (!shown)
            return std::nullopt;
        const e2e::Box visible{box.x, box.y, std::min(box.width, screen.width - box.x), box.height};
        if (!e2e::waitUntil([&] { return x.countPixels(visible, e2e::kMarkColour) >= markWidth * markHeight * 9 / 10; }, 15s))
            return std::nullopt;
        return shown;
    }

    // The page's close button: the right end of its 30-pixel title bar, inside the dialog's edge.
    void clickClose(const e2e::Box& box) { x.click(box.right() - 2 - 15, box.y + 2 + 15); }

    e2e::Box mainPageBox() const
    {
        for (const e2e::ShownWindow& shown : x.shownWindows())
            if (shown.box.width == kMainPageWidth && shown.box.height == kMainPageHeight)
                return shown.box;
        return {};
    }

    // Opens the main page from the tray and waits until the operator's page has reported the
    // number it shows.
    void openMainPage()
    {
        ASSERT_TRUE(tray.running());
        const auto item = tray.waitForItem(15s);
        ASSERT_TRUE(item) << "no tray icon registered";
        ASSERT_TRUE(tray.activate(*item, screen.width - 40, screen.height - 10));
        ASSERT_TRUE(e2e::waitUntil([&] { return mainPageBox().width != 0; }, 15s)) << "no main page:" << shownWindows();
        const auto seen = web.waitForRequest("/pc/seen.aspx", 20s);
        ASSERT_TRUE(seen) << "the operator's main page was not shown";
        EXPECT_EQ(seen->query, "p_seq=" + std::to_string(clientNumber));
    }

    // Clicks the main page's start button, found by its colour once the page has drawn it.
    void clickStart()
    {
        e2e::Box page;
        std::optional<std::pair<int, int>> at;
        const auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8)
                    return false;
            return true;
        };
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                // The page may reach past the screen's edge, as the bar does.
                const e2e::Box box = mainPageBox();
                page = e2e::Box{box.x, box.y, std::min(box.width, screen.width - box.x),
                                std::min(box.height, screen.height - box.y)};
                const std::vector<std::uint32_t> shown = x.pixels(page);
                long sumX = 0, sumY = 0, count = 0;
                for (int y = 0; y < page.height && !shown.empty(); ++y)
                    for (int x0 = 0; x0 < page.width; ++x0)
                        if (near(shown[static_cast<std::size_t>(y * page.width + x0)], kStartButtonColour)) {
                            sumX += x0;
                            sumY += y;
                            ++count;
                        }
                if (count < 200)
                    return false;
                at = {page.x + static_cast<int>(sumX / count), page.y + static_cast<int>(sumY / count)};
                return true;
            },
            15s))
            << "no start button on the main page at " << e2e::describe(page);
        x.click(at->first, at->second);
    }

    pushsim::WebServer web;
};

TEST_F(PickwrenPages, AMessageBecomesOneDialogBesideTheBarThatItsCloseButtonRemoves)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    const e2e::Box box = dialogBox(kMessageWidth, kMessageHeight);
    server.push().send(message(7, "abc", e2e::markBlock(120, 60), kMessageWidth, kMessageHeight));
    const auto shown = waitForMessage(box, 120, 60);
    ASSERT_TRUE(shown) << "no dialog with the message at " << e2e::describe(box) << "; shown:" << shownWindows();
    EXPECT_EQ(x.title(shown->id), "7 abc");

    // The same message again opens nothing; a message sent after it shows that it was handled.
    server.push().send(message(7, "abc", e2e::markBlock(120, 60), kMessageWidth, kMessageHeight));
    const e2e::Box later = dialogBox(260, 160);
    server.push().send(message(8, "def", e2e::markBlock(100, 50), later.width, later.height));
    ASSERT_TRUE(waitForMessage(later, 100, 50)) << "shown:" << shownWindows();
    EXPECT_EQ(windowsAt(box), 1) << "shown:" << shownWindows();

    clickClose(box);
    EXPECT_TRUE(x.waitUntilGone(box, 10s)) << "shown:" << shownWindows();
    EXPECT_EQ(windowsAt(later), 1);
    EXPECT_FALSE(program->waitForExit(0ms));
}

// A dialog that closes on time only hides: the same message again shows that dialog once more.
TEST_F(PickwrenPages, AMessageThatClosedOnTimeIsShownAgainByItsTitle)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    const e2e::Box box = dialogBox(kMessageWidth, kMessageHeight);
    server.push().send(message(5, "timed", e2e::markBlock(120, 60), box.width, box.height, 1));
    const auto shown = waitForMessage(box, 120, 60);
    ASSERT_TRUE(shown) << "shown:" << shownWindows();
    const auto opened = e2e::Clock::now();
    ASSERT_TRUE(x.waitUntilGone(box, 10s)) << "the dialog did not close on time";
    EXPECT_LT(e2e::Clock::now() - opened, 3s);
    EXPECT_TRUE(x.exists(shown->id));

    server.push().send(message(5, "timed", e2e::markBlock(120, 60), box.width, box.height, 1));
    const auto again = waitForMessage(box, 120, 60);
    ASSERT_TRUE(again) << "the message did not come again; shown:" << shownWindows();
    EXPECT_EQ(again->id, shown->id);
}

TEST_F(PickwrenPages, TheBarsCloseAllButtonHidesTheBarAndClosesEveryDialog)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    const e2e::Box first = dialogBox(kMessageWidth, kMessageHeight), second = dialogBox(260, 160);
    server.push().send(message(1, "first", e2e::markBlock(120, 60), first.width, first.height));
    server.push().send(message(2, "second", e2e::markBlock(100, 50), second.width, second.height));
    ASSERT_TRUE(waitForMessage(first, 120, 60)) << "shown:" << shownWindows();
    ASSERT_TRUE(waitForMessage(second, 100, 50)) << "shown:" << shownWindows();

    x.click(bar.x + CChildView::kCloseAllButtonAt.x + 6, bar.y + CChildView::kCloseAllButtonAt.y + 6);
    EXPECT_TRUE(x.waitUntilGone(bar, 10s)) << "the bar is still shown";
    EXPECT_TRUE(x.waitUntilGone(first, 10s)) << "shown:" << shownWindows();
    EXPECT_TRUE(x.waitUntilGone(second, 10s)) << "shown:" << shownWindows();
    EXPECT_FALSE(program->waitForExit(0ms));
}

// The tray's click opens the main page, which leads on to the operator's page; that page shows
// the client's number, read from the program, and asks for a program whose checksum is wrong:
// the program hands over to the updater in its folder, started elevated with the update address.
TEST_F(PickwrenPages, TheMainPagesLaunchOfADamagedProgramStartsTheUpdaterElevated)
{
    std::ofstream(programFolder() + "/pwchart") << "not the chart program the page expects";
    writeScript(programFolder() + "/RVU.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + updated() + "'\n");
    ASSERT_NO_FATAL_FAILURE(openMainPage());
    ASSERT_NO_FATAL_FAILURE(clickStart());

    ASSERT_TRUE(e2e::waitUntil([&] { return lines(updated()).size() == 1; }, 15s)) << "the updater did not run";
    const std::vector<std::string> asked = lines(elevated());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], programFolder() + "/RVU.exe");
    EXPECT_EQ(asked[1], PICKWREN_UPDATE_URL);
    EXPECT_EQ(lines(updated()), std::vector<std::string>{asked[1]});
    EXPECT_FALSE(fs::exists(opened()));
    EXPECT_FALSE(program->waitForExit(0ms));
}

// Without the updater the program asks for a new installation: its alert stands in the middle of
// the screen, and once it is closed the installation page opens with the desktop.
TEST_F(PickwrenPages, TheMainPagesLaunchWithoutAnUpdaterAdvisesReinstallingAndOpensTheInstallationPage)
{
    std::ofstream(programFolder() + "/pwchart") << "not the chart program the page expects";
    ASSERT_NO_FATAL_FAILURE(openMainPage());
    ASSERT_NO_FATAL_FAILURE(clickStart());

    const e2e::Box alert{(screen.width - 300) / 2, (screen.height - 150) / 2, 300, 150};
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == alert; }, 15s))
        << "no alert at " << e2e::describe(alert) << "; shown:" << shownWindows();
    EXPECT_FALSE(fs::exists(opened())) << "the installation page opened before the alert was closed";
    EXPECT_FALSE(fs::exists(elevated()));

    // Pressed until the page has loaded its close button.
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            clickClose(alert);
            return x.waitUntilGone(alert, 500ms);
        },
        15s))
        << "the alert stayed";
    ASSERT_TRUE(e2e::waitUntil([&] { return lines(opened()).size() == 1; }, 10s)) << "nothing opened";
    EXPECT_EQ(lines(opened())[0], PICKWREN_INSTALL_URL);
    EXPECT_FALSE(program->waitForExit(0ms));
}

TEST_F(PickwrenPages, ASecondStartBringsTheMainPageForwardAndEnds)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    EXPECT_EQ(mainPageBox().width, 0);
    e2e::Program second(folder, {}, environment);
    const auto status = second.waitForExit(20s);
    ASSERT_TRUE(status) << "the second start goes on";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return mainPageBox().width != 0; }, 15s)) << "no main page:" << shownWindows();
    const auto seen = web.waitForRequest("/pc/seen.aspx", 20s);
    ASSERT_TRUE(seen) << "the operator's main page was not shown";
    EXPECT_EQ(seen->query, "p_seq=" + std::to_string(clientNumber));
    EXPECT_FALSE(program->waitForExit(0ms));
    EXPECT_EQ(server.logins().size(), 1u) << "the second start logged in";
}

// The bar checks its place with every keep-alive (10 s): dragged half off the screen it goes home.
TEST_F(PickwrenDesktop, ABarDraggedHalfOffTheScreenReturnsHomeWithinOneKeepAlivePeriod)
{
    ASSERT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 15s));
    const int fromX = bar.x + 30, fromY = bar.y + 18;
    const int byX = screen.width - bar.width / 2 - bar.x, byY = 300 - bar.y;
    ASSERT_NO_FATAL_FAILURE(pressOnLogo(fromX, fromY));
    x.move(fromX - 1, fromY);
    std::this_thread::sleep_for(300ms);
    for (int step = 1; step <= 10; ++step) {
        x.move(fromX - 1 + byX * step / 10, fromY + byY * step / 10);
        std::this_thread::sleep_for(20ms);
    }
    // A busy program may still be starting the drag: the pointer nudges it until the bar is there.
    const e2e::Box away{bar.x + byX, bar.y + byY, bar.width, bar.height};
    const bool moved = e2e::waitUntil(
        [&] {
            x.move(fromX + byX, fromY + byY);
            x.move(fromX - 1 + byX, fromY + byY);
            return x.waitForWindow([&](const e2e::Box& box) { return box == away; }, 200ms).has_value();
        },
        10s);
    x.button(fromX - 1 + byX, fromY + byY, false);
    ASSERT_TRUE(moved) << "the drag did not move the bar";
    const auto left = e2e::Clock::now();
    EXPECT_TRUE(x.waitForWindow([&](const e2e::Box& box) { return box == bar; }, 12s)) << "the bar stayed away";
    EXPECT_LT(e2e::Clock::now() - left, 11s);
}

} // namespace
