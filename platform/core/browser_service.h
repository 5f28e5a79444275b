#pragma once
// Browser engines inside browser controls. The control's child window exists in the window table
// before created() and until after destroyed(); the backend puts an engine view in it. res:
// addresses are served with Context::resolveResource. Mouse presses on the view are reported with
// Context::deliverInput and the control's handle (so the windows around it can pre-translate
// them) and then go on to the page. Called on the GUI thread only.

#include "platform/browser.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace platform {

class BrowserService {
public:
    virtual ~BrowserService() = default;

    virtual void created(Handle browser) = 0;
    virtual void destroyed(Handle browser) = 0;
    virtual void navigate(Handle browser, const std::string& url) = 0;
    virtual void setSilent(Handle browser, bool silent) = 0;
    virtual void setHostUi(Handle browser, const BrowserHostUi& ui) = 0;
    // Null removes `window.external`. Calls from pages reach the object on the GUI thread. The
    // object's declaration says which members pages see and which documents see the object at
    // all (externalAllowedAt); a call is checked against both again when it arrives.
    virtual void setExternal(Handle browser, ExternalObject* external) = 0;
    // The text a value member returns, in pages loaded from now on and in the page now shown.
    virtual void setExternalValue(Handle browser, int member, const std::string& text) = 0;
    // Calls the page's global function `name` with `arguments` in the engine's order (entry 0 is
    // the function's last argument). `done` runs once, on the GUI thread, at once or later; the
    // completions of one browser run in the order of the calls. Completions still pending when
    // the browser is destroyed may be dropped.
    virtual void call(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                      CallCompletion done) = 0;
};

} // namespace platform
