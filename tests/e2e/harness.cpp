#include "tests/e2e/harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

const char* const kTackletProgram = TACKLET_PROGRAM;
const char* const kPickwrenProgram = PICKWREN_PROGRAM;

std::string describe(const Box& box)
{
    std::ostringstream out;
    out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
    return out.str();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The X display

XDesktop::XDesktop() : display_(XOpenDisplay(nullptr))
{
    // The program's windows come and go while they are looked at: a request about a window that
    // has just gone fails, and that failure only means the window is not there.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XDesktop::~XDesktop()
{
    if (!display_)
        return;
    clearWorkArea();
    XCloseDisplay(display_);
}

Box XDesktop::screen() const
{
    Screen* screen = DefaultScreenOfDisplay(display_);
    return Box{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
}

std::vector<ShownWindow> XDesktop::shownWindows() const
{
    std::vector<ShownWindow> shown;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput)
            shown.push_back({children[i], Box{attributes.x, attributes.y, attributes.width, attributes.height}});
    }
    if (children)
        XFree(children);
    return shown;
}

std::optional<ShownWindow> XDesktop::waitForWindow(const std::function<bool(const Box&)>& match,
                                                   std::chrono::milliseconds timeout) const
{
    std::optional<ShownWindow> found;
    waitUntil(
        [&] {
            for (const ShownWindow& window : shownWindows())
                if (match(window.box))
                    return (found = window), true;
            return false;
        },
        timeout);
    return found;
}

void XDesktop::watchMaps()
{
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

std::optional<ShownWindow> XDesktop::nextMapped(std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    for (;;) {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != MapNotify)
                continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, event.xmap.window, &attributes))
                return ShownWindow{event.xmap.window, Box{}};
            return ShownWindow{event.xmap.window, Box{attributes.x, attributes.y, attributes.width, attributes.height}};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left.count()));
    }
}

bool XDesktop::waitUntilGone(const Box& box, std::chrono::milliseconds timeout) const
{
    return waitUntil(
        [&] {
            for (const ShownWindow& window : shownWindows())
                if (window.box == box)
                    return false;
            return true;
        },
        timeout);
}

int XDesktop::countPixels(const Box& area, std::uint32_t rgb, int tolerance) const
{
    const Box whole = screen();
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.right(), whole.right()), bottom = std::min(area.bottom(), whole.bottom());
    if (right <= left || bottom <= top)
        return 0;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    auto near = [tolerance](unsigned long a, unsigned long b) {
        return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= tolerance;
    };
    int count = 0;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (near((pixel >> 16) & 0xff, (rgb >> 16) & 0xff) && near((pixel >> 8) & 0xff, (rgb >> 8) & 0xff) &&
                near(pixel & 0xff, rgb & 0xff))
                ++count;
        }
    XDestroyImage(image);
    return count;
}

std::vector<std::uint32_t> XDesktop::pixels(const Box& area) const
{
    std::vector<std::uint32_t> colours;
    const Box whole = screen();
    if (area.x < 0 || area.y < 0 || area.right() > whole.right() || area.bottom() > whole.bottom() || area.width <= 0 ||
        area.height <= 0)
        return colours;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image)
        return colours;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            colours.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return colours;
}

std::vector<Box> XDesktop::shape(unsigned long window) const
{
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display_, window, ShapeBounding, &count, &ordering);
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i)
        boxes.push_back(Box{rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height});
    if (rectangles)
        XFree(rectangles);
    return boxes;
}

void XDesktop::setWorkArea(const Box& area)
{
    const ::Window root = DefaultRootWindow(display_);
    auto atom = [this](const char* name) { return XInternAtom(display_, name, False); };
    // A desktop's work area counts only when a window manager says it keeps one.
    if (!workAreaCheck_) {
        workAreaCheck_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        ::Window check = workAreaCheck_;
        for (::Window holder : {root, check})
            XChangeProperty(display_, holder, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&check), 1);
        Atom supported = atom("_NET_WORKAREA");
        XChangeProperty(display_, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&supported), 1);
    }
    long values[] = {area.x, area.y, area.width, area.height};
    XChangeProperty(display_, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values), 4);
    XSync(display_, False);
}

