#pragma once
// The picture the bar must show: the background, the faces of the two buttons at their places,
// and blue beyond the background.

#include "pickwren/app/child_view.h"
#include "platform/bitmap.h"

#include <functional>
#include <optional>

namespace pickwren::testing {

class ExpectedBar {
public:
    // With the program's bitmaps as `load` gives them by id.
    ExpectedBar(int soundFace, const std::function<platform::Bitmap(int)>& load)
        : background_(load(CChildView::kBackground)), sound_(load(soundFace)), closeAll_(load(CChildView::kCloseAllFace))
    {
    }
    // With the bitmaps of the program's resources in the platform's context.
    explicit ExpectedBar(int soundFace) : ExpectedBar(soundFace, [](int id) { return *platform::loadBitmap(id); }) {}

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
