#pragma once
// Browser controls on WebKitGTK: one web view per control, all of them related to the first so
// they share one web process, and the view of a control that is gone kept for the next control;
// pages from resource modules served through a "res" URI scheme; `window.external` injected into every page and frame before the page's own scripts, with the
// host's choice of context menus; page functions called through evaluate_javascript with their
// results delivered in call order.

#include "../core/browser_service.h"
#include "platform/browser.h"
#include "platform/types.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class Context;
}

namespace platform::gtk {

class NativeWindows;

class WebViews final : public BrowserService {
public:
    explicit WebViews(NativeWindows& natives);
    WebViews(const WebViews&) = delete;
    WebViews& operator=(const WebViews&) = delete;
    ~WebViews() override;

    // Address patterns (e.g. "http://host/*", any port) that pages of the program may read from
    // across origins, for views created after the call; everything else keeps the engine's rules.
    void setCorsAllowlist(std::vector<std::string> patterns);

    void created(Handle browser) override;
    void destroyed(Handle browser) override;
    void navigate(Handle browser, const std::string& url) override;
    void setSilent(Handle browser, bool silent) override;
    void setHostUi(Handle browser, const BrowserHostUi& ui) override;
    void setExternal(Handle browser, ExternalObject* external) override;
    void setExternalValue(Handle browser, int member, const std::string& text) override;
    void call(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
              CallCompletion done) override;

private:
    struct View;
    struct Spare;

    View* find(Handle browser) const;
    // Ends what ties the view to its control: pending calls, signal handlers, scripts.
    static void forget(View& view);
    // The view of a control that is gone: kept blank for the next control when there is room,
    // otherwise released with its content manager.
    void park(View& view);
    static void release(WebKitWebView* widget, WebKitUserContentManager* content);
    // A kept view, preferably one that has finished loading its blank page, taken out of the
    // spares; null when there is none.
    std::unique_ptr<Spare> takeSpare();
    // The view's blank page has loaded: the navigation asked for meanwhile starts.
    static void blanked(View& view);
    static bool blankLoaded(WebKitWebView* widget, WebKitLoadEvent event);
    // Puts the view's `window.external` (or none) into the pages it loads from now on.
    void injectExternal(View& view);
    void evaluate(View& view, const std::string& name, const std::vector<std::string>& arguments, CallCompletion done);
    // The navigation under way has ended, with a document (`loaded`) or without.
    void loadEnded(View& view, bool loaded);
    View* byWidget(WebKitWebView* widget) const;
    WebKitWebContext* webContext();

    static void onResourceRequest(WebKitURISchemeRequest* request, gpointer self);
    static void onExternalMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer view);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer view);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer view);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer view);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer view);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer view);
    static void onSpareLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer spare);

    NativeWindows& natives_;
    WebKitWebContext* webContext_ = nullptr;
    std::vector<std::string> corsAllowlist_;
    std::unordered_map<Handle, std::unique_ptr<View>> views_;
    std::vector<std::unique_ptr<Spare>> spares_;
};

} // namespace platform::gtk
