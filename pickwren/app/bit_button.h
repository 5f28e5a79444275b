#pragma once
// A picture button: an owner-drawn button whose face is a bitmap of the program's resources and
// whose size is the face's. A two-face button flips between its first and second face: its state
// inverts on every left release it receives (over it or not, since it holds the capture while
// pressed) and on Toggle, and the face follows the state.

#include "platform/bitmap.h"
#include "platform/button.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pickwren {

class CBitButton : public platform::Button {
public:
    enum Kind { kPlain = 0, kTwoFace = 1 };

    // Creates the button as child `id` of `parent` at the top-left corner of `rect`; the face
    // loaded later gives it its size.
    bool Create(const std::string& caption, std::uint32_t style, const platform::Rect& rect, platform::Handle parent, int id);

    // Shows bitmap `id` and takes its size, staying in place. The first face loaded becomes the
    // first face. False (and the face shown before kept) when there is no such bitmap.
    bool LoadFace(int id);
    void SetKind(Kind kind) { m_kind = kind; }
    void SetSecondFace(int id) { m_secondFaceId = id; }
    // A two-face button with a second face switches to its other face and is drawn again at once;
    // other buttons stay as they are.
    void Toggle();

    // 0 while the first face shows, 1 while the second does.
    int State() const { return m_state; }

protected:
    void drawItem(platform::Canvas& canvas) override;
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    // A two-face button shows the face of its state, drawn at once.
    void ShowFaceOfState();

    std::optional<platform::Bitmap> m_image;
    Kind m_kind = kPlain;
    int m_state = 0;
    int m_firstFaceId = 0;
    int m_secondFaceId = 0;
};

} // namespace pickwren
