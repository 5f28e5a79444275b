// Figures of the real Pickwren program on this machine's X display (run it under xvfb-run with a
// session bus, and as root for the programs' own memory, which needs the page frame numbers):
// time from start to the login on the wire; time from the server's write of a message to its
// dialog being mapped, the messages sent at random intervals; the program's own memory idle with
// the bar only, with the main page, and with the main page and five dialogs, beside the web
// engine's floor measured in the same run; and the web processes when Tacklet runs beside it.
//
//   ninja -C build pickwren_measure
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- build/tests/e2e/pickwren_measure [samples]
//
// The programs' web hosts (PICKWREN_WEB_HOST, TACKLET_WEB_HOST; one server when they are the same)
// must be free; samples default to 100.

#include "pushsim/pickwren_server.h"
#include "pushsim/pickwren_service.h"
#include "pushsim/tacklet_service.h"
#include "pushsim/web_server.h"
#include "tests/e2e/harness.h"
#include "traypanel/tray_watcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kMessageWidth = 300, kMessageHeight = 200;
constexpr int kMainPageWidth = 540, kMainPageHeight = 710;
constexpr int kFloorWidth = 320, kFloorHeight = 240;   // the blank view's window
// Time for the engine to settle after a load before its memory is read.
constexpr auto kSettle = 3s;

std::uint16_t portOf(const std::string& host)
{
    const auto colon = host.rfind(':');
    return colon == std::string::npos ? 80 : static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
}

void printMemory(const char* what, const e2e::MemoryUse& use)
{
    std::printf("memory, %s: program %.1f MB + engine %.1f MB = %.1f MB; web processes: %d%s\n", what,
                use.uiKb / 1024.0, use.webKb / 1024.0, use.totalKb() / 1024.0, use.webProcesses,
                use.exact ? "" : " (plain PSS: run as root for the program's own figures)");
}

std::string message(int seq, int closeSeconds)
{
    return "<PKT><GBN>3</GBN><p_seq>" + std::to_string(seq) + "</p_seq><p_tit>측정</p_tit><p_dt>12:00</p_dt><p_msg>" +
           e2e::markBlock(120, 60) + "</p_msg><p_closesec>" + std::to_string(closeSeconds) + "</p_closesec><WW>" +
           std::to_string(kMessageWidth) + "</WW><HH>" + std::to_string(kMessageHeight) + "</HH></PKT>";
}

bool isMessage(const e2e::ShownWindow& shown)
{
    return shown.box.width == kMessageWidth && shown.box.height == kMessageHeight;
}

// The next mapped window that `match` accepts, within `timeout` of each map.
std::optional<e2e::ShownWindow> nextMappedOf(e2e::XDesktop& x, bool (*match)(const e2e::ShownWindow&),
                                             std::chrono::milliseconds timeout)
{
    std::optional<e2e::ShownWindow> shown;
    while ((shown = x.nextMapped(timeout)) && !match(*shown)) {
    }
    return shown;
}

