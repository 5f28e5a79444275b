// Figures of the real Tacklet program on this machine's X display (run it under xvfb-run):
// time from start to the login on the wire; time from the server's write to the note's window
// being mapped, as a distribution; the program's memory against the engine's floor; and what the
// program keeps for every note that opens and closes.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/e2e/tacklet_measure [growth notes]

#include "pushsim/tacklet_service.h"
#include "pushsim/web_server.h"
#include "tests/e2e/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Notes sent at random moments: the program hands packets over on a 100 ms tick, and notes sent
// in step with it would all wait the same part of it.
constexpr int kLatencySamples = 120;
constexpr auto kShortestGap = 150ms;
constexpr auto kLongestGap = 650ms;
// Notes shown and closed before the growth is measured, so that caches filled once (fonts, the
// engine's first page of each kind, the allocator's pools) are not counted as growth.
constexpr int kWarmUpNotes = 200;
constexpr int kGrowthNotes = 1000;
constexpr int kNotesAtOnce = 25;

void printMemory(const char* what, const e2e::MemoryUse& use)
{
    std::printf("memory, %s: program %.1f MB + engine %.1f MB (web process%s %.1f MB) = %.1f MB%s\n", what,
                use.uiKb / 1024.0, use.webKb / 1024.0, use.webProcesses == 1 ? "" : "es", use.webProcessKb / 1024.0,
                use.totalKb() / 1024.0, use.exact ? "" : " (plain PSS: run as root for the program's own figures)");
}

int fail(const char* what, const e2e::Program& program)
{
    std::fprintf(stderr, "tacklet_measure: %s\n%s", what, program.output().c_str());
    return 1;
}

// The engine's floor: the same engine with one blank view, in the same run.
std::optional<e2e::MemoryUse> engineFloor(e2e::XDesktop& x)
{
    e2e::ProgramFolder folder;
    e2e::Program floor(folder, BLANK_VIEW_PROGRAM);
    if (!x.waitForWindow([](const e2e::Box& box) { return box.width == 320 && box.height == 240; }, 20s))
        return std::nullopt;
    std::this_thread::sleep_for(3s);   // as long as the program is given to settle
    return e2e::memoryOf(floor.pid());
}

} // namespace

int main(int argc, char** argv)
{
    const int growthNotes = argc > 1 ? std::max(1, std::atoi(argv[1])) : kGrowthNotes;
    e2e::XDesktop x;
    if (!x.open()) {
        std::fprintf(stderr, "tacklet_measure: no X display\n");
        return 1;
    }
    pushsim::PushServer push;
    pushsim::WebServer web;
    pushsim::TackletService service;
    service.install(web);
    if (!push.listen() || !web.listen(8090)) {
        std::fprintf(stderr, "tacklet_measure: cannot listen (is port 8090 free?)\n");
        return 1;
    }
    e2e::ProgramFolder folder;
    folder.configure(push.port(), false);

    const auto started = e2e::Clock::now();
    e2e::Program program(folder);
    const auto login = push.nextPacket(30s);
    if (!login)
        return fail("no login", program);
    std::printf("start to login on the wire: %.0f ms\n", e2e::milliseconds(e2e::Clock::now() - started));

    push.send(e2e::versionPacket(520, 420, 10));
    if (!web.waitForRequest("/V2.aspx", 20s) || !web.waitForRequest("/V2.aspx", 20s))
        return fail("the main list asked no list service", program);
    std::this_thread::sleep_for(3s);   // let the engine settle after the list's load
    const e2e::MemoryUse idle = e2e::memoryOf(program.pid());
    printMemory("Tacklet idle with the main list loaded", idle);
    if (const auto floor = engineFloor(x)) {
        printMemory("engine floor (one blank view)", *floor);
        std::printf("memory, Tacklet over the engine floor: %+.1f MB (program %+.1f MB, engine %+.1f MB)\n",
                    (idle.totalKb() - floor->totalKb()) / 1024.0, (idle.uiKb - floor->uiKb) / 1024.0,
                    (idle.webKb - floor->webKb) / 1024.0);
    } else {
        std::printf("memory, engine floor: the blank view never appeared\n");
    }

    x.watchMaps();
    std::mt19937 random(18);
    std::uniform_int_distribution<long> gap(std::chrono::microseconds(kShortestGap).count(),
                                            std::chrono::microseconds(kLongestGap).count());
    std::vector<double> latencies;
    for (int i = 0; i < kLatencySamples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
        const auto sent = e2e::Clock::now();
        push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 1));
        std::optional<e2e::ShownWindow> note;
        while ((note = x.nextMapped(10s)) && !(note->box.width == 300 && note->box.height == 200)) {
        }
        if (!note)
            return fail("a note never appeared", program);
        latencies.push_back(e2e::milliseconds(e2e::Clock::now() - sent));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("server write to note mapped, %d notes at random gaps of %lld-%lld ms: median %.0f ms, p90 %.0f ms, "
                "p99 %.0f ms, worst %.0f ms\n",
                kLatencySamples, static_cast<long long>(kShortestGap.count()),
                static_cast<long long>(kLongestGap.count()), e2e::percentile(latencies, 50), e2e::percentile(latencies, 90),
                e2e::percentile(latencies, 99), latencies.back());

    if (const std::string trouble = e2e::showAndCloseNotes(push, x, kWarmUpNotes, kNotesAtOnce); !trouble.empty())
        return fail(("warm-up: " + trouble).c_str(), program);
    std::this_thread::sleep_for(3s);
    const e2e::MemoryUse before = e2e::memoryOf(program.pid());
    const auto churnStarted = e2e::Clock::now();
    if (const std::string trouble = e2e::showAndCloseNotes(push, x, growthNotes, kNotesAtOnce); !trouble.empty())
        return fail(trouble.c_str(), program);
    const double churnSeconds = e2e::milliseconds(e2e::Clock::now() - churnStarted) / 1000;
    std::this_thread::sleep_for(3s);
    const e2e::MemoryUse after = e2e::memoryOf(program.pid());
    const double perThousand = 1000.0 / growthNotes;
    std::printf("growth per 1,000 notes opened and closed (%d notes, %d at a time, %.0f s): program %+.0f KB, "
                "web process %+.0f KB, engine in all %+.0f KB\n",
                growthNotes, kNotesAtOnce, churnSeconds, (after.uiKb - before.uiKb) * perThousand,
                (after.webProcessKb - before.webProcessKb) * perThousand, (after.webKb - before.webKb) * perThousand);
    printMemory("after the notes", after);
    return 0;
}
