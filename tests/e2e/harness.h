#pragma once
// What the end-to-end checks need around the real programs: their own X connection to see what
// the desktop shows (windows, pixels, shapes) and to act as the user (XTest), a program started as
// a user starts it from its own folder, and the Tacklet push server's packets.

#include "pushsim/push_server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

using Clock = std::chrono::steady_clock;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool operator==(const Box&) const = default;
};

std::string describe(const Box& box);

struct ShownWindow {
    unsigned long id = 0;
    Box box;
};

// The X display of $DISPLAY, seen from outside the program.
class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool open() const { return display_ != nullptr; }
    Box screen() const;

    // The top-level windows on the screen now, bottom of the stack first.
    std::vector<ShownWindow> shownWindows() const;
    // The first shown window whose box satisfies `match`, waiting up to `timeout` for one.
    std::optional<ShownWindow> waitForWindow(const std::function<bool(const Box&)>& match,
                                             std::chrono::milliseconds timeout) const;
    // The top-level windows mapped from watchMaps() on, one a call in the order the X server
    // reports them; for timing how long a window takes to appear. A window already gone when its
    // map is read comes with an empty box.
    void watchMaps();
    std::optional<ShownWindow> nextMapped(std::chrono::milliseconds timeout);
    // True once no shown window has box `box` (within `timeout`).
    bool waitUntilGone(const Box& box, std::chrono::milliseconds timeout) const;

    // How many pixels of `area` on the screen have colour `rgb` (0xRRGGBB), each channel within
    // `tolerance`.
    int countPixels(const Box& area, std::uint32_t rgb, int tolerance = 8) const;
    // The colours (0xRRGGBB) of `area`, row by row; empty when the area is not all on the screen.
    std::vector<std::uint32_t> pixels(const Box& area) const;
    // Whether the X server still has the window, shown or not.
    bool exists(unsigned long window) const;
    // The window's title as the program set it ("" for a window that has gone).
    std::string title(unsigned long window) const;
    // The window's shape as rectangles in its own coordinates; one rectangle for a plain window.
    std::vector<Box> shape(unsigned long window) const;

    // A panel that leaves `area` to the programs, as a desktop announces it.
    void setWorkArea(const Box& area);
    void clearWorkArea();

    void click(int x, int y, unsigned button = 1);   // 1 the left button, 3 the right
    void move(int x, int y);
    void button(int x, int y, bool down);   // the left button pressed or released at (x, y)
    // What a window manager sends for its close button or Alt+F4.
    void askToClose(unsigned long window);
    void pressKey(const char* keyName);   // X keysym name, e.g. "Return", "Up"

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long workAreaCheck_ = 0;
};

// Polls `done` until it holds or `timeout` passes; for states that send no event of their own
// (a page's pixels, a process's end).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The programs as built.
extern const char* const kTackletProgram;
extern const char* const kPickwrenProgram;

// A scratch folder for one run of a program: the program file copied in with its settings, and
// the data and runtime folders it uses.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& program = kTackletProgram);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string programPath() const { return root_ + "/program/" + name_; }
    // Tacklet's Orvane.ini beside the program: the push server's address and the alert switch.
    void configure(std::uint16_t pushPort, bool alarm);
    // A value the program keeps in Orvane.ini ("" while there is none).
    std::string setting(const std::string& key) const;

private:
    std::string root_;
    std::string name_;   // the program file's name
};

// The program of a folder running as a child process; killed when the object goes if still alive.
class Program {
public:
    explicit Program(const ProgramFolder& folder);
    // Another program (the engine's floor) run as the folder's program is: its data and runtime
    // folders in the scratch folder, its output kept there.
    Program(const ProgramFolder& folder, const std::string& executable);
    // The folder's program with `arguments` after its path on its command line and `environment`
    // laid over the test's own (a PATH leading to stand-ins of desktop tools, say).
    Program(const ProgramFolder& folder, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int pid() const { return pid_; }
    // The exit status once the process has ended within `timeout` (128 + n for signal n).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // What the program printed, for failure messages.
    std::string output() const;

private:
    Program(const ProgramFolder& folder, const std::string& executable, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment);

    int pid_ = -1;
    std::optional<int> status_;
    std::string logPath_;
};

// The memory of a program: the process and every descendant of it (the engine's web and network
// processes), in kilobytes, counted as the program's own. Plain PSS divides a shared page among
// every process on the system that maps it, so the same program reads smaller wherever other
// programs on the same libraries run. Here each resident page that any of the program's
// processes maps is counted once and divided only among the program's processes that map it: the
// sum is what the program keeps resident by itself, whatever else runs. Pages are told apart by
// their physical frame (/proc/<pid>/pagemap), which the kernel shows only to a privileged reader;
// without it the figures fall back to plain PSS and `exact` says so.
struct MemoryUse {
    long uiKb = 0;
    long webKb = 0;        // every other process: the engine's web and network processes
    int webProcesses = 0;  // processes named as the engine's web process
    long webProcessKb = 0; // of webKb, the web processes'
    bool exact = true;     // false: plain PSS, shared pages diluted by the rest of the system
    long totalKb() const { return uiKb + webKb; }
};
MemoryUse memoryOf(int pid);

// A duration in milliseconds, for figures.
double milliseconds(Clock::duration d);
// The nearest-rank percentile `p` (above 0, up to 100) of `sorted`, which is not empty.
double percentile(const std::vector<double>& sorted, double p);

// Notes that open and close by themselves, sent `batch` at a time: each batch is seen mapped
// and then seen gone before the next is sent, so every note's window has been made and
// destroyed. Needs x.watchMaps(). Returns "" when all went so, otherwise what went wrong.
std::string showAndCloseNotes(pushsim::PushServer& push, XDesktop& x, int count, int batch);

// Packets the program understands, as the server sends them. The version packet gives the program
// the ID kVersionPacketId, which it keeps in its settings.
constexpr const char* kVersionPacketId = "1001";
// The version packet of an account with its CP and the main list's banner HTML.
std::string versionPacket(int width, int height, int pageSize, const std::string& cp = "5",
                          const std::string& banner = "");
std::string notePacket(int kind, const std::string& html, int closeSeconds, int width = 300, int height = 200);

// The green block (#00c000) in the test notes' HTML: what a check finds in a screenshot.
constexpr std::uint32_t kMarkColour = 0x00c000;
std::string markBlock(int width, int height);

// A note view's close button, in the note's coordinates (the header's right end).
constexpr int kCloseButtonFromRight = 15;
constexpr int kCloseButtonY = 20;

} // namespace e2e
