#include "web_views.h"

#include "../core/context.h"
#include "native_windows.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace platform::gtk {

namespace {

constexpr const char* kExternalHandler = "programExternal";
// The script world in which calls leave the page. Scripts of the page itself cannot reach a
// world of their own making, so a page that was given no `window.external` cannot reach the
// program's message handler either.
constexpr const char* kBridgeWorld = "programBridge";

// Past this the web process drops its caches; the program's pages need far less.
constexpr guint kWebProcessMemoryLimitMb = 96;

// The engine keeps about 18 KB of the program's memory for every web view it ever constructs,
// whether or not the view is destroyed again (measured with WebKitGTK 2.50: views made and
// released in a loop grow the process by that much each). A program that opens a control for
// every note would grow without end, so the view of a control that is gone is kept, blank, and
// the next control takes it. Kept views cost memory of their own (a blank page in the web
// process), so no more are kept than notes are commonly open at once; a burst beyond that pays
// the engine's price for its extra views once.
constexpr std::size_t kSpareViews = 32;

// `window.external` for the page and every frame whose origin is in ORIGINS, before the page's
// own scripts run: exactly the declared MEMBERS, matched exactly or (IGNORE_CASE) without regard
// to ASCII case; any other name is missing, so calling it throws as calling a missing method
// does. A method hands its arguments, as text, to the bridge world by a DOM event; a value member
// returns its text from VALUES at once and reports its first read in the document the same way.
// The program updates values in place through SETTER in the top document, which hands each
// update on to its frames of the web origins (and they to theirs) with a message that carries
// RELAY, a secret of the view, so that only frames that were given the object take it.
constexpr const char* kExternalScript = R"JS(
(function (members, ignoreCase, origins, values, setter, eventName, relay) {
    var origin = location.protocol === "res:" ? "res:" : location.protocol + "//" + location.host;
    if (origins.indexOf(origin) < 0)
        return;
    var fold = function (name) {
        return ignoreCase ? name.replace(/[A-Z]/g, function (c) { return c.toLowerCase(); }) : name;
    };
    var table = Object.create(null);
    members.forEach(function (member) { table[fold(member.name)] = member; });
    var stringify = JSON.stringify, dispatch = document.dispatchEvent.bind(document), Event = CustomEvent;
    var send = function (member, args) {
        dispatch(new Event(eventName, { detail: stringify({ name: member.name, args: args }) }));
    };
    var read = Object.create(null);
    var memberOf = function (name) { return typeof name === "string" ? table[fold(name)] : undefined; };
    var external = new Proxy(Object.create(null), {
        get: function (target, name) {
            var member = memberOf(name);
            if (!member)
                return undefined;
            if (member.value)
                return function () {
                    var text = values[member.name];
                    if (!read[member.name]) {
                        read[member.name] = true;
                        send(member, []);
                    }
                    return text;
                };
            return function () {
                var args = [];
                for (var i = 0; i < arguments.length; ++i)
                    args.push(String(arguments[i]));
                send(member, args);
            };
        },
        has: function (target, name) { return memberOf(name) !== undefined; }
    });
    var webOrigins = origins.filter(function (o) { return o !== "res:"; });
    var frames = window.frames, parent = window.parent;
    var update = function (name, text) {
        values[name] = text;
        // Each frame takes the message only when its origin is the one it is sent to.
        for (var i = 0; i < frames.length; ++i)
            webOrigins.forEach(function (o) {
                try { frames[i].postMessage({ relay: relay, name: name, text: text }, o); } catch (e) {}
            });
    };
    window.addEventListener("message", function (event) {
        var data = event.data;
        if (parent !== window && event.source === parent && data && data.relay === relay &&
            typeof data.name === "string" && typeof data.text === "string")
            update(data.name, data.text);
    }, true);
    Object.defineProperty(window, "external", { value: external, configurable: true });
    Object.defineProperty(window, setter, { value: update });
})(MEMBERS, IGNORE_CASE, ORIGINS, VALUES, SETTER, EVENT, RELAY);
)JS";

