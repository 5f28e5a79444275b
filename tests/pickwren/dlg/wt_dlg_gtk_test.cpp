// The HTML dialogs on the real desktop under Xvfb, with the real engine: a message popup next to
// the bar with its HTML drawn, `CallPacket()` answering synchronously in the program's page and
// in the operator's page behind the main page (also after a new packet), and a page's close
// button removing its dialog.

#include "platform/window.h"
#include "pushsim/pickwren_service.h"
#include "pushsim/web_server.h"
#include "test_owner.h"
#include "tests/pickwren/pickwren_desktop.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

using namespace platform;
using pickwren::CWTDlg;
using pickwren::testing::TestOwner;
using pickwren::testing::PickwrenDesktop;

namespace {

constexpr int kWaitMs = 15000;
constexpr Rect kBar{600, 300, 770, 340};

// The page hands what `window.external.CallPacket()` returns, in the same turn of its script,
// back to the program as an injected message whose p_tit carries it; p_url carries the page's
// address and p_shown what the operator's page shows as the client number.
constexpr const char* kReportCallPacket =
    "window.external.JSPacket('<PKT><GBN>3</GBN><p_tit>' + encodeURIComponent(window.external.CallPacket()) + "
    "'</p_tit><p_url>' + encodeURIComponent(location.href) + '</p_url><p_shown>' + "
    "encodeURIComponent((document.getElementById('seq') || {}).textContent || '') + '</p_shown></PKT>')";

std::string decoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

class DialogsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PickwrenDesktop::available())
            GTEST_SKIP() << "no X display";
        desktop = std::make_unique<PickwrenDesktop>("pickwren-dialog-test");
        ASSERT_TRUE(desktop->ready());
        session = desktop->session();
        folder = desktop->folder();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        owner = std::make_unique<TestOwner>();
        owner->settingsPath = folder + "/pm.ini";
        ASSERT_TRUE(owner->create(kBar));
    }

    void TearDown() override
    {
        owner.reset();
        if (x)
            XCloseDisplay(x);
        desktop.reset();
    }

    CWTDlg* open(const std::string& text, int page)
    {
        auto* dialog = new CWTDlg(*owner, page, 0);
        Packet copy(text);
        EXPECT_TRUE(dialog->CreateWithPacket(&copy, true));
        showWindow(dialog->handle(), Show::Show);
        return dialog;
    }

    // What the page's CallPacket() returns now, or nothing when the page did not answer.
    std::optional<std::string> readCallPacket(CWTDlg* dialog)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::size_t before = owner->injected.size();
            bool ran = false, answered = false;
            dialog->CallScript("eval", kReportCallPacket, [&](bool r) {
                ran = r;
                answered = true;
            });
            if (!session->pumpUntil([&] { return answered; }, kWaitMs))
                return std::nullopt;
            if (ran && session->pumpUntil([&] { return owner->injected.size() > before; }, kWaitMs)) {
                const Packet report(owner->injected.back());
                reportedAddress = decoded(report.GetTag("p_url"));
                reportedSeq = decoded(report.GetTag("p_shown"));
                return decoded(report.GetTag("p_tit"));
            }
            // The page is still loading: ask again.
            session->pumpUntil([] { return false; }, 50);
        }
        return std::nullopt;
    }

    // How many pixels of `area` (screen coordinates) have the colour `rgb` (0xRRGGBB).
    int pixelsOf(const Rect& area, unsigned long rgb)
    {
        XImage* image = XGetImage(x, DefaultRootWindow(x), area.left, area.top, static_cast<unsigned>(area.width()),
                                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int count = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x0 = 0; x0 < area.width(); ++x0)
                count += (XGetPixel(image, x0, y) & 0xFFFFFF) == rgb;
        XDestroyImage(image);
        return count;
    }

    std::unique_ptr<PickwrenDesktop> desktop;
    gtk::DesktopSession* session = nullptr;
    std::string folder;
    std::unique_ptr<TestOwner> owner;
    Display* x = nullptr;
    // Where the last report of readCallPacket came from, and the client number its page showed.
    std::string reportedAddress;
    std::string reportedSeq;
};