void XDesktop::clearWorkArea()
{
    if (!workAreaCheck_)
        return;
    // The X server outlives the test: its root window is left as it was found.
    const ::Window root = DefaultRootWindow(display_);
    for (const char* property : {"_NET_WORKAREA", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"})
        XDeleteProperty(display_, root, XInternAtom(display_, property, False));
    XDestroyWindow(display_, workAreaCheck_);
    workAreaCheck_ = 0;
    XSync(display_, False);
}

void XDesktop::click(int x, int y, unsigned button)
{
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
}

void XDesktop::button(int x, int y, bool down)
{
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
}

bool XDesktop::exists(unsigned long window) const
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

std::string XDesktop::title(unsigned long window) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &left, &data) == Success &&
        data) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

void XDesktop::askToClose(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XDesktop::move(int x, int y)
{
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void XDesktop::pressKey(const char* keyName)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keyName));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

// ---------------------------------------------------------------------------------------------
// The program

ProgramFolder::ProgramFolder(const std::string& program) : name_(fs::path(program).filename().string())
{
    std::string pattern = (fs::temp_directory_path() / (name_ + "-e2e-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    root_ = pattern;
    fs::create_directories(root_ + "/program");
    fs::create_directories(root_ + "/data");
    fs::create_directories(root_ + "/run");
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    fs::copy_file(program, programPath());
}

ProgramFolder::~ProgramFolder()
{
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void ProgramFolder::configure(std::uint16_t pushPort, bool alarm)
{
    std::ofstream(root_ + "/program/Orvane.ini") << "[Orvane]\nIP=127.0.0.1\nPORT=" << pushPort
                                                  << "\nALARM=" << (alarm ? 1 : 0) << "\n";
}

std::string ProgramFolder::setting(const std::string& key) const
{
    std::ifstream in(root_ + "/program/Orvane.ini");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return "";
}

Program::Program(const ProgramFolder& folder) : Program(folder, folder.programPath(), {}, {}) {}

Program::Program(const ProgramFolder& folder, const std::string& executable) : Program(folder, executable, {}, {}) {}

Program::Program(const ProgramFolder& folder, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment)
    : Program(folder, folder.programPath(), arguments, environment)
{
}

Program::Program(const ProgramFolder& folder, const std::string& executable, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment)
    : logPath_(folder.root() + "/program.log")
{
    // The program's folders live in the scratch folder; the display, the session bus and the
    // sanitizers' options come from the test's environment.
    std::map<std::string, std::string> overrides{{"XDG_DATA_HOME", folder.root() + "/data"},
                                                 {"XDG_RUNTIME_DIR", folder.root() + "/run"}};
    for (const auto& [name, value] : environment)
        overrides[name] = value;
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!overrides.count(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appended, so that a second start of the same folder keeps the first one's output.
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words{executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program()
{
    if (pid_ <= 0 || status_)
        return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(10));
    }
}

std::optional<int> Program::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return std::nullopt;
    waitUntil(
        [&] {
            if (status_)
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_)
                return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    return status_;
}

std::string Program::output() const
{
    std::ifstream in(logPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

struct ProcessInfo {
    int parent = 0;
    std::string name;
};

std::map<int, ProcessInfo> processes()
{
    std::map<int, ProcessInfo> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name stands in parentheses and may itself hold blanks and parentheses.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        all[std::stoi(name)] = ProcessInfo{parent, line.substr(open + 1, close - open - 1)};
    }
    return all;
}

long pssKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:" && in >> value)
            return value;
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

// The physical frames of the resident pages of `pid`; nothing when the kernel hides them.
std::optional<std::vector<std::uint64_t>> residentFrames(int pid)
{
    // Only mappings with resident pages are read: the engine reserves address ranges of many
    // gigabytes that hold nothing.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::pair<std::uint64_t, std::uint64_t> range{};
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        const auto blank = line.find(' ');
        if (dash != std::string::npos && blank != std::string::npos && dash < blank &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            range = {std::stoull(line.substr(0, dash), nullptr, 16),
                     std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16)};
        } else if (line.compare(0, 4, "Rss:") == 0 && std::stol(line.substr(4)) > 0) {
            ranges.push_back(range);
        }
    }
    const int pagemap = ::open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return std::nullopt;
    constexpr std::uint64_t kPresent = 1ull << 63;
    constexpr std::uint64_t kFrameMask = (1ull << 55) - 1;
    const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> frames, entries(1 << 16);
    bool hidden = false;
    for (const auto& [begin, end] : ranges)
        for (std::uint64_t page = begin / pageSize; page < end / pageSize;) {
            const std::uint64_t count = std::min<std::uint64_t>(entries.size(), end / pageSize - page);
            const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                        static_cast<off_t>(page * sizeof(std::uint64_t)));
            if (got <= 0)
                break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(std::uint64_t); ++i)
                if (entries[i] & kPresent) {
                    hidden |= (entries[i] & kFrameMask) == 0;
                    frames.push_back(entries[i] & kFrameMask);
                }
            page += static_cast<std::uint64_t>(got) / sizeof(std::uint64_t);
        }
    ::close(pagemap);
    if (hidden)
        return std::nullopt;
    return frames;
}

} // namespace

