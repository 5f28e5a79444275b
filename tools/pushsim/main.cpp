// pushsim: the push server and web server that the clients talk to in the
// demo, on 127.0.0.1. Prints one line per event.

#include "pushsim/pickwren_server.h"
#include "pushsim/pickwren_service.h"
#include "pushsim/push_server.h"
#include "pushsim/tacklet_service.h"
#include "pushsim/web_server.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Printed to stdout for --help, and to stderr after the error message when the arguments are bad.
constexpr const char* kUsage =
    "usage: pushsim [--push-port N] [--pickwren-port N] [--web-port N]\n"
    "               [--note-every SECONDS] [--packets FILE]\n"
    "               [--pickwren-packets FILE] [--web-root DIR] [--quiet]\n"
    "\n"
    "  --push-port N        push server port (default 3000)\n"
    "  --pickwren-port N    Pickwren push server port (default 8088); it answers\n"
    "                       logins with a client number and the main page\n"
    "                       /pc/p00.aspx on the web server\n"
    "  --web-port N         web server port (default 8090)\n"
    "  --note-every SECONDS send a note to every logged-in client of both\n"
    "                       servers this often\n"
    "  --packets FILE       packets, one a line, sent to each client after its\n"
    "                       first packet; blank lines and lines starting with #\n"
    "                       are skipped\n"
    "  --pickwren-packets FILE\n"
    "                       the same for each Pickwren client, after the reply\n"
    "                       to its login\n"
    "  --web-root DIR       serve the files below DIR by path; they take\n"
    "                       precedence over the built-in pages for GET\n"
    "  --quiet              print errors only\n"
    "\n"
    "The web server also answers what the Tacklet pages ask for, from a small\n"
    "built-in set of categories and messages: the list service (POST /V2.aspx),\n"
    "the calendar (/appCal.aspx), the new-message icon (/img/icon_new.gif) and\n"
    "empty update instructions (/tackletSetup.aspx); and the Pickwren operator's\n"
    "pages: the main page (/pc/p00.aspx), its script (/pc/pc.js.aspx), the title\n"
    "bar images (/pc/images/memo_11.png to memo_13.png) and the update address\n"
    "(/setup/U001.aspx).\n";

struct Settings {
    std::uint16_t pushPort = 3000;
    std::uint16_t pickwrenPort = pushsim::PickwrenServer::kDefaultPort;
    std::uint16_t webPort = 8090;
    // With 0, runUntilSignal only waits for a signal and never calls its tick.
    long noteEvery = 0;  // seconds; 0: no notes
    std::string packetsFile;
    std::string pickwrenPacketsFile;
    std::string webRoot;
    bool quiet = false;
};

// The whole text must be the number. "30s" fails because end stops at 's', "" fails because end
// stays at text, and out-of-range input fails through errno being set to ERANGE. Leading blanks
// pass, because strtol skips them.
std::optional<long> parseNumber(const char* text, long min, long max) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return std::nullopt;
    return value;
}

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> parseArguments(int argc, char** argv, Settings& settings) {
    // An option may repeat, and the last value wins.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--quiet") {
            settings.quiet = true;
            continue;
        }
        // Unknown options are rejected before any value is consumed, so "--bogus 5" names --bogus
        // rather than treating 5 as an option.
        if (option != "--push-port" && option != "--pickwren-port" && option != "--web-port" &&
            option != "--note-every" &&
            option != "--packets" && option != "--pickwren-packets" && option != "--web-root") {
            return "unknown option " + std::string(option);
        }
        // The next argument is taken as the value even when it looks like an option. "--packets
        // --quiet" reads a file named --quiet.
        if (i + 1 == argc) return std::string(option) + " needs a value";
        const char* value = argv[++i];
        if (option == "--packets") {
            settings.packetsFile = value;
        } else if (option == "--pickwren-packets") {
            settings.pickwrenPacketsFile = value;
        } else if (option == "--web-root") {
            settings.webRoot = value;
        } else if (option == "--note-every") {
            const std::optional<long> seconds = parseNumber(value, 1, 86400);
            if (!seconds) return "--note-every takes 1 to 86400 seconds";
            settings.noteEvery = *seconds;
        } else {
            // The three port options share this branch, and the conditional below picks which
            // field takes the value.
            const std::optional<long> port = parseNumber(value, 0, 65535);
            if (!port) return std::string(option) + " takes a port from 0 to 65535";
            (option == "--push-port"       ? settings.pushPort
             : option == "--pickwren-port" ? settings.pickwrenPort
                                           : settings.webPort) = static_cast<std::uint16_t>(*port);
        }
    }
    return std::nullopt;
}

