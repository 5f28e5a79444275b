#include "pickwren/frame/pickwren_app.h"

#include "common/launcher.h"
#include "pickwren/frame/main_frame.h"
#include "pickwren/frame/messages.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/window.h"

namespace pickwren {

namespace {

constexpr const char* kMutexName = "PickwrenByTessary";
// How long a second start waits after waking the first, so that the first has taken the message
// before this process goes.
constexpr std::uint32_t kWakeWaitMs = 100;
constexpr std::uintptr_t kWakeWaitTimer = 1;

// A hidden window that keeps the loop turning for a while on the loop's own clock.
class LoopPause : public platform::Window {
public:
    void wait(std::uint32_t ms)
    {
        platform::CreateParams params;
        params.className = "PickwrenPause";
        params.style = platform::WS_POPUP;
        if (!create(params))
            return;
        platform::setTimer(handle(), kWakeWaitTimer, ms);
        platform::runModal(handle());
        platform::destroyWindow(handle());
    }

    platform::LResult onMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override
    {
        if (message == platform::WM_TIMER && wParam == kWakeWaitTimer) {
            platform::killTimer(handle(), kWakeWaitTimer);
            platform::endModal(handle(), 0);
            return 0;
        }
        return defaultHandling(message, wParam, lParam);
    }
};

} // namespace

bool CommandLineHasArgument(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    const std::string& program = arguments.front();
    std::string line = program.find(' ') == std::string::npos ? program : "\"" + program + "\"";
    const std::size_t programEnd = line.size();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        line += " " + arguments[i];

    const std::size_t exe = line.find(".exe");
    // The character right after ".exe" is passed over: the path's closing quote or its blank.
    std::size_t at = exe == std::string::npos ? programEnd : exe + 5;
    if (at >= line.size())
        return false;
    at = line.find_first_not_of(' ', at);
    return at != std::string::npos;
}

CPickwrenApp::CPickwrenApp(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

CPickwrenApp::~CPickwrenApp() { ExitInstance(); }

bool CPickwrenApp::WakeRunningCopy()
{
    const platform::Handle bar = platform::findWindow(CMainFrame::kClassName, CMainFrame::kTitle);
    if (bar == 0)
        return false;
    platform::post(bar, WM_SECOND_INSTANCE, 0, 0);
    LoopPause().wait(kWakeWaitMs);
    return true;
}

bool CPickwrenApp::InitInstance()
{
    // One copy per user. A second start brings the first one's bar and main page forward; when
    // the first has no bar (it is still starting or has crashed), this one starts in its place.
    if (m_mutex.create(kMutexName) == platform::ERROR_ALREADY_EXISTS && WakeRunningCopy()) {
        m_wokeRunningCopy = true;
        return false;
    }

    if (!StartDesktopServices())
        return false;
    m_componentRuntime = true;

    m_startedWithArgument = CommandLineHasArgument(m_arguments);

    // The settings file is created empty when missing and never rewritten here.
    m_settingsPath = GetModuleDir() + "/pm.ini";
    if (!FileExists(m_settingsPath))
        platform::createFileIfMissing(m_settingsPath);
    m_soundFlag = platform::profileInt("PM", "SOUND", 1, m_settingsPath);
    m_clientNumber = platform::profileInt("PM", "ID", 0, m_settingsPath);

    m_configPacket = std::make_unique<Packet>(PKT_CONFIG);
    m_pendingPacket = std::make_unique<Packet>(PKT_MSG);

    auto frame = std::make_unique<CMainFrame>(*this);
    if (!frame->Create())
        return false;
    m_mainFrame = std::move(frame);
    platform::showWindow(m_mainFrame->handle(), platform::Show::Show);
    platform::setWindowText(m_mainFrame->handle(), CMainFrame::kTitle);
    return true;
}

int CPickwrenApp::ExitInstance()
{
    m_mainFrame.reset();
    m_configPacket.reset();
    m_pendingPacket.reset();
    if (m_componentRuntime) {
        platform::endComponentRuntime();
        m_componentRuntime = false;
    }
    return 0;
}

int CPickwrenApp::Run()
{
    if (!InitInstance()) {
        ExitInstance();
        // Waking the running copy is what a second start is for: it succeeded.
        return m_wokeRunningCopy ? 0 : 1;
    }
    const int code = platform::run();
    ExitInstance();
    return code;
}

} // namespace pickwren
