/*
 * Records navigations and page calls in the world's state and answers each call synchronously with
 * the page function the test defined. A browser unknown to the state, or one without a document,
 * leaves the call marked NoDocument.
 */
#include "sim_browsers.h"

#include "../core/context.h"

namespace platform::sim {

void SimBrowsers::navigate(Handle browser, const std::string& url)
{
    // The time comes from the virtual clock. The module, type and id stay empty or 0 unless the
    // address resolves to a resource.
    World::Navigation navigation{browser, url, "", "", 0, s_.pump.now()};
    if (auto content = s_.context->resolveResource(browser, url)) {
        navigation.modulePath = content->modulePath;
        navigation.type = content->type;
        navigation.id = content->id;
    }
    s_.navigations.push_back(navigation);
    // An unknown handle is still recorded but gets no entry. For a known browser, navigating gives
    // back a document even after setDocumentReady(false).
    if (auto it = s_.browsers.find(browser); it != s_.browsers.end())
        it->second.state.documentReady = true;
}

void SimBrowsers::call(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                       CallCompletion done)
{
    // Arguments arrive in the reverse of script order, so they are reversed once here for both the
    // record and the page function.
    const std::vector<std::string> scriptOrder(arguments.rbegin(), arguments.rend());
    // The call is kept by index, not by reference, because a page function may make further calls
    // that reallocate pageCalls.
    const std::size_t index = s_.pageCalls.size();
    s_.pageCalls.push_back({browser, name, scriptOrder, s_.pump.now(), CallStatus::NoDocument});
    CallResult result;
    auto it = s_.browsers.find(browser);
    if (it != s_.browsers.end() && it->second.state.documentReady) {
        auto fn = it->second.functions.find(name);
        if (fn == it->second.functions.end()) {
            result.status = CallStatus::NoFunction;
        } else {
            // A copy: the page function may redefine the page or destroy the browser.
            const World::PageFunction function = fn->second;
            const World::PageValue value = function(scriptOrder);
            result.status = value.kind == World::PageValue::Kind::Throws ? CallStatus::Threw : CallStatus::Ok;
            if (value.kind == World::PageValue::Kind::Text)
                result.text = value.text;
        }
    }
    s_.pageCalls[index].status = result.status;
    // Completion is synchronous, before call returns.
    done(result);
}

} // namespace platform::sim