// The bridge world's half, in the same frames: it hands each call on to the program with the
// address of the document it came from, which the program checks again.
constexpr const char* kBridgeScript = R"JS(
(function (origins, eventName) {
    var origin = location.protocol === "res:" ? "res:" : location.protocol + "//" + location.host;
    if (origins.indexOf(origin) < 0)
        return;
    var handler = window.webkit.messageHandlers.programExternal;
    document.addEventListener(eventName, function (event) {
        if (typeof event.detail === "string")
            handler.postMessage({ document: location.href, call: event.detail });
    }, true);
})(ORIGINS, EVENT);
)JS";

// The event that carries calls from the page's world to the bridge world.
constexpr const char* kExternalEvent = "programExternalCall";
// The page-world function through which the program updates value members in place.
constexpr const char* kValueSetter = "__programExternalValue";

// Where the host has a context menu of its own, the page's `contextmenu` event is cancelled
// before the engine sees it, so the engine shows none. Refusing the engine's menu later (its
// "context-menu" signal) would leave the engine waiting for a menu that never closes, and the page
// would take no more clicks. ENGINE_MENUS has a bit for each PageElement over which the engine
// shows its menu; the kinds are ranked as the engine's hit test ranks them.
constexpr const char* kContextMenuScript = R"JS(
(function (engineMenus) {
    var BACKGROUND = 0, IMAGE = 1, CONTROL = 2, SELECTION = 4, LINK = 5;
    function within(target, selector) {
        return target instanceof Element && target.closest(selector) !== null;
    }
    function inSelection(event) {
        var selection = window.getSelection();
        if (!selection || selection.isCollapsed || !selection.rangeCount)
            return false;
        var at = document.caretRangeFromPoint(event.clientX, event.clientY);
        return at !== null && selection.getRangeAt(0).isPointInRange(at.startContainer, at.startOffset);
    }
    function elementUnder(event) {
        var target = event.target;
        if (within(target, 'input, textarea, select, button') || (target instanceof HTMLElement && target.isContentEditable))
            return CONTROL;
        if (inSelection(event))
            return SELECTION;
        if (within(target, 'a[href]'))
            return LINK;
        if (within(target, 'img, video, audio'))
            return IMAGE;
        return BACKGROUND;
    }
    window.addEventListener('contextmenu', function (event) {
        if (!((engineMenus >> elementUnder(event)) & 1))
            event.preventDefault();
    }, true);
})(ENGINE_MENUS);
)JS";

// Runs `source` in every page and frame of the view before the page's own scripts, in the page's
// own world or in the named one. Returns the script, which the caller may keep to remove it.
WebKitUserScript* addPageScript(WebKitUserContentManager* content, const std::string& source,
                                const char* world = nullptr)
{
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    return script;
}

// Replaces every NAME in `source` by its text.
std::string filledIn(std::string source, std::initializer_list<std::pair<const char*, std::string>> values)
{
    for (const auto& [name, text] : values) {
        const auto at = source.rfind(name);
        source.replace(at, std::strlen(name), text);
    }
    return source;
}

// A text as a script string literal.
std::string scriptString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    // U+2028 and U+2029 end a line inside a script literal.
    for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"})
        for (auto at = out.find(separator); at != std::string::npos; at = out.find(separator, at))
            out.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
    return out + "\"";
}

// A list of texts as a script array literal.
std::string scriptArray(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (const std::string& text : texts)
        out += (out.size() > 1 ? "," : "") + scriptString(text);
    return out + "]";
}

struct PendingCall {
    CallCompletion done;
};

} // namespace

struct WebViews::Spare {
    WebKitWebView* widget = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool blank = false;   // its blank page has loaded: nothing of the last control's page is left
};

