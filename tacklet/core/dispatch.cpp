// What the frame does with each packet the server sends.

#include "tacklet/core/main_frame.h"

#include "common/launcher.h"
#include "platform/desktop.h"
#include "platform/loop.h"
#include "platform/profile.h"
#include "tacklet/core/orvane_app.h"
#include "tacklet/web/my_web_wnd.h"

namespace tacklet {

namespace {
// Milliseconds before the update or no-update timer fires after a version packet.
constexpr std::uint32_t kUpdateDelay = 2000;
constexpr int kDefaultPageSize = 5;
// Buffer length for reading the recorded library path back from the resource settings.
constexpr std::size_t kMaxResourcePath = 1024;
} // namespace

void CMainFrame::Dispatch(const char* bytes, std::size_t length)
{
    // Decoded per complete packet, so a character split across two reads arrives whole.
    Packet packet;
    packet.FromUtf8(bytes, length);
    // The GBN tag picks the handler; a packet of any other kind is dropped without effect.
    switch (packet.GetTagInt("GBN")) {
    case PKT_VER:
        DispatchVersion(packet);
        break;
    case PKT_MSG:
        DispatchNote(packet);
        break;
    case PKT_BNR:
        DispatchBanner(packet);
        break;
    case PKT_CALL:
        DispatchCall(packet);
        break;
    default:
        break;
    }
}

void CMainFrame::DispatchVersion(const Packet& packet)
{
    const std::string& settings = m_app.MainSettingsPath();
    // SEQ is stored as ID and CP as CP; Login reads both back as P-ID and P-CP, and CallStartPage
    // reads CP.
    platform::writeProfileString(kMainSettingsSection, "ID", packet.GetTag("SEQ"), settings);
    platform::writeProfileString(kMainSettingsSection, "CP", packet.GetTag("CP"), settings);
    const std::string version = packet.GetTag("VER");
    m_nWidth = packet.GetTagInt("WW");
    m_nHeight = packet.GetTagInt("HH");
    m_strBanner = packet.GetTag("BNR");
    m_nPageSize = packet.GetTagInt("PGSZ");
    // A page size of 0 falls back to 5.
    if (m_nPageSize == 0)
        m_nPageSize = kDefaultPageSize;

    const platform::Rect corner = CornerRect(m_nWidth, m_nHeight);
    // Placed at the corner but kept hidden; the tray icon stays the visible part.
    platform::setWindowPos(handle(), platform::HWND_TOP, corner.left, corner.top, m_nWidth, m_nHeight,
                           platform::SWP_HIDEWINDOW);
    platform::showWindow(handle(), platform::Show::Hide);

    // A server version other than the client's own (sent at login) arms TIMER_UPDATE, which runs
    // the updater after 2 s; otherwise TIMER_NO_UPDATE only kills itself.
    platform::setTimer(handle(), version != m_strVersion ? TIMER_UPDATE : TIMER_NO_UPDATE, kUpdateDelay);

    // A library that loads reloads the page, and the reload calls startPage.
    const std::string library = packet.GetTag("RES_DLL");
    if (FileExists(library))
        m_app.LoadResourceDll(library);
    else
        CallStartPage(true);
}

void CMainFrame::DispatchNote(const Packet& packet)
{
    // Each note is a desktop-owned window; if it cannot be created the packet is dropped and no
    // serial is used.
    auto note = std::make_unique<CMyWebWnd>(m_app);
    if (!note->Create(platform::desktopWindow()))
        return;
    note->ShowPacket(packet.GetText());
    // Serials count up from 0, so FindNote can tell notes apart.
    note->m_nSerial = m_nNextSerial++;
    m_notes.push_back(std::move(note));
}

void CMainFrame::DispatchBanner(const Packet& packet)
{
    const int width = packet.GetTagInt("WW");
    const int height = packet.GetTagInt("HH");
    std::uint32_t flags = platform::SWP_NOZORDER;
    // With an unchanged size the later setWindowPos moves and resizes nothing.
    if (width == m_nWidth && height == m_nHeight) {
        flags |= platform::SWP_NOSIZE | platform::SWP_NOMOVE;
    } else {
        m_nWidth = width;
        m_nHeight = height;
    }

    // The page gets BNR and PGSZ as sent; m_strBanner and m_nPageSize stay as the version packet
    // set them.
    CallPage("setBnr", {packet.GetTag("BNR"), packet.GetTag("PGSZ")});

    const std::string library = packet.GetTag("RES_DLL");
    const std::string& settings = m_app.ResourceSettingsPath();
    // The library is loaded only when it differs from the one recorded, and the new path is then
    // recorded.
    if (library != platform::profileString(kResourceSettingsSection, "RES_DLL", "", kMaxResourcePath, settings)) {
        m_app.LoadResourceDll(library);
        platform::writeProfileString(kResourceSettingsSection, "RES_DLL", library, settings);
    }

    const platform::Rect corner = CornerRect(m_nWidth, m_nHeight);
    platform::setWindowPos(handle(), 0, corner.left, corner.top, m_nWidth, m_nHeight, flags);
}

void CMainFrame::DispatchCall(const Packet& packet)
{
    std::vector<std::string> args;
    // Empty tags are skipped, so later arguments move up: P0 "a", P1 empty, P2 "b" gives {"a",
    // "b"}.
    for (int i = 0; i <= 9; ++i) {
        std::string value = packet.GetTag("P" + std::to_string(i));
        if (!value.empty())
            args.push_back(std::move(value));
    }
    CallPage(packet.GetTag("FUNC"), args);
}

} // namespace tacklet