MemoryUse memoryOf(int pid)
{
    const auto all = processes();
    std::vector<int> family{pid};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const auto& [child, info] : all)
            if (info.parent == family[i])
                family.push_back(child);

    MemoryUse use;
    std::vector<std::vector<std::uint64_t>> frames;
    std::unordered_map<std::uint64_t, int> mappers;   // frame -> how many of the family map it
    for (int member : family) {
        auto resident = residentFrames(member);
        if (!resident) {
            use.exact = false;
            break;
        }
        for (std::uint64_t frame : *resident)
            ++mappers[frame];
        frames.push_back(std::move(*resident));
    }
    const double pageKb = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
    for (std::size_t i = 0; i < family.size(); ++i) {
        long kb = 0;
        if (use.exact) {
            double share = 0;
            for (std::uint64_t frame : frames[i])
                share += pageKb / mappers[frame];
            kb = std::lround(share);
        } else {
            kb = pssKb(family[i]);
        }
        if (i == 0) {
            use.uiKb = kb;
            continue;
        }
        use.webKb += kb;
        const auto info = all.find(family[i]);
        if (info != all.end() && info->second.name == "WebKitWebProces") {
            ++use.webProcesses;
            use.webProcessKb += kb;
        }
    }
    return use;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(const std::vector<double>& sorted, double p)
{
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100 * static_cast<double>(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
}

std::string showAndCloseNotes(pushsim::PushServer& push, XDesktop& x, int count, int batch)
{
    constexpr int kWidth = 300, kHeight = 200;
    // Short, so that hundreds of notes take minutes, not hours; a note whose page is slow to
    // load is asked again until it closes.
    constexpr int kCloseSeconds = 2;
    const auto isNote = [](const Box& box) { return box.width == kWidth && box.height == kHeight; };
    for (int sent = 0; sent < count;) {
        const int now = std::min(batch, count - sent);
        for (int i = 0; i < now; ++i)
            if (!push.send(notePacket(1, markBlock(120, 60), kCloseSeconds, kWidth, kHeight)))
                return "the server could not send note " + std::to_string(sent + i + 1);
        sent += now;
        // On a busy machine a note may have come and gone before its map is read: only notes
        // come and go here.
        for (int mapped = 0; mapped < now;) {
            const auto shown = x.nextMapped(std::chrono::seconds(20));
            if (!shown)
                return std::to_string(mapped) + " of the " + std::to_string(now) + " notes up to note " +
                       std::to_string(sent) + " appeared";
            mapped += isNote(shown->box) || shown->box == Box{};
        }
        const bool gone = waitUntil(
            [&] {
                const auto windows = x.shownWindows();
                return std::none_of(windows.begin(), windows.end(),
                                    [&](const ShownWindow& window) { return isNote(window.box); });
            },
            std::chrono::seconds(20));
        if (!gone)
            return "notes up to note " + std::to_string(sent) + " were still open after 20 s";
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Packets

std::string versionPacket(int width, int height, int pageSize, const std::string& cp, const std::string& banner)
{
    return std::string("<PKT><GBN>2</GBN><SEQ>") + kVersionPacketId + "</SEQ><CP>" + cp + "</CP><VER>2.0</VER><WW>" +
           std::to_string(width) + "</WW><HH>" + std::to_string(height) + "</HH><PGSZ>" + std::to_string(pageSize) +
           "</PGSZ><BNR>" + banner + "</BNR></PKT>";
}

std::string notePacket(int kind, const std::string& html, int closeSeconds, int width, int height)
{
    return "<PKT><GBN>3</GBN><P-WND>" + std::to_string(kind) + "</P-WND><P-TIT>시험 쪽지</P-TIT><P-MSG>" + html +
           "</P-MSG><P-WW>" + std::to_string(width) + "</P-WW><P-HH>" + std::to_string(height) +
           "</P-HH><P-CLOSESEC>" + std::to_string(closeSeconds) + "</P-CLOSESEC><P-ALM>0</P-ALM><P-CAT>1</P-CAT></PKT>";
}

std::string markBlock(int width, int height)
{
    return "<div style=\"background:#00c000;width:" + std::to_string(width) + "px;height:" + std::to_string(height) +
           "px\"></div>";
}

} // namespace e2e