struct WebViews::View {
    WebViews* owner = nullptr;
    Handle handle = 0;
    WebKitWebView* widget = nullptr;
    WebKitUserContentManager* content = nullptr;
    GCancellable* cancellable = nullptr;
    ExternalObject* external = nullptr;
    std::map<int, std::string> externalValues;   // the texts of value members, by id
    std::vector<WebKitUserScript*> externalScripts;   // what puts `window.external` in pages
    std::string relay;   // the secret that value updates carry from a document to its frames
    bool silent = false;
    bool committed = false;   // a page has been committed: calls have a document to run in
    // A navigation asked for has not finished loading yet: its page has no document the program
    // could call, whatever the view still shows.
    bool loading = false;
    bool cancelledLoad = false;   // the load that finishes next was replaced by a newer one
    // Taken from the spares before its blank page had loaded: it may still hold the last
    // control's page, which reaches nothing of this control, and its first page waits.
    bool blanking = false;
    std::string deferredUrl;   // the navigation asked for while blanking
};

WebViews::WebViews(NativeWindows& natives) : natives_(natives) {}

WebViews::~WebViews()
{
    for (const auto& [handle, view] : views_) {
        forget(*view);
        release(view->widget, view->content);
    }
    for (const auto& spare : spares_) {
        g_signal_handlers_disconnect_by_data(spare->widget, spare.get());
        release(spare->widget, spare->content);
    }
    if (webContext_)
        g_object_unref(webContext_);
}

WebViews::View* WebViews::find(Handle browser) const
{
    auto it = views_.find(browser);
    return it == views_.end() ? nullptr : it->second.get();
}

WebViews::View* WebViews::byWidget(WebKitWebView* widget) const
{
    for (const auto& [handle, view] : views_)
        if (view->widget == widget)
            return view.get();
    return nullptr;
}

WebKitWebContext* WebViews::webContext()
{
    if (!webContext_) {
        // The pages are a few kilobytes of HTML and pictures from the program itself: the web
        // process is told to give memory back early instead of growing caches for browsing.
        WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryLimitMb);
        webContext_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
        webkit_memory_pressure_settings_free(memory);
        webkit_web_context_set_cache_model(webContext_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme(webContext_, "res", onResourceRequest, this, nullptr);
    }
    return webContext_;
}

void WebViews::created(Handle browser)
{
    auto view = std::make_unique<View>();
    view->owner = this;
    view->handle = browser;
    gchar* relay = g_uuid_string_random();
    view->relay = relay;
    g_free(relay);
    if (std::unique_ptr<Spare> spare = takeSpare()) {
        view->widget = spare->widget;
        view->content = spare->content;
        view->blanking = !spare->blank;
    } else {
        view->content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_in_world(view->content, kExternalHandler,
                                                                             kBridgeWorld);
        // Small pages drawn in software cost far less memory than a compositing web process, and
        // none of the features turned off here is used by the program's pages.
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-developer-extras",
            FALSE, "javascript-can-open-windows-automatically", FALSE, "enable-page-cache", FALSE, "enable-webgl",
            FALSE, "enable-webaudio", FALSE, "enable-media-stream", FALSE, nullptr);
        // Every view after the first shares a view's web process: one process for all of them
        // instead of one each. The view still has its own content manager, so messages from a
        // page name the view they came from.
        WebKitWebView* related = !views_.empty() ? views_.begin()->second->widget
                                 : !spares_.empty() ? spares_.front()->widget
                                                    : nullptr;
        GtkWidget* widget = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                              "user-content-manager", view->content, "settings",
                                                              settings, nullptr))
                                    : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext(),
                                                              "user-content-manager", view->content, "settings",
                                                              settings, nullptr));
        g_object_unref(settings);
        view->widget = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    }
    // A kept view may carry the last control's list: the list is the one of this moment.
    std::vector<const gchar*> patterns;
    for (const std::string& pattern : corsAllowlist_)
        patterns.push_back(pattern.c_str());
    patterns.push_back(nullptr);
    webkit_web_view_set_cors_allowlist(view->widget, corsAllowlist_.empty() ? nullptr : patterns.data());

    view->cancellable = g_cancellable_new();
    g_signal_connect(view->content, "script-message-received::programExternal", G_CALLBACK(onExternalMessage),
                     view.get());
    GtkWidget* widget = GTK_WIDGET(view->widget);
    g_signal_connect(widget, "script-dialog", G_CALLBACK(onScriptDialog), view.get());
    g_signal_connect(widget, "decide-policy", G_CALLBACK(onDecidePolicy), view.get());
    g_signal_connect(widget, "load-changed", G_CALLBACK(onLoadChanged), view.get());
    g_signal_connect(widget, "load-failed", G_CALLBACK(onLoadFailed), view.get());
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), view.get());
    g_signal_connect(widget, "button-press-event", G_CALLBACK(onButtonPress), view.get());

    natives_.adoptChild(browser, widget);
    views_.emplace(browser, std::move(view));
}

