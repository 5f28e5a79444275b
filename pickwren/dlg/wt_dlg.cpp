#include "pickwren/dlg/wt_dlg.h"

#include "pickwren/dlg/dialog_owner.h"
#include "pickwren/dlg/work_area.h"
#include "pickwren/launch/launch.h"
#include "platform/canvas.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/resources.h"

#include <algorithm>

namespace pickwren {

namespace {

constexpr const char* kClassName = "#32770";
// Template 310 is 317 x 183 dialog units of an 8-point dialog font.
constexpr int kTemplateWidth = 476;
constexpr int kTemplateHeight = 297;
constexpr platform::Color kEdgeColour = platform::rgb(59, 67, 90);
constexpr int kMainPage = 336;
constexpr int kAlertPage = 339;
// The longest period a timer keeps; a longer p_closesec waits this long instead of wrapping
// round to a short time.
constexpr std::int64_t kLongestTimerMs = 0x7FFFFFFF;

// Page commands (the codes the pages send in CMD).
enum Command : int {
    kClose = 1,
    kMinimize = 2,
    kMaximize = 3,
    kOk = 4,
    kCancel = 5,
    kLaunch = 6,
    kOnReady = 7,
    kBackToPage = 9,
    kMove = 10,
    kLastSizing = 18,
    kOpenTitled = 20,
};

// The hit-test codes of the move and size commands 10 to 18, in their order.
constexpr std::uintptr_t kHitTests[] = {
    platform::HTCAPTION,    platform::HTTOP,         platform::HTBOTTOM,
    platform::HTTOPLEFT,    platform::HTBOTTOMRIGHT, platform::HTTOPRIGHT,
    platform::HTBOTTOMLEFT, platform::HTLEFT,        platform::HTRIGHT,
};

class Host final : public platform::BrowserHost {
public:
    explicit Host(platform::ExternalObject& external) : external_(external) {}
    // The pages suppress the engine's menu themselves where they want none.
    bool handlesContextMenu(platform::PageElement) override { return false; }
    void hostInfo(platform::HostUiInfo& info) override
    {
        info.flags = platform::kHostUiNo3DBorder | platform::kHostUiScrollNo;
    }
    platform::ExternalObject* external() override { return &external_; }

private:
    platform::ExternalObject& external_;
};

} // namespace

CWTDlg::CWTDlg(DialogOwner& owner, int pageId, platform::Handle parent)
    : owner_(owner),
      pageId_(pageId),
      parent_(parent),
      declaration_{{{"JSPacket", kJSPacket}, {"CallPacket", kCallPacket, platform::ExternalMember::Kind::Value}},
                   true,
                   {owner.WebHost()}}
{
}

CWTDlg::~CWTDlg()
{
    // Whoever deletes the object needs no report of the window's end.
    registered_ = false;
    if (handle())
        platform::destroyWindow(handle());
}

bool CWTDlg::CreateWithPacket(Packet* packet, bool copy)
{
    ownsPacket_ = copy;
    TakePacket(packet);
    return CreateDialogWindow();
}

int CWTDlg::DoModalWithPacket(Packet* packet)
{
    ownsPacket_ = false;
    if (packet)
        TakePacket(packet);
    modal_ = true;
    if (!CreateDialogWindow())
        return -1;
    const platform::Handle window = handle();
    platform::showWindow(window, platform::Show::Show);
    const int result = platform::runModal(window);
    platform::destroyWindow(window);
    return result;
}

void CWTDlg::ResetPacket(Packet* packet)
{
    TakePacket(packet);
    if (!packet_)
        return;
    ApplyPacket();
    browser_.setExternalValue(kCallPacket, packet_->GetText());
}

void CWTDlg::CallScript(const std::string& function, const std::string& argument, std::function<void(bool)> done)
{
    platform::CallCompletion completion;
    if (done)
        completion = [done = std::move(done)](const platform::CallResult& result) {
            done(result.status == platform::CallStatus::Ok);
        };
    browser_.callFunction(function, {argument}, std::move(completion));
}

void CWTDlg::TakePacket(Packet* packet)
{
    if (ownsPacket_) {
        ownCopy_ = packet ? std::make_unique<Packet>(packet->GetText()) : nullptr;
        packet_ = ownCopy_.get();
    } else {
        ownCopy_.reset();
        packet_ = packet;
    }
}

bool CWTDlg::CreateDialogWindow()
{
    platform::CreateParams params;
    params.className = kClassName;
    params.style = platform::WS_POPUP | platform::WS_SYSMENU;
    params.exStyle = platform::WS_EX_NOACTIVATE | platform::WS_EX_APPWINDOW | platform::WS_EX_CLIENTEDGE;
    params.rect = {0, 0, kTemplateWidth, kTemplateHeight};
    params.parent = parent_;
    params.painted = true;
    return create(params);
}

bool CWTDlg::OnInitDialog()
{
    // The browser gets this dialog's host, and with it `window.external`, while it is created.
    platform::BrowserHostFactory* const installed = platform::browserHostFactory();
    platform::setBrowserHostFactory(this);
    const platform::Rect client = platform::clientRect(handle());
    const bool created = browser_.create(
        handle(), kBrowserId, {kEdge, kEdge, std::max(kEdge, client.right - kEdge), std::max(kEdge, client.bottom - kEdge)},
        true);
    platform::setBrowserHostFactory(installed);
    if (!created)
        return false;
    browser_.navigate("res://" + platform::programModule().path() + "/" + std::to_string(pageId_));

    if (const auto icon = platform::programModule().find("ICON", kIconId))
        platform::setWindowIcon(handle(), *icon);

    if (packet_) {
        packet_->SetTagInt("p_rf", platform::profileInt("PM", "RF", 0, owner_.SettingsPath()));
        packet_->SetTagInt("p_seq", owner_.ClientNumber());
        packet_->SetTag("p_mac", owner_.MacAddress());
        ApplyPacket();
    }
    browser_.setExternalValue(kCallPacket, packet_ ? packet_->GetText() : std::string());

    if (!modal_) {
        registered_ = true;
        platform::send(owner_.FrameWindow(), kDialogOpened, handle(), 0);
    }
    return true;
}

void CWTDlg::ApplyPacket()
{
    platform::setWindowText(handle(), packet_->GetTag("DLGTIT"));
    const int seconds = packet_->GetTagInt("p_closesec");
    if (seconds > 0)
        platform::setTimer(handle(), kAutoCloseTimer,
                           static_cast<std::uint32_t>(std::min(std::int64_t{seconds} * 1000, kLongestTimerMs)));
    Place();
    platform::setTimer(handle(), kSilenceTimer, kSilenceMs);
}

void CWTDlg::Place()
{
    const platform::Rect area = WorkArea();
    const platform::Rect bar = platform::windowRect(owner_.BarWindow());
    const int width = packet_->GetTagInt("WW");
    const int height = packet_->GetTagInt("HH");
    // Below the bar and left-aligned with it; above it or right-aligned where there is no room.
    int x = bar.left + width > area.right ? bar.right - width : bar.left;
    int y = bar.bottom + 1 + height > area.bottom ? bar.top - height - 1 : bar.bottom + 1;
    if (const int xx = packet_->GetTagInt("XX"))
        x = xx;
    if (const int yy = packet_->GetTagInt("YY"))
        y = yy;
    platform::setWindowPos(handle(), platform::HWND_TOP, x, y, width, height,
                           platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------------------------
// window.external

const platform::ExternalInterface& CWTDlg::declaration() const { return declaration_; }

void CWTDlg::invoke(int member, const std::vector<std::string>& arguments)
{
    if (member == kCallPacket) {
        // The page has read its packet: it is ready for the calls that wait for it.
        pageAsked_ = true;
    } else if (member == kJSPacket) {
        // Entry 0 is the script's last argument; the packet is its first.
        JSPacket(arguments.empty() ? std::string() : arguments.back());
    }
}

std::unique_ptr<platform::BrowserHost> CWTDlg::createHost(platform::Handle)
{
    return std::make_unique<Host>(static_cast<platform::ExternalObject&>(*this));
}

void CWTDlg::JSPacket(const std::string& text)
{
    Packet packet(text);
    const int command = packet.GetTagInt("CMD");
    if (command >= 1) {
        PageCommand(command, packet);
        return;
    }
    // A message the page hands on, shown as if the server had sent it, but silently.
    if (packet.GetTagInt("GBN") == PKT_MSG) {
        packet.AddTagInt("p_noalarm", 1);
        owner_.OnPacket(packet.GetText());
    }
}

void CWTDlg::PageCommand(int command, const Packet& packet)
{
    const platform::Handle window = handle();
    switch (command) {
    case kClose:
        // Answered with a posted cancel: the dialog goes only after the page's call has returned.
        platform::send(window, platform::WM_CLOSE);
        break;
    case kMinimize:
        platform::showWindow(window, platform::Show::Minimize);
        break;
    case kMaximize:
        platform::showWindow(window, platform::isMinimized(window) ? platform::Show::Restore : platform::Show::Maximize);
        platform::setForegroundWindow(window);
        break;
    case kOk:
        EndDialog(platform::IDOK);
        break;
    case kCancel:
        EndDialog(platform::IDCANCEL);
        break;
    case kLaunch:
        Launch(packet);
        break;
    case kOnReady:
        break;
    case kBackToPage:
        CallScript("setPacket", packet.GetText());
        break;
    case kOpenTitled: {
        Packet copy = packet;
        OpenTitledDialog(copy);
        break;
    }
    default:
        if (command >= kMove && command <= kLastSizing)
            StartMouseLoop(kHitTests[command - kMove]);
        break;
    }
}

CWTDlg* CWTDlg::ShowPageDialog(DialogOwner& owner, Packet& packet)
{
    if (CWTDlg* open = owner.FindDialog(packet)) {
        if (platform::isMinimized(open->handle()))
            platform::showWindow(open->handle(), platform::Show::Restore);
        return open;
    }
    auto created = std::make_unique<CWTDlg>(owner, kMainPage, platform::desktopWindow());
    // A dialog without a window never reported itself, so nobody else would delete it.
    if (!created->CreateWithPacket(&packet, true))
        return nullptr;
    CWTDlg* dialog = created.release();
    platform::showWindow(dialog->handle(), platform::Show::Show);
    return dialog;
}

void CWTDlg::OpenTitledDialog(Packet& packet)
{
    if (CWTDlg* dialog = ShowPageDialog(owner_, packet))
        platform::setForegroundWindow(dialog->handle());
}

void CWTDlg::Launch(const Packet& request)
{
    // The alert's modal loop serves everything else meanwhile, this dialog's own close included,
    // so the alert needs nothing of this object.
    DialogOwner& owner = owner_;
    LaunchFromPacket(request.GetText(), {PICKWREN_UPDATE_URL, PICKWREN_INSTALL_URL}, [&owner](std::string& alert) {
        Packet packet(std::move(alert));
        CWTDlg dialog(owner, kAlertPage, 0);
        dialog.DoModalWithPacket(&packet);
        alert = packet.GetText();
    });
}

void CWTDlg::StartMouseLoop(std::uintptr_t hitTest)
{
    // The desktop's move or size loop follows the pointer from where it is now, not from the
    // window's corner.
    const platform::Point at = platform::screenToClient(handle(), platform::cursorPos());
    platform::post(handle(), platform::WM_NCLBUTTONDOWN, hitTest, platform::makeLParam(at.x, at.y));
    platform::setForegroundWindow(handle());
}

// ---------------------------------------------------------------------------------------------
// Ending

void CWTDlg::EndDialog(int result)
{
    if (modal_)
        platform::endModal(handle(), result);
    else
        platform::showWindow(handle(), platform::Show::Hide);
}

void CWTDlg::OnCancel()
{
    if (!modal_) {
        platform::destroyWindow(handle());
        return;
    }
    if (!packet_) {
        EndDialog(platform::IDCANCEL);
        return;
    }
    const std::string question = packet_->GetTag("CMSG");
    if (question.empty())
        return;
    if (question == "-" ||
        platform::messageBox(handle(), question, owner_.ProgramTitle(), platform::Buttons::YesNo) == platform::IDYES)
        EndDialog(platform::IDCANCEL);
}

void CWTDlg::onDestroyed()
{
    if (!registered_)
        return;
    registered_ = false;
    if (ownsPacket_) {
        ownCopy_.reset();
        packet_ = nullptr;
    }
    // The frame deletes this object while it handles the message: nothing is touched after it.
    platform::send(owner_.FrameWindow(), kDialogClosed, reinterpret_cast<platform::WParam>(this), 0);
}

// ---------------------------------------------------------------------------------------------
// Messages

platform::LResult CWTDlg::onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case platform::WM_CREATE:
        return OnInitDialog() ? 0 : -1;
    case platform::WM_SIZE:
        OnSize();
        return 0;
    case platform::WM_CLOSE:
        // Every close request becomes a cancel command that arrives later.
        platform::post(handle(), platform::WM_COMMAND, platform::IDCANCEL, 0);
        return 0;
    case platform::WM_COMMAND:
        // The dialog's own OK command does nothing.
        if (wParam == static_cast<platform::WParam>(platform::IDCANCEL))
            OnCancel();
        return 0;
    case platform::WM_TIMER:
        OnTimer(wParam);
        break;
    case platform::WM_PAINT:
        Paint();
        break;
    default:
        break;
    }
    return defaultHandling(message, wParam, lParam);
}

void CWTDlg::OnTimer(std::uintptr_t id)
{
    const platform::Handle window = handle();
    switch (id) {
    case kAutoCloseTimer:
        platform::killTimer(window, kAutoCloseTimer);
        EndDialog(platform::IDOK);
        break;
    case kSilenceTimer:
        platform::killTimer(window, kSilenceTimer);
        browser_.setSilent(true);
        break;
    case kPendingMessageTimer:
        // Before the page has read its packet it cannot take the message yet.
        if (pageAsked_) {
            platform::killTimer(window, kPendingMessageTimer);
            CallScript("msg_show", Packet(owner_.PendingPacket()).GetTag("p_msg"));
        }
        break;
    default:
        break;
    }
}

void CWTDlg::OnSize()
{
    // The browser fills the client area inside the flat edge.
    const platform::Rect client = platform::clientRect(handle());
    platform::setWindowPos(browser_.handle(), platform::HWND_TOP, kEdge, kEdge, std::max(0, client.width() - 2 * kEdge),
                           std::max(0, client.height() - 2 * kEdge), platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

void CWTDlg::Paint()
{
    // The whole window in the edge colour; the browser covers all of it but the edge.
    const platform::Rect client = platform::clientRect(handle());
    platform::Canvas canvas(std::max(1, client.width()), std::max(1, client.height()));
    canvas.fill({0, 0, canvas.width(), canvas.height()}, kEdgeColour);
    platform::putCanvas(handle(), canvas);
}

} // namespace pickwren
