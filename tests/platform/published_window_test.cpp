// Windows published for other processes: one program instance finds another's window by class
// and title and posts to it through the user's runtime folder. Each instance is a world on a
// thread of its own, as two programs of one user are; the sockets between them are real.

#include "core/cross_post.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/post_target.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// kWait bounds every wait in this file, both the message wait in waitForMessages and the poll in
// closedByOwner, so a window that never answers fails a test after five seconds instead of hanging
// it.
constexpr auto kWait = std::chrono::seconds(5);
// The one message the owner publishes its window for; the tests post other numbers to check that
// they are refused.
constexpr std::uint32_t kWake = WM_USER + 4;
// kRunTasks goes only to the owner's courier window through its post target, and the courier is
// never published, so only this process can make the owner run tasks.
constexpr std::uint32_t kRunTasks = WM_USER + 100;
const std::string kClass = "PickwrenClass";
const std::string kTitle = "Pickwren";

// One message as the owner's windows saw it; the defaulted comparison lets the tests compare whole
// logs at once.
struct Received {
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
    friend bool operator==(const Received&, const Received&) = default;
};

// Lets gtest print a Received as its three numbers when an expectation fails.
void PrintTo(const Received& r, std::ostream* os) { *os << "{" << r.message << ", " << r.wParam << ", " << r.lParam << "}"; }

