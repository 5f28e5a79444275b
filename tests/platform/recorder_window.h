#pragma once
// A window for the loop tests that writes down what reaches it: its timers by id ("timer 2", with
// " @<time on the loop's clock>" when asked) and the programs' own messages by number above
// WM_USER and parameter ("msg 1:42"); and runs the test's reaction to each message.

#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class RecorderWindow : public platform::Window {
public:
    enum class Times { Without, With };

    explicit RecorderWindow(std::vector<std::string>& log, Times times = Times::Without) : log_(log), times_(times)
    {
        platform::CreateParams p;
        p.className = "Recorder";
        p.style = platform::WS_POPUP;
        p.rect = {0, 0, 10, 10};
        EXPECT_TRUE(create(p));
    }
    ~RecorderWindow() override
    {
        if (handle())
            platform::destroyWindow(handle());
    }
    std::function<void(std::uint32_t, platform::WParam)> react;

    platform::LResult onMessage(std::uint32_t message, platform::WParam w, platform::LParam l) override
    {
        if (message == platform::WM_TIMER)
            log_.push_back("timer " + std::to_string(w) +
                           (times_ == Times::With ? " @" + std::to_string(platform::nowMs()) : std::string()));
        else if (message >= platform::WM_USER)
            log_.push_back("msg " + std::to_string(message - platform::WM_USER) + ":" + std::to_string(w));
        if (react)
            react(message, w);
        return defaultHandling(message, w, l);
    }

private:
    std::vector<std::string>& log_;
    const Times times_;
};