void WebViews::destroyed(Handle browser)
{
    auto it = views_.find(browser);
    if (it == views_.end())
        return;
    forget(*it->second);
    park(*it->second);
    views_.erase(it);
}

void WebViews::forget(View& view)
{
    // Pending calls complete with "cancelled" and are dropped: a completion never outlives its
    // browser.
    g_cancellable_cancel(view.cancellable);
    g_object_unref(view.cancellable);
    g_signal_handlers_disconnect_by_data(view.widget, &view);
    g_signal_handlers_disconnect_by_data(view.content, &view);
    for (WebKitUserScript* script : view.externalScripts)
        webkit_user_script_unref(script);
}

void WebViews::park(View& view)
{
    // The window that held the view goes next; the view leaves it first.
    if (GtkWidget* holder = gtk_widget_get_parent(GTK_WIDGET(view.widget)))
        gtk_container_remove(GTK_CONTAINER(holder), GTK_WIDGET(view.widget));
    if (spares_.size() >= kSpareViews) {
        release(view.widget, view.content);
        return;
    }
    // Nothing of the last control may reach the next one: its scripts (`window.external`, the
    // context menu rule) go, and a blank page replaces its page; a control that takes the view
    // before the blank page has loaded hears nothing from it and loads its own page afterwards.
    // The blank page is of the program's own scheme: after "about:blank" the next control's page
    // took seconds to start loading (measured), long enough for a note's close to find no page.
    webkit_user_content_manager_remove_all_scripts(view.content);
    auto spare = std::make_unique<Spare>();
    spare->widget = view.widget;
    spare->content = view.content;
    g_signal_connect(spare->widget, "load-changed", G_CALLBACK(onSpareLoadChanged), spare.get());
    webkit_web_view_load_html(spare->widget, "", "res:///");
    spares_.push_back(std::move(spare));
}

void WebViews::release(WebKitWebView* widget, WebKitUserContentManager* content)
{
    webkit_user_content_manager_unregister_script_message_handler_in_world(content, kExternalHandler, kBridgeWorld);
    g_object_unref(content);
    g_object_unref(widget);
}

std::unique_ptr<WebViews::Spare> WebViews::takeSpare()
{
    if (spares_.empty())
        return nullptr;
    // One that is blank already, or else the one parked first: a burst of notes on a busy machine
    // comes faster than blank pages load, and a new view for each would cost the engine's share.
    auto it = std::find_if(spares_.begin(), spares_.end(), [](const auto& spare) { return spare->blank; });
    if (it == spares_.end())
        it = spares_.begin();
    std::unique_ptr<Spare> spare = std::move(*it);
    spares_.erase(it);
    g_signal_handlers_disconnect_by_data(spare->widget, spare.get());
    return spare;
}

