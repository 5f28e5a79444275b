/*
 * Implements the bar's view: WM_CREATE builds the sound and close-all picture buttons and loads
 * the background, erasing paints the picture off-screen, and mouse and button messages go to the
 * owner frame or the application. Create must run first; the platform's create delivers WM_CREATE,
 * and a -1 from a missing face or bitmap makes creation fail.
 */
#include "pickwren/app/child_view.h"

#include "pickwren/app/memory_dc.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"

namespace pickwren {

namespace {

// Owner-drawn, so each button paints its bitmap face itself.
constexpr std::uint32_t kButtonStyle = platform::WS_CHILD | platform::WS_VISIBLE | platform::BS_OWNERDRAW;

// A zero-size rectangle at the corner; the face loaded later sizes the button.
platform::Rect at(platform::Point corner) { return platform::Rect{corner.x, corner.y, corner.x, corner.y}; }

} // namespace

CChildView::CChildView(BarOwner& owner, AppServices& app) : m_owner(owner), m_app(app) {}

bool CChildView::Create(std::uint32_t style, const platform::Rect& rect, platform::Handle parent, int id)
{
    platform::CreateParams params;
    params.className = "PickwrenView";
    params.style = style & ~platform::WS_BORDER;
    params.exStyle = platform::WS_EX_CLIENTEDGE;
    params.rect = rect;
    params.parent = parent;
    params.controlId = id;
    params.painted = true;
    return platform::Window::create(params);
}

int CChildView::OnCreate()
{
    if (!m_sound.Create("SOUND", kButtonStyle, at(kSoundButtonAt), handle(), kSoundButtonId) || !m_sound.LoadFace(kSoundOnFace))
        return -1;
    m_sound.SetKind(CBitButton::kTwoFace);
    m_sound.SetSecondFace(kSoundOffFace);
    // Kind and second face are set first because Toggle ignores other buttons; a flag other than 1
    // starts the button on its sound-off face, state 1.
    if (m_app.SoundFlag() != 1)
        m_sound.Toggle();

    if (!m_closeAll.Create("CLOSEALL", kButtonStyle, at(kCloseAllButtonAt), handle(), kCloseAllButtonId) ||
        !m_closeAll.LoadFace(kCloseAllFace))
        return -1;
    m_closeAll.SetKind(CBitButton::kPlain);

    m_background = platform::loadBitmap(kBackground);
    return m_background ? 0 : -1;
}

void CChildView::OnEraseBkgnd()
{
    // Composed off-screen and put up in one copy, so the bar never flickers.
    CMemoryDC dc(handle());
    // The blue shows wherever the view is larger than the background, which is drawn at the
    // top-left corner.
    dc.Canvas().fill(dc.Rect(), platform::rgb(0, 0, 255));
    dc.Canvas().drawBitmap(*m_background, platform::Point{0, 0});
}

void CChildView::OnSound()
{
    // Net effect, e.g. state 0: the file gets "1" and the flag ends as !0 = 1; state 1 gives "0"
    // and flag 0.
    const int state = m_sound.State();
    m_app.SetSoundFlag(state);
    platform::writeProfileString("PM", "SOUND", state == 1 ? "0" : "1", m_app.SettingsPath());
    m_app.SetSoundFlag(!m_app.SoundFlag());
}

void CChildView::OnCloseAll() { m_owner.CloseAllWindows(); }

platform::LResult CChildView::onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case platform::WM_CREATE:
        return OnCreate();
    case platform::WM_ERASEBKGND:
        OnEraseBkgnd();
        return 1;
    // A press or release opens the main page and still gets default handling; a double click skips
    // it.
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
        m_owner.OpenMainPage();
        break;
    case platform::WM_LBUTTONDBLCLK:
        m_owner.OpenMainPage();
        return 0;
    case platform::WM_MOUSEMOVE:
        // Only a drag with the left button alone moves the bar.
        if (wParam == platform::MK_LBUTTON)
            platform::post(m_owner.MainWindow(), platform::WM_NCLBUTTONDOWN, platform::HTCAPTION, 0);
        break;
    case platform::WM_COMMAND:
        if (platform::hiWord(wParam) == platform::BN_CLICKED && platform::loWord(wParam) == kSoundButtonId) {
            OnSound();
            return 0;
        }
        if (platform::hiWord(wParam) == platform::BN_CLICKED && platform::loWord(wParam) == kCloseAllButtonId) {
            OnCloseAll();
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultHandling(message, wParam, lParam);
}

} // namespace pickwren
