#pragma once
// Simulated browser controls show no pages: the test acts as the page. Navigations and page calls
// are recorded; a page call is answered at once by the function the test defined for the page.

#include "../core/browser_service.h"
#include "world_state.h"

namespace platform::sim {

class SimBrowsers final : public BrowserService {
public:
    explicit SimBrowsers(World::State& state) : s_(state) {}

    void created(Handle browser) override { s_.browsers[browser]; }
    void destroyed(Handle browser) override { s_.browsers.erase(browser); }
    void navigate(Handle browser, const std::string& url) override;
    void setSilent(Handle browser, bool silent) override { s_.browsers[browser].state.silent = silent; }
    void setHostUi(Handle browser, const BrowserHostUi& ui) override { s_.browsers[browser].state.hostUi = ui; }
    void setExternal(Handle browser, ExternalObject* external) override
    {
        s_.browsers[browser].state.external = external;
    }
    void setExternalValue(Handle browser, int member, const std::string& text) override
    {
        s_.browsers[browser].state.externalValues[member] = text;
    }
    void call(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
              CallCompletion done) override;

private:
    World::State& s_;
};

} // namespace platform::sim