// Returns nothing only when the file cannot be opened. An empty file, or one holding only
// comments, yields an empty list, so those clients are greeted with nothing.
std::optional<std::vector<std::string>> readPackets(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> packets;
    std::string line;
    while (std::getline(in, line)) {
        // Stripping a trailing carriage return lets files with CRLF line ends give the same
        // packets.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the very first column marks a comment; "  #x" is kept as a packet.
        if (line.empty() || line.front() == '#') continue;
        packets.push_back(line);
    }
    return packets;
}

// The number appears in the title and twice in the message, so successive notes can be told apart.
std::string notePacket(unsigned number) {
    const std::string n = std::to_string(number);
    return "<PKT><GBN>3</GBN><P-WND>1</P-WND>"
           "<P-TIT>시세 알림 " + n + "</P-TIT>"
           "<P-MSG><b>연습 종목 " + n + "</b> 현재가 <font color=\"red\">12,345원</font>"
           " (+1.25%)<br>시뮬레이터가 보낸 " + n + "번째 알림입니다.</P-MSG>"
           "<P-WW>300</P-WW><P-HH>200</P-HH><P-CLOSESEC>8</P-CLOSESEC>"
           "<P-ALM>1</P-ALM><P-CAT>1</P-CAT></PKT>";
}

// A Pickwren message: its popup's title is the number and the title text, so
// every note opens a popup of its own.
std::string pickwrenNotePacket(unsigned number) {
    const std::string n = std::to_string(number);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char time[16] = "";
    // If localtime_r fails, the time stays empty and the p_dt field goes out blank. The 16-byte
    // buffer holds "HH:MM:SS" and its terminator.
    if (localtime_r(&now, &local)) std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return "<PKT><GBN>3</GBN><p_seq>" + n + "</p_seq><p_tit>시세 알림</p_tit>"
           "<p_dt>" + std::string(time) + "</p_dt>"
           "<p_msg><b>연습 종목 " + n + "</b> 현재가 <font color=\"red\">12,345원</font>"
           " (+1.25%)<br>시뮬레이터가 보낸 " + n + "번째 알림입니다.</p_msg>"
           "<p_closesec>8</p_closesec><WW>300</WW><HH>200</HH></PKT>";
}

// Control characters would break the one-line-per-event output; frames may
// hold line breaks.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A line feed, 0x0a, becomes the four characters \x0a. Bytes from 0x80 up pass untouched,
        // so UTF-8 text such as the Korean notes prints as is.
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Serialises the lines written by the server threads and the main thread. --quiet silences events
// only; errors always reach stderr.
class Console {
public:
    explicit Console(bool quiet) : quiet_(quiet) {}

    void event(const std::string& line) {
        if (quiet_) return;
        std::lock_guard lock(mutex_);
        std::fprintf(stdout, "%s\n", line.c_str());
        // Flushing after each event makes every line appear at once, even when stdout is a pipe.
        std::fflush(stdout);
    }
    void error(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "pushsim: %s\n", line.c_str());
    }

private:
    const bool quiet_;
    std::mutex mutex_;
};

// One push server's demo: greets each client after its first packet (for
// Pickwren, its login, which the server has answered by then) with the packets
// of a file, and sends notes to the logged-in clients. `label` starts its
// output lines.
class Demo {
public:
    using NoteMaker = std::string (*)(unsigned number);

    // The label is wrapped as "[push] ", for example, and prefixes every event line.
    Demo(Console& console, std::string label, std::vector<std::string> packets, NoteMaker note)
        : console_(console), label_("[" + std::move(label) + "] "), packets_(std::move(packets)), note_(note) {}

    // The server the demo sends through; its observer must call onEvent().
    // The server must stop before the demo goes.
    void attach(pushsim::PushServer& server) { server_ = &server; }