// The first program instance: a world on a thread of its own whose top-level window is published
// for kWake. Its loop runs until the instance goes; the test runs tasks inside it, through a
// second window that outlives the published one.
class Owner {
public:
    // The constructor blocks until the thread has built its world, windows and post target, so
    // folder_, window_, published_ and target_ are set before the caller can read them; `started`
    // lives in this frame, which outlasts that wait.
    explicit Owner(std::string runtimeFolder = {})
    {
        std::promise<void> started;
        // The thread gets its own copy of the folder; an empty one is the case the first test
        // calls the world's own folder.
        thread_ = std::thread([this, runtimeFolder, &started] { main(runtimeFolder, started); });
        started.get_future().wait();
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    // Quitting happens inside the owner's loop, so run() in main returns and the windows and world
    // are torn down on the thread that made them before the join.
    ~Owner()
    {
        inside([] { quit(0); });
        thread_.join();
    }

    const std::string& runtimeFolder() const { return folder_; }
    Handle window() const { return window_; }
    bool published() const { return published_; }

    // Runs `task` on the instance's thread, inside its loop, and waits for it.
    void inside(std::function<void()> task)
    {
        // The packaged task carries both the work and its completion: done.wait() returns once the
        // owner's thread has run it.
        std::packaged_task<void()> job(std::move(task));
        std::future<void> done = job.get_future();
        {
            std::lock_guard lock(mutex_);
            // The task is queued under the lock before the post, so runTasks finds it when
            // kRunTasks arrives; one post may drain several queued tasks, and a later post then
            // finds an empty queue, which is harmless.
            tasks_.push_back(std::move(job));
        }
        // In a void function ASSERT_TRUE returns on failure, so a failed post never reaches
        // done.wait() and cannot block the test forever.
        ASSERT_TRUE(target_.post(kRunTasks));
        done.wait();
    }

    // What the window has received, once it is `count` messages (or when kWait has passed).
    std::vector<Received> waitForMessages(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The predicate returns early once `count` messages are in; after kWait it gives up and
        // returns whatever arrived, so a missing message shows as a shorter vector in the
        // comparison rather than as a hang.
        changed_.wait_for(lock, kWait, [&] { return received_.size() >= count; });
        // A copy taken under the lock, since the owner's thread may keep appending after it is
        // released.
        return received_;
    }

private:
    // Serves as both the published window and the courier: each logs any message from WM_USER up
    // into the owner's shared log, except kRunTasks, which runs the queued tasks instead.
    class Target : public Window {
    public:
        explicit Target(Owner& owner) : owner_(owner) {}
        LResult onMessage(std::uint32_t message, WParam wParam, LParam lParam) override
        {
            // kRunTasks is itself above WM_USER, so it must be tested first or it would land in
            // the log and spoil the exact comparisons.
            if (message == kRunTasks)
                owner_.runTasks();
            else if (message >= WM_USER) {
                // The log is read by waitForMessages on the test's thread, so appending takes the
                // owner's mutex and wakes any waiter.
                std::lock_guard lock(owner_.mutex_);
                owner_.received_.push_back(Received{message, wParam, lParam});
                owner_.changed_.notify_all();
            }
            return defaultHandling(message, wParam, lParam);
        }

    private:
        Owner& owner_;
    };

    // The world is made before the windows, so they go out of scope before it does; everything the
    // accessors read is filled in before started.set_value() releases the constructor.
    void main(const std::string& runtimeFolder, std::promise<void>& started)
    {
        sim::World::Options options;
        options.runtimeFolder = runtimeFolder;
        sim::World world(options);
        Target window(*this);
        // The courier outlives the published window: tests destroy owner.window() through
        // inside(), and the destructor's quit task still needs somewhere to go.
        Target courier(*this);
        CreateParams params;
        params.style = WS_POPUP;
        // The courier gets no class or title, so lookups by kClass and kTitle find only the
        // published window.
        courier.create(params);
        params.className = kClass;
        params.title = kTitle;
        window.create(params);
        window_ = window.handle();
        // The result is kept for the tests to assert on; the instance carries on running even when
        // publishing failed.
        published_ = publishWindow(window_, {kWake});
        // Read back from the world, so an Owner given no folder still reports the one its world
        // uses, which sameUser then hands to the second instance.
        folder_ = world.runtimeFolder();
        // The target names the courier, not the published window, so tasks keep arriving after the
        // published window is destroyed or retitled.
        target_ = postTarget(courier.handle());
        started.set_value();
        // Returns only when the destructor's task calls quit.
        run();
    }

    void runTasks()
    {
        // The queue is swapped out under the lock and run after it is released, because a task may
        // make a Target handle a message, and its handler takes the same non-recursive mutex.
        std::deque<std::packaged_task<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

    std::thread thread_;
    std::string folder_;
    Handle window_ = 0;
    bool published_ = false;
    PostTarget target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<void()>> tasks_;
    std::vector<Received> received_;
};

// The second program instance: a world on the test's thread sharing the owner's runtime folder.
sim::World::Options sameUser(const Owner& owner)
{
    // Fresh options carrying only the owner's folder, so both worlds publish into and look up in
    // the same place, as two programs of one user do.
    sim::World::Options options;
    options.runtimeFolder = owner.runtimeFolder();
    return options;
}

// A process that writes to the window's socket whatever it likes.
class RawPeer {
public:
    // Connects straight to the window's socket file, bypassing findWindow and post, so a test can
    // send bytes that no well-behaved sender would.
    explicit RawPeer(const std::string& folder)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/" + publishedWindowName(kClass, kTitle);
        // The zeroed address keeps its last byte as the terminator; a longer path is cut short
        // rather than left unterminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // The outcome is recorded instead of asserted, so the test reports the failure under its
        // own trace.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { ::close(fd_); }

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send to a connection the owner already closed fail with an error
    // instead of raising SIGPIPE, which would end the whole test process; a short write fails the
    // assertion too.
    void write(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    // A half-close: the owner sees end of stream right after the bytes, while this side can still
    // read and so notice the owner closing.
    void finish() { ::shutdown(fd_, SHUT_WR); }
    // Whether the window's process closed the connection within kWait.
    bool closedByOwner()
    {
        // An orderly close and a reset both make the socket readable, so waiting for readability
        // catches either within kWait.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1)
            return false;
        char byte;
        // poll has already reported readable, so MSG_DONTWAIT only guards against blocking; zero
        // bytes is an orderly close, ECONNRESET an abortive one, and a received byte counts as
        // still open.
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// One message in the CrossPost encoding the published window reads, as a string the cases below
// can cut and join.
std::string record(std::uint32_t message, WParam wParam, LParam lParam)
{
    const CrossPost::Bytes bytes = CrossPost{message, wParam, lParam}.encode();
    return std::string(bytes.begin(), bytes.end());
}

// Counts only socket entries, so other files in the runtime folder never affect the checks on how
// many windows are published.
std::vector<fs::path> socketFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_socket())
            files.push_back(entry.path());
    return files;
}

// A folder whose socket paths are longer than a socket address holds.
class LongFolder {
public:
    // mkdtemp gives a fresh unique root; without one no test can run, hence the abort.
    LongFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "published-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        // Two 60-character components push any socket path below this folder past a socket
        // address; the whole tree hangs under root_, so the destructor removes it in one call.
        path_ = root_ + "/" + std::string(60, 'r') + "/" + std::string(60, 'u') + "/run";
        fs::create_directories(path_);
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;
    ~LongFolder() { fs::remove_all(root_); }
    const std::string& path() const { return path_; }

private:
    std::string root_;
    std::string path_;
};

TEST(PublishedWindows, AnotherInstanceFindsTheWindowByClassAndTitleAndItsPostArrivesInTheOwnersLoop)
{
    LongFolder longFolder;
    // Makes sure the second round really tests the long case: this folder plus 30 more characters
    // must not fit in sun_path.
    ASSERT_GT(longFolder.path().size() + 30, sizeof(sockaddr_un::sun_path));
    // The same scenario twice, once in the world's own folder and once where socket paths cannot
    // fit a socket address; finding and posting must work in both.
    for (const std::string& folder : {std::string(), longFolder.path()}) {
        SCOPED_TRACE(folder.empty() ? "the world's own folder" : "a folder too long for a socket address");
        Owner owner(folder);
        ASSERT_TRUE(owner.published());
        sim::World world(sameUser(owner));

        // The test thread's world has no window of this class, so the lookup goes to what is
        // published in the shared folder.
        const Handle found = findWindow(kClass, kTitle);
        ASSERT_NE(found, 0u);
        // A handle of this process that stands for the other one's window.
        EXPECT_NE(found, owner.window());
        EXPECT_TRUE(isWindow(found));
        EXPECT_EQ(findWindow(kClass, kTitle), found);
        EXPECT_EQ(findWindow(kClass, "Pickwren 2"), 0u);
        EXPECT_EQ(findWindow("PickwrenView", kTitle), 0u);

        // Only numbers cross, in full; messages the window did not name never reach it.
        EXPECT_FALSE(post(found, WM_CLOSE));
        // The post reports success although the window never named WM_USER+5; the exact log at the
        // next check shows the owner dropped it, since only kWake arrives.
        EXPECT_TRUE(post(found, WM_USER + 5, 1, 1));
        EXPECT_TRUE(post(found, kWake));
        EXPECT_EQ(owner.waitForMessages(1), (std::vector<Received>{{kWake, 0, 0}}));
        // All bits of WParam set and the most negative LParam, so any narrowing or sign change on
        // the way would alter the logged values.
        EXPECT_TRUE(post(found, kWake, ~WParam{0}, std::numeric_limits<LParam>::min()));
        EXPECT_EQ(owner.waitForMessages(2),
                  (std::vector<Received>{{kWake, 0, 0}, {kWake, ~WParam{0}, std::numeric_limits<LParam>::min()}}));
        // The stand-in is no window of this loop.
        EXPECT_EQ(send(found, kWake), 0);
        EXPECT_FALSE(postTarget(found).post(kWake));
    }
}

TEST(PublishedWindows, TheWindowIsFoundByItsCurrentTitleWhileHiddenAndNoMoreOnceDestroyed)
{
    Owner owner;
    sim::World world(sameUser(owner));
    const Handle found = findWindow(kClass, kTitle);
    ASSERT_NE(found, 0u);

    // Window calls for the owner's window run inside its loop; hiding alone leaves it findable
    // under the same handle.
    owner.inside([&] { showWindow(owner.window(), Show::Hide); });
    EXPECT_EQ(findWindow(kClass, kTitle), found);

    owner.inside([&] { setWindowText(owner.window(), "Pickwren 2"); });
    EXPECT_EQ(findWindow(kClass, kTitle), 0u);
    EXPECT_FALSE(isWindow(found));
    EXPECT_FALSE(post(found, kWake));
    const Handle retitled = findWindow(kClass, "Pickwren 2");
    ASSERT_NE(retitled, 0u);
    // WParam 2 with LParam left at 0, which the log confirms.
    EXPECT_TRUE(post(retitled, kWake, 2));
    EXPECT_EQ(owner.waitForMessages(1), (std::vector<Received>{{kWake, 2, 0}}));

    // Destroying the published window takes its socket with it; the courier still carries the
    // task.
    owner.inside([&] { destroyWindow(owner.window()); });
    EXPECT_EQ(findWindow(kClass, "Pickwren 2"), 0u);
    EXPECT_FALSE(isWindow(retitled));
    EXPECT_FALSE(post(retitled, kWake));
    // Nothing is left behind in the folder.
    EXPECT_TRUE(socketFiles(owner.runtimeFolder()).empty());
}

TEST(PublishedWindows, ASocketFileNobodyListensOnIsNoWindowAndIsTakenOverByTheNextPublisher)
{
    sim::World world;
    // The world's runtime folder may not exist yet, so it is made before the socket is bound in
    // it.
    fs::create_directories(world.runtimeFolder());
    {
        // What a process that died leaves behind.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = world.runtimeFolder() + "/" + publishedWindowName(kClass, kTitle);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Bound but never listening, then closed: the file stays, and connecting to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // A refused connection counts as no window, and posting to the null handle fails.
    const Handle nothing = findWindow(kClass, kTitle);
    EXPECT_EQ(nothing, 0u);
    EXPECT_FALSE(post(nothing, kWake));

    // The owner publishes into the very folder holding the stale file and must take it over.
    Owner owner(world.runtimeFolder());
    EXPECT_TRUE(owner.published());
    const Handle found = findWindow(kClass, kTitle);
    ASSERT_NE(found, 0u);
    EXPECT_TRUE(post(found, kWake, 3));
    EXPECT_EQ(owner.waitForMessages(1), (std::vector<Received>{{kWake, 3, 0}}));
}

TEST(PublishedWindows, PeersThatSendAnythingButOneWholeRecordAreDroppedAndTheWindowHearsTheNext)
{
    Owner owner;
    sim::World world(sameUser(owner));
    const Handle found = findWindow(kClass, kTitle);
    ASSERT_NE(found, 0u);

    // Each case is a byte pattern that differs from exactly one whole record of a published
    // message.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing at all", ""},
        {"a short record", record(kWake, 9, 9).substr(0, 10)},
        {"stray bytes", std::string(CrossPost::kSize, '\xAB')},
        {"a record of another kind", "X" + record(kWake, 9, 9).substr(1)},
        {"a record and more", record(kWake, 9, 9) + "12345678"},
        {"two records", record(kWake, 9, 9) + record(kWake, 9, 9)},
        {"a message the window does not take", record(WM_USER + 5, 9, 9)},
        {"a system message", record(WM_CLOSE, 9, 9)},
        {"a registered message", record(0xC000, 9, 9)},
    };
    std::vector<Received> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh connection per case, so each pattern reaches the owner on its own.
        RawPeer peer(owner.runtimeFolder());
        ASSERT_TRUE(peer.connected());
        if (!c.bytes.empty())
            peer.write(c.bytes);
        peer.finish();
        // The owner must close each bad connection, including the one that carried nothing.
        EXPECT_TRUE(peer.closedByOwner());
        // A post after it: anything the peer made of it would have been queued before.
        const WParam marker = expected.size() + 1;
        expected.push_back({kWake, marker, 0});
        EXPECT_TRUE(post(found, kWake, marker));
        // The whole expected log is compared each round, so anything a bad case slipped through at
        // any point shows up.
        EXPECT_EQ(owner.waitForMessages(expected.size()), expected);
    }
}

TEST(PublishedWindows, PeersThatStallNeitherHoldTheLoopUpNorPileUp)
{
    Owner owner;
    sim::World world(sameUser(owner));
    const Handle found = findWindow(kClass, kTitle);
    ASSERT_NE(found, 0u);

    // Connections that never finish, the newest half a record into it.
    std::vector<std::unique_ptr<RawPeer>> stalled;
    // Twelve connections opened and never finished, none half-closed.
    for (int i = 0; i < 12; ++i) {
        stalled.push_back(std::make_unique<RawPeer>(owner.runtimeFolder()));
        ASSERT_TRUE(stalled.back()->connected());
    }
    // The newest peer sends the first 12 bytes of a record and then nothing more.
    stalled.back()->write(record(kWake, 9, 9).substr(0, 12));
    // The post still arrives, so the owner's loop is not stuck waiting for the rest of a record.
    EXPECT_TRUE(post(found, kWake, 1));
    EXPECT_EQ(owner.waitForMessages(1), (std::vector<Received>{{kWake, 1, 0}}));
    // The owner keeps a few of them at most: the oldest were closed to make room.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stalled[i]->closedByOwner()) << i;
}

TEST(PublishedWindows, OnlyALiveTopLevelWindowWithAClassIsPublishedAndOnlyForProgramMessages)
{
    Owner owner;
    sim::World world(sameUser(owner));
    std::vector<std::string> log;
    // Builds a plain Window in the test thread's world; EXPECT_TRUE records a failed create
    // without leaving the lambda.
    auto make = [](const std::string& className, const std::string& title, std::uint32_t style, Handle parent) {
        auto window = std::make_unique<Window>();
        CreateParams params;
        params.className = className;
        params.title = title;
        params.style = style;
        params.parent = parent;
        EXPECT_TRUE(window->create(params));
        return window;
    };
    const auto mine = make("Mine", "mine", WS_POPUP, 0);
    const auto child = make("Child", "child", WS_CHILD, mine->handle());
    const auto noClass = make("", "nameless", WS_POPUP, 0);
    // A local window with exactly the class and title the owner has already published.
    const auto sameName = make(kClass, kTitle, WS_POPUP, 0);
    struct Case {
        const char* what;
        Handle window;
        std::vector<std::uint32_t> messages;
    } refused[] = {
        {"no window", 0, {kWake}},
        {"a window of another loop", owner.window(), {kWake}},
        {"a child window", child->handle(), {kWake}},
        {"a window without a class", noClass->handle(), {kWake}},
        {"no message", mine->handle(), {}},
        {"a system message", mine->handle(), {kWake, WM_CLOSE}},
        {"a registered message", mine->handle(), {0xC000}},
        {"the class and title of a live window published first", sameName->handle(), {kWake}},
    };
    // Each refused case must make publishWindow return false.
    for (const Case& c : refused)
        EXPECT_FALSE(publishWindow(c.window, c.messages)) << c.what;
    // This loop's own window is found before any published elsewhere.
    EXPECT_EQ(findWindow(kClass, kTitle), sameName->handle());

    // Publishing the same window again with a larger set succeeds too; 0xBFFF is accepted while
    // 0xC000 above was refused.
    EXPECT_TRUE(publishWindow(mine->handle(), {WM_USER + 1}));
    EXPECT_TRUE(publishWindow(mine->handle(), {WM_USER + 1, 0xBFFF}));
    // Two socket files, the owner's and mine, so publishing mine twice left one file for it, not
    // two.
    EXPECT_EQ(socketFiles(world.runtimeFolder()).size(), 2u);
}

TEST(PublishedWindowsDeathTest, APublishedWindowDoesNotHideABoxNothingCanAnswer)
{
    // The threadsafe style re-runs the test binary for the child, which matters since Owner-based
    // tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sim::World world;
            Window window;
            CreateParams params;
            params.className = kClass;
            params.title = kTitle;
            params.style = WS_POPUP;
            window.create(params);
            if (publishWindow(window.handle(), {kWake})) {
                // With boxes held, nothing in the world answers the box; the expected death shows
                // the published window is not counted as something that could, and a failed
                // publish skips the box so the death expectation fails.
                world.holdBoxes();
                messageBox(0, "nobody answers", "Pickwren", Buttons::Ok);
            }
        },
        "a modal loop can never end");
}

} // namespace