void WebViews::setCorsAllowlist(std::vector<std::string> patterns) { corsAllowlist_ = std::move(patterns); }

void WebViews::navigate(Handle browser, const std::string& url)
{
    View* view = find(browser);
    if (!view)
        return;
    view->loading = true;
    if (view->blanking)
        view->deferredUrl = url;
    else
        webkit_web_view_load_uri(view->widget, url.c_str());
}

void WebViews::blanked(View& view)
{
    view.blanking = false;
    if (!view.deferredUrl.empty())
        webkit_web_view_load_uri(view.widget, view.deferredUrl.c_str());
    view.deferredUrl.clear();
}

void WebViews::setSilent(Handle browser, bool silent)
{
    if (View* view = find(browser))
        view->silent = silent;
}

void WebViews::setHostUi(Handle browser, const BrowserHostUi& ui)
{
    // Told once, when the control is created and before its first page.
    View* view = find(browser);
    if (!view)
        return;
    if (ui.flags & kHostUiScrollNo) {
        // The top document does not scroll; elements inside it still may.
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
            "html { overflow: hidden !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(view->content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    if (ui.engineMenus == BrowserHostUi{}.engineMenus)
        return;   // the engine's menus everywhere
    webkit_user_script_unref(
        addPageScript(view->content, filledIn(kContextMenuScript, {{"ENGINE_MENUS", std::to_string(ui.engineMenus)}})));
}

void WebViews::setExternal(Handle browser, ExternalObject* external)
{
    if (View* view = find(browser)) {
        view->external = external;
        injectExternal(*view);
    }
}

void WebViews::setExternalValue(Handle browser, int member, const std::string& text)
{
    View* view = find(browser);
    if (!view)
        return;
    view->externalValues[member] = text;
    // Pages loaded from now on find the value before their scripts run ...
    injectExternal(*view);
    // ... and the page now shown sees it change in place.
    if (!view->external || !view->committed)
        return;
    for (const ExternalMember& declared : view->external->declaration().members) {
        if (declared.id != member)
            continue;
        const std::string script = "if (window." + std::string(kValueSetter) + ") window." + kValueSetter + "(" +
                                   scriptString(declared.name) + ", " + scriptString(text) + ");";
        webkit_web_view_evaluate_javascript(view->widget, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, view->cancellable, nullptr, nullptr);
    }
}

void WebViews::injectExternal(View& view)
{
    for (WebKitUserScript* script : view.externalScripts) {
        webkit_user_content_manager_remove_script(view.content, script);
        webkit_user_script_unref(script);
    }
    view.externalScripts.clear();
    if (!view.external)
        return;
    const ExternalInterface& declaration = view.external->declaration();
    std::string members = "[", values = "{";
    for (const ExternalMember& member : declaration.members) {
        const bool value = member.kind == ExternalMember::Kind::Value;
        members += (members.size() > 1 ? "," : "") + std::string("{name:") + scriptString(member.name) +
                   ",value:" + (value ? "true" : "false") + "}";
        if (value) {
            const auto it = view.externalValues.find(member.id);
            values += (values.size() > 1 ? "," : "") + scriptString(member.name) + ":" +
                      scriptString(it == view.externalValues.end() ? std::string() : it->second);
        }
    }
    const std::string origins = scriptArray(externalOrigins(declaration));
    const std::string event = scriptString(kExternalEvent);
    view.externalScripts.push_back(addPageScript(
        view.content, filledIn(kExternalScript, {{"MEMBERS", members + "]"},
                                                 {"IGNORE_CASE", declaration.ignoreCase ? "true" : "false"},
                                                 {"ORIGINS", origins},
                                                 {"VALUES", values + "}"},
                                                 {"SETTER", scriptString(kValueSetter)},
                                                 {"EVENT", event},
                                                 {"RELAY", scriptString(view.relay)}})));
    view.externalScripts.push_back(
        addPageScript(view.content, filledIn(kBridgeScript, {{"ORIGINS", origins}, {"EVENT", event}}), kBridgeWorld));
}

void WebViews::call(Handle browser, const std::string& name, const std::vector<std::string>& arguments,
                    CallCompletion done)
{
    View* view = find(browser);
    // A call is never held back for a page still on its way: it would run later with the
    // arguments of its own moment and undo whatever the program has told the page since.
    if (!view || view->loading || !view->committed) {
        if (done)
            done(CallResult{CallStatus::NoDocument, std::nullopt});
        return;
    }
    evaluate(*view, name, arguments, std::move(done));
}

void WebViews::evaluate(View& view, const std::string& name, const std::vector<std::string>& arguments,
                        CallCompletion done)
{
    // The engine's order is the reverse of the script's.
    std::string list;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        list += (list.empty() ? "" : ",") + scriptString(*it);
    const std::string script = "(function () { var f = window[" + scriptString(name) +
                               "]; if (typeof f !== 'function') return { s: 1 }; try { var r = f.apply(window, [" +
                               list +
                               "]); return typeof r === 'string' ? { s: 0, t: r } : { s: 0 }; } catch (e) { return "
                               "{ s: 2 }; } })()";
    auto* pending = new PendingCall{std::move(done)};
    webkit_web_view_evaluate_javascript(
        view.widget, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, view.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_error_free(error);
                if (!cancelled && call->done)
                    call->done(CallResult{CallStatus::NoDocument, std::nullopt});
                return;
            }
            CallResult outcome{CallStatus::Threw, std::nullopt};
            if (jsc_value_is_object(value)) {
                JSCValue* status = jsc_value_object_get_property(value, "s");
                const int s = jsc_value_to_int32(status);
                g_object_unref(status);
                outcome.status = s == 0 ? CallStatus::Ok : s == 1 ? CallStatus::NoFunction : CallStatus::Threw;
                if (s == 0 && jsc_value_object_has_property(value, "t")) {
                    JSCValue* text = jsc_value_object_get_property(value, "t");
                    char* utf8 = jsc_value_to_string(text);
                    outcome.text = utf8 ? utf8 : "";
                    g_free(utf8);
                    g_object_unref(text);
                }
            }
            g_object_unref(value);
            if (call->done)
                call->done(outcome);
        },
        pending);
}