    // Called on the server's threads.
    void onEvent(const pushsim::PushServer::Event& event) {
        using Kind = pushsim::PushServer::Event::Kind;
        const std::string client = "client " + std::to_string(event.connection);
        switch (event.kind) {
        case Kind::Connected:
            console_.event(label_ + client + " connected");
            break;
        case Kind::Packet: {
            console_.event(label_ + client + " sent " + printable(event.text));
            bool first = false;
            {
                std::lock_guard lock(mutex_);
                // insert reports true only for a connection not yet in the set. Later packets from
                // the same client therefore do not resend the greeting.
                first = loggedIn_.insert(event.connection).second;
            }
            if (first) {
                // The greeting is sent after the lock is released, so sending never holds the
                // demo's mutex.
                for (const std::string& packet : packets_) send(event.connection, packet);
            }
            break;
        }
        case Kind::Closed:
            // Once erased, the client is left out of the snapshots that later notes take.
            forget(event.connection);
            console_.event(label_ + client + closeText(event.reason));
            break;
        }
    }

    // Called by the main thread only.
    void sendNote() {
        std::set<std::size_t> clients;
        {
            std::lock_guard lock(mutex_);
            // Copying the set lets the sends run without holding the mutex while server threads
            // keep calling onEvent.
            clients = loggedIn_;
        }
        // Ticks with no clients do not advance the count. If the first three ticks find nobody,
        // the first note sent is still number 1.
        if (clients.empty()) return;  // numbers count the notes clients got
        // notes_ is touched only on the main thread, so it needs no lock.
        const std::string note = note_(++notes_);
        for (const std::size_t client : clients) send(client, note);
    }

private:
    void forget(std::size_t client) {
        std::lock_guard lock(mutex_);
        loggedIn_.erase(client);
    }

    static const char* closeText(pushsim::PushServer::CloseReason reason) {
        switch (reason) {
        case pushsim::PushServer::CloseReason::Peer: return " closed the connection";
        case pushsim::PushServer::CloseReason::Server: return " closed by the server";
        case pushsim::PushServer::CloseReason::Overflow: return " dropped: sent too much";
        }
        // Reached only for a value outside the three listed reasons.
        return "";
    }

    void send(std::size_t client, const std::string& packet) {
        const std::string target = "client " + std::to_string(client);
        // A failed send is reported through error, so it shows even under --quiet.
        if (server_->sendTo(client, packet)) {
            console_.event(label_ + "to " + target + ": " + printable(packet));
        } else {
            console_.error("could not send to " + target);
        }
    }

    Console& console_;
    const std::string label_;
    const std::vector<std::string> packets_;
    const NoteMaker note_;
    // Null until attach. send dereferences it, so attach must come before the server can deliver
    // events; main attaches before listen.
    pushsim::PushServer* server_ = nullptr;
    std::mutex mutex_;
    std::set<std::size_t> loggedIn_;
    unsigned notes_ = 0;
};