TEST_F(DialogsOnScreen, AMessagePopupShowsItsPageNextToTheBarAnswersCallPacketAndClosesFromThePage)
{
    const std::string block = "<div style=\"background:#10c020;width:120px;height:40px\"></div>";
    CWTDlg* dialog = open("<PKT><GBN>3</GBN><DLGTIT>7 abc</DLGTIT><WW>300</WW><HH>200</HH><p_tit>abc</p_tit>"
                          "<p_msg>" + block + "</p_msg></PKT>",
                          338);
    const Rect expected{600, 341, 900, 541};
    ASSERT_EQ(windowRect(dialog->handle()), expected);
    ASSERT_TRUE(session->pumpUntil(
        [&] {
            const auto native = session->nativeGeometry(dialog->handle());
            return native && native->mapped && native->rect == expected;
        },
        kWaitMs));

    // The page rendered the message: the whole coloured block is on the screen, inside the
    // window's flat slate edge.
    EXPECT_TRUE(session->pumpUntil([&] { return pixelsOf(expected, 0x10c020) == 120 * 40; }, kWaitMs))
        << pixelsOf(expected, 0x10c020);
    EXPECT_EQ(pixelsOf({expected.left, expected.top, expected.right, expected.top + 2}, 0x3b435a), 300 * 2);

    // CallPacket answers at once with the dialog's packet, the link values included.
    EXPECT_EQ(readCallPacket(dialog), dialog->CurrentPacket()->GetText());
    EXPECT_TRUE(session->pumpUntil([&] { return dialog->PageAsked(); }, kWaitMs));

    // The page's close button closes and removes the dialog.
    const Handle window = dialog->handle();
    dialog->CallScript("eval", "document.getElementById('m_close').click()");
    EXPECT_TRUE(session->pumpUntil([&] { return owner->dialogs.empty(); }, kWaitMs));
    EXPECT_FALSE(isWindow(window));
}

TEST_F(DialogsOnScreen, TheOperatorsPageBehindTheMainPageReadsThePacketSynchronouslyAlsoAfterANewOne)
{
    // The operator's web server on loopback.
    pushsim::WebServer web;
    pushsim::installPickwrenService(web);
    ASSERT_TRUE(web.listen());
    owner->webHost = "127.0.0.1:" + std::to_string(web.port());

    const std::string url = "http://" + owner->webHost + "/pc/p00.aspx";
    CWTDlg* dialog =
        open("<PKT><GBN>99</GBN><DLGTIT>Pickwren</DLGTIT><WW>540</WW><HH>650</HH><URL>" + url + "</URL></PKT>", 336);
    // The redirect reaches the operator's page, which shows the client number from the packet
    // that CallPacket gave it while it loaded.
    std::optional<std::string> read;
    for (int attempt = 0; attempt < 100 && reportedSeq != "42"; ++attempt) {
        read = readCallPacket(dialog);
        session->pumpUntil([] { return false; }, 50);
    }
    EXPECT_EQ(reportedSeq, "42");
    EXPECT_EQ(reportedAddress, url);
    EXPECT_EQ(read, dialog->CurrentPacket()->GetText());
    EXPECT_TRUE(dialog->PageAsked());

    Packet next("<PKT><GBN>99</GBN><DLGTIT>Pickwren</DLGTIT><WW>500</WW><HH>600</HH><URL>" + url + "</URL></PKT>");
    dialog->ResetPacket(&next);
    // The page now shown sees the new packet in place, before anything the program asks later.
    EXPECT_EQ(readCallPacket(dialog), next.GetText());
    EXPECT_EQ(reportedAddress, url);
    EXPECT_EQ(windowRect(dialog->handle()).width(), 500);
}

} // namespace