void WebViews::loadEnded(View& view, bool loaded)
{
    view.loading = false;
    if (!loaded)
        view.committed = false;
}

// ---------------------------------------------------------------------------------------------

void WebViews::onResourceRequest(WebKitURISchemeRequest* request, gpointer self)
{
    auto* views = static_cast<WebViews*>(self);
    View* view = views->byWidget(webkit_uri_scheme_request_get_web_view(request));
    Context* context = Context::currentOrNull();
    const auto content = view && context ? context->resolveResource(view->handle, webkit_uri_scheme_request_get_uri(request))
                                         : std::nullopt;
    if (!content) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such resource");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The module may be unloaded while the engine still reads: hand it a copy.
    GBytes* bytes = g_bytes_new(content->bytes.data(), content->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(content->bytes.size()),
                                     content->contentType.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

namespace {

// The text of property `name` of `object`, nothing when it is missing or not a text.
std::optional<std::string> textProperty(JSCValue* object, const char* name)
{
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
        char* utf8 = jsc_value_to_string(value);
        text = utf8 ? utf8 : "";
        g_free(utf8);
    }
    g_object_unref(value);
    return text;
}

} // namespace

void WebViews::onExternalMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* view = static_cast<View*>(data);
    if (!view->external || view->blanking)
        return;
    // {document, call} from the bridge world of an allowed frame; the call is {name, args} as
    // JSON, made in the page's world.
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message))
        return;
    const auto document = textProperty(message, "document");
    const auto call = textProperty(message, "call");
    if (!document || !call)
        return;
    const ExternalInterface& declaration = view->external->declaration();
    if (!externalAllowedAt(declaration, *document))
        return;
    JSCValue* parsed = jsc_value_new_from_json(jsc_value_get_context(message), call->c_str());
    std::optional<std::string> name;
    std::vector<std::string> arguments;
    if (parsed && jsc_value_is_object(parsed)) {
        name = textProperty(parsed, "name");
        JSCValue* args = jsc_value_object_get_property(parsed, "args");
        if (jsc_value_is_array(args)) {
            JSCValue* lengthValue = jsc_value_object_get_property(args, "length");
            const int length = jsc_value_to_int32(lengthValue);
            g_object_unref(lengthValue);
            for (int i = length - 1; i >= 0; --i) {   // the engine's order: the last argument first
                JSCValue* item = jsc_value_object_get_property_at_index(args, static_cast<guint>(i));
                char* text = jsc_value_to_string(item);
                arguments.emplace_back(text ? text : "");
                g_free(text);
                g_object_unref(item);
            }
        }
        g_object_unref(args);
    }
    if (parsed)
        g_object_unref(parsed);
    if (!name)
        return;
    const int member = externalMemberId(declaration, *name);
    for (const ExternalMember& declared : declaration.members)
        if (declared.id == member) {
            // A value member's report of a read carries no arguments.
            if (declared.kind == ExternalMember::Kind::Value)
                arguments.clear();
            view->external->invoke(member, arguments);
            return;
        }
}