// Waits for SIGINT or SIGTERM, calling `tick` every `period` seconds meanwhile
// (never when `period` is 0). The signals must be blocked in every thread.
template <typename Tick>
void runUntilSignal(const sigset_t& signals, long period, Tick tick) {
    using Clock = std::chrono::steady_clock;
    // Ticks are scheduled at fixed steps from the start, not from when the last tick ended. With
    // period 10, they fall at 10 s, 20 s, 30 s and so on. If the loop falls behind by several
    // periods, the missed ticks run back to back.
    auto next = Clock::now() + std::chrono::seconds(period);
    for (;;) {
        if (period == 0) {
            int signal = 0;
            // sigwait returns 0 once a blocked signal arrives. On any other result, the loop waits
            // again.
            if (sigwait(&signals, &signal) == 0) return;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
        if (left.count() <= 0) {
            tick();
            next += std::chrono::seconds(period);
            continue;
        }
        timespec wait{};
        // For example, 2,500,000,000 ns left gives tv_sec 2 and tv_nsec 500,000,000.
        wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        // sigtimedwait returns the signal number on a signal. On timeout or interruption it
        // returns -1, and the loop recomputes what is left or ticks.
        if (sigtimedwait(&signals, nullptr, &wait) >= 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    // --help and -h are recognised only as the sole argument. Anywhere else, parseArguments
    // rejects them as unknown.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (const std::optional<std::string> error = parseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "pushsim: %s\n%s", error->c_str(), kUsage);
        // Exit status 2 marks bad arguments; 1 marks a failure after parsing.
        return 2;
    }

    Console console(settings.quiet);
    std::vector<std::string> packets, pickwrenPackets;
    // Each pair links a file setting to the list it fills. An empty path leaves that list empty.
    for (const auto& [file, read] : {std::pair{&settings.packetsFile, &packets},
                                     std::pair{&settings.pickwrenPacketsFile, &pickwrenPackets}}) {
        if (file->empty()) continue;
        std::optional<std::vector<std::string>> lines = readPackets(*file);
        if (!lines) {
            console.error("cannot read " + *file);
            return 1;
        }
        *read = std::move(*lines);
    }

    // Block the signals before any thread starts, so that every thread
    // inherits the mask and only the wait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The demos outlive the servers, whose closing events still reach them.
    Demo demo(console, "push", std::move(packets), notePacket);
    Demo pickwrenDemo(console, "pickwren", std::move(pickwrenPackets), pickwrenNotePacket);
    pushsim::PushServer push;
    // Every push server event goes to the demo, which prints it and greets first packets.
    push.setObserver([&demo](const pushsim::PushServer::Event& event) { demo.onEvent(event); });
    demo.attach(push);
    if (!push.listen(settings.pushPort)) {
        console.error("cannot listen on 127.0.0.1:" + std::to_string(settings.pushPort) + ": " +
                      std::strerror(errno));
        return 1;
    }

    pushsim::WebServer web;
    const pushsim::TackletService service;
    service.install(web);
    // Both page sets are installed before the optional directory. The usage text says files there
    // take precedence for GET.
    pushsim::installPickwrenService(web);
    if (!settings.webRoot.empty() && !web.serveDirectory(settings.webRoot)) {
        console.error(settings.webRoot + " is not a directory");
        return 1;
    }
    // A request for /a?x=1 that got 200 prints as "[web] GET /a?x=1 200 (agent)". printable runs
    // on the whole line because the path and agent come from the client.
    web.setObserver([&console](const pushsim::HttpRequest& request, int status) {
        std::string line = "[web] " + request.method + " " + request.path;
        if (!request.query.empty()) line += "?" + request.query;
        line += " " + std::to_string(status);
        if (!request.userAgent.empty()) line += " (" + request.userAgent + ")";
        console.event(printable(line));
    });
    if (!web.listen(settings.webPort)) {
        console.error("cannot listen on 127.0.0.1:" + std::to_string(settings.webPort));
        return 1;
    }

    pushsim::PickwrenServer pickwren(
        {"http://127.0.0.1:" + std::to_string(web.port()) + "/pc/p00.aspx"});
    pickwren.setObserver([&pickwrenDemo](const pushsim::PushServer::Event& event) { pickwrenDemo.onEvent(event); });
    // The demo sends through the same push server that answered the logins, so its greetings
    // follow each login reply.
    pickwrenDemo.attach(pickwren.push());
    if (!pickwren.push().listen(settings.pickwrenPort)) {
        console.error("cannot listen on 127.0.0.1:" + std::to_string(settings.pickwrenPort));
        return 1;
    }

    console.event("pushsim: push server on 127.0.0.1:" + std::to_string(push.port()) +
                  ", Pickwren push server on 127.0.0.1:" + std::to_string(pickwren.push().port()) +
                  ", web server on 127.0.0.1:" + std::to_string(web.port()));
    // Each tick sends a note to the logged-in clients of both servers.
    runUntilSignal(signals, settings.noteEvery, [&demo, &pickwrenDemo] {
        demo.sendNote();
        pickwrenDemo.sendNote();
    });
    console.event("pushsim: stopping");
    // The servers stop here while both demos still exist, since the demos were declared earlier
    // and are destroyed later. Closing events raised during stop therefore reach live objects.
    web.stop();
    pickwren.push().stop();
    push.stop();
    return 0;
}