int fail(const char* what, const e2e::Program& program)
{
    std::fprintf(stderr, "pickwren_measure: %s\n%s", what, program.output().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    e2e::XDesktop x;
    if (!x.open()) {
        std::fprintf(stderr, "pickwren_measure: no X display\n");
        return 1;
    }
    traypanel::TrayWatcher tray;
    const std::string webHost = PICKWREN_WEB_HOST;
    pushsim::PickwrenServer server(pushsim::PickwrenServer::Options{"http://" + webHost + "/pc/p00.aspx"});
    // Tacklet's pages share the server when both programs were built for one web host.
    pushsim::WebServer web, tackletWeb;
    pushsim::TackletService tackletService;
    pushsim::installPickwrenService(web);
    const bool oneHost = portOf(TACKLET_WEB_HOST) == portOf(webHost);
    tackletService.install(oneHost ? web : tackletWeb);
    if (!server.push().listen(0) || !web.listen(portOf(webHost)) ||
        (!oneHost && !tackletWeb.listen(portOf(TACKLET_WEB_HOST)))) {
        std::fprintf(stderr, "pickwren_measure: cannot listen (are the web hosts' ports free?)\n");
        return 1;
    }

    e2e::ProgramFolder folder(e2e::kPickwrenProgram);
    std::ofstream(folder.root() + "/program/pm.ini") << "[PM]\nURL=127.0.0.1:" << server.push().port() << "\n";
    const auto started = e2e::Clock::now();
    e2e::Program program(folder);
    if (!server.nextLogin(30s))
        return fail("no login", program);
    std::printf("start to login on the wire: %.0f ms\n", e2e::milliseconds(e2e::Clock::now() - started));

    // The engine's floor runs through the whole measurement, read each time the program is.
    e2e::ProgramFolder floorFolder(BLANK_VIEW_PROGRAM);
    x.watchMaps();
    e2e::Program floor(floorFolder);
    if (!nextMappedOf(x, [](const e2e::ShownWindow& w) { return w.box.width == kFloorWidth && w.box.height == kFloorHeight; }, 20s))
        return fail("the engine's floor showed no window", floor);
    std::this_thread::sleep_for(kSettle);
    printMemory("engine floor (one blank view)", e2e::memoryOf(floor.pid()));
    printMemory("idle with the bar only", e2e::memoryOf(program.pid()));

    const auto item = tray.waitForItem(15s);
    if (!item || !tray.activate(*item, 1, 1))
        return fail("no tray icon to click", program);
    if (!web.waitForRequest("/pc/seen.aspx", 20s))
        return fail("the main page did not show the operator's page", program);
    std::this_thread::sleep_for(kSettle);
    printMemory("engine floor", e2e::memoryOf(floor.pid()));
    printMemory("idle with the main page", e2e::memoryOf(program.pid()));

    for (int i = 0; i < 5; ++i)
        server.push().send(message(1000 + i, 0));
    for (int i = 0; i < 5; ++i)
        if (!nextMappedOf(x, isMessage, 20s))
            return fail("five dialogs did not appear", program);
    std::this_thread::sleep_for(kSettle);
    printMemory("engine floor", e2e::memoryOf(floor.pid()));
    const e2e::MemoryUse withFive = e2e::memoryOf(program.pid());
    printMemory("idle with the main page and five dialogs", withFive);

    // Messages at random intervals, with the main page and five dialogs open, so that their
    // arrival does not keep step with any timer of the program; each closes itself a second
    // after it opened.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(100, 700);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto sent = e2e::Clock::now();
        server.push().send(message(100 + i, 1));
        if (!nextMappedOf(x, isMessage, 10s))
            return fail("a message's dialog never appeared", program);
        latencies.push_back(e2e::milliseconds(e2e::Clock::now() - sent));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("server write to dialog mapped, %d messages at random intervals of 100-700 ms: median %.1f ms, "
                "p90 %.1f ms, p99 %.1f ms, worst %.1f ms\n",
                samples, e2e::percentile(latencies, 50), e2e::percentile(latencies, 90), e2e::percentile(latencies, 99),
                latencies.back());
    // Five that stay open, and the ones that closed themselves.
    if (!e2e::waitUntil(
            [&] {
                const auto shown = x.shownWindows();
                return std::count_if(shown.begin(), shown.end(), isMessage) == 5;
            },
            20s))
        return fail("the dialogs did not close themselves", program);
    std::this_thread::sleep_for(kSettle);
    printMemory("engine floor", e2e::memoryOf(floor.pid()));
    const e2e::MemoryUse afterwards = e2e::memoryOf(program.pid());
    printMemory("idle with the main page and five dialogs, again", afterwards);
    // A dialog that closed on time is only hidden, and kept until close all or the exit: what
    // each of them costs while it waits.
    std::printf("kept for each of the %d dialogs that closed on time: %.0f KB (program %.0f KB, engine %.0f KB)\n",
                samples, static_cast<double>(afterwards.totalKb() - withFive.totalKb()) / samples,
                static_cast<double>(afterwards.uiKb - withFive.uiKb) / samples,
                static_cast<double>(afterwards.webKb - withFive.webKb) / samples);


    // Tacklet beside it, with its main list loaded.
    pushsim::PushServer tackletPush;
    if (!tackletPush.listen())
        return fail("cannot listen for Tacklet", program);
    e2e::ProgramFolder tackletFolder;
    tackletFolder.configure(tackletPush.port(), false);
    e2e::Program tacklet(tackletFolder);
    if (!tackletPush.nextPacket(30s))
        return fail("Tacklet did not log in", tacklet);
    tackletPush.send(e2e::versionPacket(520, 420, 10));
    if (!(oneHost ? web : tackletWeb).waitForRequest("/V2.aspx", 20s))
        return fail("Tacklet's main list asked no list service", tacklet);
    std::this_thread::sleep_for(kSettle);
    const e2e::MemoryUse pickwrenUse = e2e::memoryOf(program.pid()), tackletUse = e2e::memoryOf(tacklet.pid());
    std::printf("web processes with both programs running: %d (Pickwren %d, Tacklet %d)\n",
                pickwrenUse.webProcesses + tackletUse.webProcesses, pickwrenUse.webProcesses, tackletUse.webProcesses);
    printMemory("Pickwren beside Tacklet", pickwrenUse);
    printMemory("Tacklet beside Pickwren", tackletUse);
    return 0;
}