gboolean WebViews::onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data)
{
    // A silent control shows no dialogs of its own, and none of the last control's page; the
    // script gets the default answers.
    const auto* view = static_cast<View*>(data);
    return view->silent || view->blanking ? TRUE : FALSE;
}

gboolean WebViews::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    if (static_cast<View*>(data)->blanking) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Links that open outside the window go to the desktop's own browser.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://")))
        openWithDesktop(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean WebViews::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* view = static_cast<View*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    Context* context = Context::currentOrNull();
    if (!context)
        return FALSE;
    // The windows around the control see the click first (a header drags its window); the page
    // gets it afterwards all the same.
    const Point client = screenToClient(view->handle, Point{static_cast<int>(event->x_root), static_cast<int>(event->y_root)});
    context->deliverInput(view->handle, WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(client.x, client.y));
    return FALSE;
}

void WebViews::onLoadChanged(WebKitWebView* widget, WebKitLoadEvent event, gpointer data)
{
    auto* view = static_cast<View*>(data);
    if (view->blanking) {
        if (blankLoaded(widget, event))
            blanked(*view);
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED)
        view->committed = true;
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // A load that gave way to a newer navigation finishes too; the calls wait for the newer one.
    if (view->cancelledLoad) {
        view->cancelledLoad = false;
        return;
    }
    view->owner->loadEnded(*view, true);
}

gboolean WebViews::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
{
    auto* view = static_cast<View*>(data);
    if (view->blanking)
        return FALSE;   // its "finished" ends the blanking
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        view->cancelledLoad = true;
    else
        view->owner->loadEnded(*view, view->committed);
    // A failed load is followed by its own "finished", which then has nothing left to do.
    return FALSE;
}

void WebViews::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    auto* view = static_cast<View*>(data);
    // The last control's page went with the process.
    if (view->blanking)
        blanked(*view);
    else
        view->owner->loadEnded(*view, false);
}

bool WebViews::blankLoaded(WebKitWebView* widget, WebKitLoadEvent event)
{
    // The last control's load, when the blank page cut it short, finishes first. A blank page
    // that could not load (its web process gone) leaves nothing of the last page either.
    return event == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(widget);
}

void WebViews::onSpareLoadChanged(WebKitWebView* widget, WebKitLoadEvent event, gpointer data)
{
    if (blankLoaded(widget, event))
        static_cast<Spare*>(data)->blank = true;
}

} // namespace platform::gtk
