#pragma once
// The bar as the main frame holds it, for the view's tests on either backend: a top-level window
// that stands in for the main frame and the application and records what the view asks of them,
// with the view inside.

#include "pickwren/app/bar_owner.h"
#include "pickwren/app/child_view.h"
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

// The picture the bar must show: the background, the faces of the two buttons at their places,
// and blue beyond the background.
class ExpectedBar {
public:
    explicit ExpectedBar(int soundFace)
        : background_(*platform::loadBitmap(CChildView::kBackground)),
          sound_(*platform::loadBitmap(soundFace)),
          closeAll_(*platform::loadBitmap(CChildView::kCloseAllFace))
    {
    }

    platform::Color at(int x, int y) const
    {
        if (auto pixel = faceAt(CChildView::kSoundButtonAt, sound_, x, y))
            return *pixel;
        if (auto pixel = faceAt(CChildView::kCloseAllButtonAt, closeAll_, x, y))
            return *pixel;
        if (x < background_.width && y < background_.height)
            return background_.at(x, y);
        return platform::rgb(0, 0, 255);
    }

private:
    static std::optional<platform::Color> faceAt(platform::Point corner, const platform::Bitmap& face, int x, int y)
    {
        if (x < corner.x || y < corner.y || x >= corner.x + face.width || y >= corner.y + face.height)
            return std::nullopt;
        return face.at(x - corner.x, y - corner.y);
    }

    platform::Bitmap background_;
    platform::Bitmap sound_;
    platform::Bitmap closeAll_;
};

} // namespace pickwren::testing
