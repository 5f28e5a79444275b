#pragma once
// The bar's picture: the background bitmap with the program's logo and name, the sound button and
// the close-all button over it, and pure blue wherever the view is larger than the picture. A
// press or a double click on the bar opens the main page; dragging it with the left button moves
// the whole bar.

#include "pickwren/app/app_services.h"
#include "pickwren/app/bar_owner.h"
#include "pickwren/app/bit_button.h"
#include "platform/bitmap.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>

namespace pickwren {

class CChildView : public platform::Window {
public:
    static constexpr int kSoundButtonId = 101;
    static constexpr int kCloseAllButtonId = 102;
    static constexpr int kSoundOnFace = 319;
    static constexpr int kSoundOffFace = 318;
    static constexpr int kCloseAllFace = 317;
    static constexpr int kBackground = 320;
    static constexpr platform::Point kSoundButtonAt{106, 4};
    static constexpr platform::Point kCloseAllButtonAt{133, 4};

    CChildView(BarOwner& owner, AppServices& app);

    // Creates the view as child `id` of `parent` covering `rect`; it has no border of its own but
    // a sunken edge. Fails when its buttons or pictures cannot be made.
    bool Create(std::uint32_t style, const platform::Rect& rect, platform::Handle parent, int id);

    // The tray menu's sound command drives the same button: it toggles it, then applies its state
    // with OnSound.
    CBitButton& SoundButton() { return m_sound; }
    // The sound button's command: the sound is on exactly while the button shows its first face,
    // and the settings file says so too.
    void OnSound();
    // The close-all button's command.
    void OnCloseAll();

protected:
    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

private:
    int OnCreate();
    void OnEraseBkgnd();

    BarOwner& m_owner;
    AppServices& m_app;
    std::optional<platform::Bitmap> m_background;
    CBitButton m_sound;
    CBitButton m_closeAll;
};

} // namespace pickwren
