// Published windows across two real processes on the desktop backend: this process finds the
// window of a program instance it started and posts to it; an instance that dies leaves nothing
// that is taken for a window.

#include "platform/desktop.h"
#include "platform/gtk/desktop_app.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scratch_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using platform::Handle;

constexpr int kWaitMs = 10000;
const std::string kClass = "PickwrenClass";
const std::string kTitle = "Pickwren";

// The other program instance, with its standard output read line by line.
class Peer {
public:
    Peer()
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = PUBLISHED_WINDOW_PEER;
        std::string className = kClass;
        std::string title = kTitle;
        char* argv[] = {program.data(), className.data(), title.data(), nullptr};
        spawned_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer()
    {
        if (spawned_ && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        ::close(out_);
    }

    bool spawned() const { return spawned_; }

    // The next line it writes, without its end; nothing when none comes within kWaitMs.
    std::optional<std::string> readLine()
    {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) != 1)
                return std::nullopt;
            char chunk[256];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void kill() { ::kill(pid_, SIGKILL); }

    // How it ended: its exit code, or 128 plus the signal that ended it.
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    bool spawned_ = false;
    bool ended_ = false;
    std::string buffer_;
};

std::size_t socketFiles(const std::string& folder)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_socket() ? 1 : 0;
    return count;
}

TEST(GtkPublishedWindows, AnotherProcessIsFoundByClassAndTitleAndGetsThePostInItsLoopUntilItIsGone)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    ScratchHome home;
    int argc = 0;
    char** argv = nullptr;
    platform::gtk::DesktopSession session(argc, argv, nullptr, "gtk-published");
    const std::string runtime = home.root() + "/run";

    Handle found = 0;
    {
        Peer first;
        ASSERT_TRUE(first.spawned());
        ASSERT_EQ(first.readLine(), "ready");
        found = platform::findWindow(kClass, kTitle);
        ASSERT_NE(found, 0u);
        EXPECT_TRUE(platform::isWindow(found));
        EXPECT_TRUE(platform::post(found, platform::WM_USER + 4, 5, -6));
        EXPECT_EQ(first.readLine(), "got 5 -6");
        EXPECT_EQ(first.wait(), 0);
        // A program that ends takes its window's socket with it.
        EXPECT_FALSE(platform::isWindow(found));
        EXPECT_EQ(platform::findWindow(kClass, kTitle), 0u);
        EXPECT_EQ(socketFiles(runtime), 0u);
    }
    {
        Peer second;
        ASSERT_TRUE(second.spawned());
        ASSERT_EQ(second.readLine(), "ready");
        EXPECT_TRUE(platform::isWindow(found));
        second.kill();
        EXPECT_EQ(second.wait(), 128 + SIGKILL);
        // One that dies leaves a file that nobody listens on, which is no window.
        EXPECT_EQ(socketFiles(runtime), 1u);
        EXPECT_EQ(platform::findWindow(kClass, kTitle), 0u);
        EXPECT_FALSE(platform::isWindow(found));
        EXPECT_FALSE(platform::post(found, platform::WM_USER + 4));
    }
}

} // namespace
