#pragma once
// The bar as the main frame holds it, for the view's tests on either backend: a top-level window
// that stands in for the main frame and the application and records what the view asks of them,
// with the view inside.

#include "pickwren/app/bar_owner.h"
#include "pickwren/app/child_view.h"
#include "tests/pickwren/app/expected_bar.h"
#include "platform/bitmap.h"
#include "platform/window.h"

#include <optional>
#include <string>

namespace pickwren::testing {

class FakeFrame : public BarOwner, public AppServices, public platform::Window {
public:
    int soundFlag = 1;
    std::string settingsPath;
    int mainPageOpened = 0;
    int closedAll = 0;

    ~FakeFrame() override
    {
        if (handle())
            platform::destroyWindow(handle());
    }

    // The frame's window at `rect` (screen coordinates), shown, with the view covering `viewSize`.
    bool create(const platform::Rect& rect, platform::Size viewSize)
    {
        platform::CreateParams params;
        params.className = "FakeFrame";
        params.title = "Pickwren";
        params.style = platform::WS_POPUP;
        params.rect = rect;
        if (!platform::Window::create(params))
            return false;
        if (!view.Create(platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_BORDER,
                         platform::Rect{0, 0, viewSize.cx, viewSize.cy}, handle(), 0xE900))
            return false;
        platform::showWindow(handle(), platform::Show::ShowNA);
        return true;
    }

    void OpenMainPage() override { ++mainPageOpened; }
    void CloseAllWindows() override { ++closedAll; }
    platform::Handle MainWindow() const override { return handle(); }
    int SoundFlag() const override { return soundFlag; }
    void SetSoundFlag(int flag) override { soundFlag = flag; }
    std::string SettingsPath() const override { return settingsPath; }

    CChildView view{*this, *this};
};

} // namespace pickwren::testing
