// Figures of the real Tacklet program on this machine's X display (run it under xvfb-run):
// time from start to the login on the wire, time from the server's write to the note's window
// being mapped, and the memory of the program with all its engine processes.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/e2e/tacklet_measure

#include "pushsim/tacklet_service.h"
#include "pushsim/web_server.h"
#include "tests/e2e/harness.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

double ms(e2e::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void printMemory(const char* when, const e2e::MemoryUse& use)
{
    std::printf("memory, %s: UI %.1f MB + engine %.1f MB = %.1f MB PSS; web processes: %d\n", when, use.uiKb / 1024.0,
                use.webKb / 1024.0, (use.uiKb + use.webKb) / 1024.0, use.webProcesses);
}

int fail(const char* what, const e2e::Program& program)
{
    std::fprintf(stderr, "tacklet_measure: %s\n%s", what, program.output().c_str());
    return 1;
}

} // namespace

int main()
{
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
    std::printf("start to login on the wire: %.0f ms\n", ms(e2e::Clock::now() - started));

    push.send(e2e::versionPacket(520, 420, 10));
    if (!web.waitForRequest("/V2.aspx", 20s) || !web.waitForRequest("/V2.aspx", 20s))
        return fail("the main list asked no list service", program);
    std::this_thread::sleep_for(3s);   // let the engine settle after the list's load
    printMemory("idle with the main list loaded", e2e::memoryOf(program.pid()));

    x.watchMaps();
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const auto sent = e2e::Clock::now();
        push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 1));
        std::optional<e2e::ShownWindow> note;
        while ((note = x.nextMapped(10s)) && !(note->box.width == 300 && note->box.height == 200)) {
        }
        if (!note)
            return fail("a note never appeared", program);
        latencies.push_back(ms(e2e::Clock::now() - sent));
        std::this_thread::sleep_for(300ms);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("server write to note mapped, 20 notes: median %.0f ms, worst %.0f ms\n",
                (latencies[9] + latencies[10]) / 2, latencies.back());

    std::this_thread::sleep_for(3s);   // the timed notes close after a second
    for (int i = 0; i < 5; ++i)
        push.send(e2e::notePacket(1, e2e::markBlock(120, 60), 0));
    int shown = 0;
    while (shown < 5 && x.nextMapped(20s))
        ++shown;
    if (shown < 5)
        return fail("five notes did not appear", program);
    std::this_thread::sleep_for(3s);
    printMemory("idle with the main list and five notes open", e2e::memoryOf(program.pid()));
    return 0;
}
