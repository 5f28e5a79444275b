#pragma once
// The Tacklet application object: admits one copy per user, checks the start-up services,
// creates the settings files and the hidden main frame, and holds the few values every part of
// the program shares; the web windows and the updater reach it as AppServices.

#include "common/launcher.h"
#include "common/startup.h"
#include "platform/process.h"
#include "tacklet/app/app_services.h"

#include <memory>
#include <string>

namespace tacklet {

class CCustomOccManager;
class CImpIDispatch;
class CMainFrame;

class COrvaneApp final : public AppServices {
public:
    COrvaneApp();
    COrvaneApp(const COrvaneApp&) = delete;
    COrvaneApp& operator=(const COrvaneApp&) = delete;
    ~COrvaneApp();

    // Start-up; false means the process is to end (a message has been shown where one is due).
    bool InitInstance();
    int ExitInstance();
    // InitInstance, the message loop, ExitInstance: the whole life of the program.
    int Run();

    const std::string& MainSettingsPath() const override { return m_mainSettingsPath; }
    const std::string& ResourceSettingsPath() const override { return m_resourceSettingsPath; }
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    platform::Handle MainWindow() const override { return m_mainWindow; }
    void SetMainWindow(platform::Handle window) { m_mainWindow = window; }
    int TopBarHeight() const override { return m_topBarHeight; }
    void SetTopBarHeight(int height) override { m_topBarHeight = height; }
    // The object every page reaches as window.external; it lives as long as the application.
    CImpIDispatch* ScriptBridge() const { return m_scriptBridge.get(); }

    // The about command: the about dialog, modal over the main window.
    void OnAppAbout();

    void LoadResourceDll(const std::string& path) override;
    const ResourceLibrary& ResourceLibraryInUse() const { return m_resourceLibrary; }

    // 1 when a sound is to be played when a note arrives.
    int m_alarm = 1;
    // Height of the main list page's header, by which the main window is dragged.
    int m_topBarHeight = 41;

private:

    platform::NamedMutex m_mutex;
    bool m_componentRuntime = false;
    std::string m_mainSettingsPath;
    std::string m_resourceSettingsPath;
    ResourceLibrary m_resourceLibrary;
    std::unique_ptr<CImpIDispatch> m_scriptBridge;
    std::unique_ptr<CCustomOccManager> m_occManager;
    platform::Handle m_mainWindow = 0;
    std::unique_ptr<CMainFrame> m_mainFrame;
};

} // namespace tacklet
