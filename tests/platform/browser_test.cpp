// Browser controls: res: addresses, hosts, page calls, window.external, input pre-translation,
// and the simulated sound player.

#include "platform/browser.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/sim/world.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

const unsigned char kPage[] = "<html>program</html>";
const unsigned char kScript[] = "var x;";
const unsigned char kBitmap[] = "BM\x10\x00";
const unsigned char kIcon[] = "\x89PNG program icon";
// Sizes drop the literals' terminating zero, so each entry's bytes are exactly the text between
// the quotes.
const PlatformResource kEntries[] = {
    {"HTML", 311, kPage, sizeof kPage - 1},
    {"JS", 313, kScript, sizeof kScript - 1},
    {"IMG", 328, kBitmap, sizeof kBitmap - 1},
    {"ICON", 128, kIcon, sizeof kIcon - 1},
};
// The count must match the four entries above; this table serves as the program's own resources in
// every test of this file.
const PlatformResourceTable kTable{kResourceTableVersion, 4, kEntries};

// The default name is used by most tests; FormsAndContentTypes passes a name with a blank to
// exercise percent-encoding in addresses.
sim::World::Options options(const char* programName = "tacklet")
{
    sim::World::Options o;
    o.programResources = &kTable;
    o.programName = programName;
    return o;
}

// A popup at 100,100 to 500,400; a browser placed at 0,0 inside it therefore covers 100,100 to
// 500,400 on screen.
class Frame : public Window {
public:
    Frame()
    {
        CreateParams p;
        p.className = "Frame";
        p.style = WS_POPUP;
        p.rect = {100, 100, 500, 400};
        EXPECT_TRUE(create(p));
    }
    // A window already destroyed, by its parent or by a page call, leaves no handle and is not
    // destroyed twice.
    ~Frame() override
    {
        if (handle())
            destroyWindow(handle());
    }
};

// Builds the long form of a page address: scheme, module path, then the bare id, with no type.
std::string pageUrl(const std::string& modulePath, int id) { return "res://" + modulePath + "/" + std::to_string(id); }

TEST(BrowserControl, IsAChildWindowWithItsIdThatGoesWithItsParent)
{
    sim::World world(options());
    auto frame = std::make_unique<Frame>();
    Browser browser;
    ASSERT_TRUE(browser.create(frame->handle(), 90002, {0, 0, 400, 300}, true));
    EXPECT_EQ(childById(frame->handle(), 90002), browser.handle());
    // The 400 by 300 rectangle is relative to the frame at 100,100, so the screen rectangle is
    // 100,100 to 500,400.
    EXPECT_EQ(windowRect(browser.handle()), (Rect{100, 100, 500, 400}));
    EXPECT_TRUE(windowStyle(browser.handle()) & WS_VISIBLE);
    // A Browser object holds one control; a second create on it fails even with another id.
    EXPECT_FALSE(browser.create(frame->handle(), 90003, {}, true));   // one control per object
    ASSERT_TRUE(world.browser(browser.handle()));
    EXPECT_FALSE(world.browser(browser.handle())->documentReady);

    EXPECT_TRUE(browser.setSilent(true));
    EXPECT_TRUE(world.browser(browser.handle())->silent);
    // Destroying the frame takes its child browser with it: the world forgets the control and
    // later calls on the object fail.
    frame.reset();
    EXPECT_FALSE(isWindow(browser.handle()));
    EXPECT_FALSE(world.browser(browser.handle()));
    EXPECT_FALSE(browser.navigate("res:/JS/#313"));
    EXPECT_FALSE(browser.setSilent(false));
}

TEST(ResourceAddresses, APageNamesItsModuleAndTheAddressesInsideItResolveThere)
{
    sim::World world(options());
    Frame frame;
    Browser browser;
    ASSERT_TRUE(browser.create(frame.handle(), 1, {0, 0, 10, 10}, true));
    const std::string program = world.modulePath();
    // A second module, so that the module used for short addresses can be seen to follow the page
    // shown.
    const ResourceModule* library = loadResourceLibrary(TEST_RESOURCE_LIBRARY);
    ASSERT_NE(library, nullptr);

    // Module-less addresses mean nothing before a resource page is shown.
    EXPECT_FALSE(world.resolveResource(browser.handle(), "res:/ICON/#128"));

    // Once a page of the library is shown, short addresses resolve in the library and give its
    // icon bytes.
    ASSERT_TRUE(browser.navigate(pageUrl(library->path(), 311)));
    ASSERT_EQ(world.navigations().size(), 1u);
    EXPECT_EQ(world.navigations()[0].modulePath, library->path());
    EXPECT_EQ(world.navigations()[0].type, "HTML");
    EXPECT_EQ(world.navigations()[0].id, 311);
    auto icon = world.resolveResource(browser.handle(), "res:/ICON/#128");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->modulePath, library->path());
    EXPECT_EQ(icon->bytes, *library->find("ICON", 128));

    // Showing one of the program's pages switches the module: the same short address now gives the
    // program's icon bytes and a content type of image/png.
    browser.navigate(pageUrl(program, 311));
    icon = world.resolveResource(browser.handle(), "res:/ICON/#128");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->modulePath, program);
    EXPECT_EQ(icon->bytes, "\x89PNG program icon");
    EXPECT_EQ(icon->contentType, "image/png");

    // A page that is not a resource gives its addresses no module.
    browser.navigate("http://127.0.0.1/appCal.aspx?cp=5");
    // Any non-resource navigation is recorded with id 0, and short addresses stop resolving.
    EXPECT_EQ(world.navigations().back().id, 0);
    EXPECT_FALSE(world.resolveResource(browser.handle(), "res:/ICON/#128"));
}

TEST(ResourceAddresses, FormsAndContentTypes)
{
    sim::World world(options("tack let"));
    Frame frame;
    Browser browser;
    ASSERT_TRUE(browser.create(frame.handle(), 1, {0, 0, 10, 10}, true));
    const std::string program = world.modulePath();
    browser.navigate(pageUrl(program, 311));

    // Replaces the first blank, which the program name "tack let" puts in the module path, with
    // its percent form.
    std::string encoded = program;
    encoded.replace(encoded.find(' '), 1, "%20");
    // Resolving succeeds for an upper-case scheme, a percent-encoded path, the short forms with
    // one or three slashes, and a lower-case type; it fails for an id not in the table, another
    // module, no module, an id that is not all digits or too large, a missing slash around the
    // type, and a non-res scheme.
    struct Case {
        std::string url;
        const char* type;   // nullptr: names nothing
        int id;
        const char* contentType;
    } cases[] = {
        {pageUrl(program, 311), "HTML", 311, "text/html; charset=EUC-KR"},
        {"RES://" + program + "/311", "HTML", 311, "text/html; charset=EUC-KR"},
        {"res://" + encoded + "/311", "HTML", 311, "text/html; charset=EUC-KR"},
        {"res:/JS/#313", "JS", 313, "text/javascript; charset=EUC-KR"},
        {"res:///JS/#313", "JS", 313, "text/javascript; charset=EUC-KR"},   // as an engine resolves it
        {"res:/img/#328", "IMG", 328, "image/bmp"},
        {"res://" + program + "/IMG/#328", "IMG", 328, "image/bmp"},
        {pageUrl(program, 312), nullptr, 0, nullptr},
        {"res:///elsewhere/tacklet/311", nullptr, 0, nullptr},
        {"res://311", nullptr, 0, nullptr},
        {"res:/JS/#31x", nullptr, 0, nullptr},
        {"res:/JS/#", nullptr, 0, nullptr},
        {"res:/JS#313", nullptr, 0, nullptr},
        {"res:JS/#313", nullptr, 0, nullptr},
        {"res:/JS/#99999999999", nullptr, 0, nullptr},
        {"http://127.0.0.1/311", nullptr, 0, nullptr},
    };
    // Cases with no type must resolve to nothing; the others must name the program's module, the
    // type in upper case, the id and the content type, and each failure message shows the address.
    for (const Case& c : cases) {
        const auto content = world.resolveResource(browser.handle(), c.url);
        if (!c.type) {
            EXPECT_FALSE(content) << c.url;
            continue;
        }
        ASSERT_TRUE(content) << c.url;
        EXPECT_EQ(content->modulePath, program) << c.url;
        EXPECT_EQ(content->type, c.type) << c.url;
        EXPECT_EQ(content->id, c.id) << c.url;
        EXPECT_EQ(content->contentType, c.contentType) << c.url;
    }
}

TEST(PageCalls, ReportWhatThePageDidWithArgumentsInScriptOrder)
{
    sim::World world(options());
    Frame frame;
    Browser browser;
    ASSERT_TRUE(browser.create(frame.handle(), 1, {0, 0, 10, 10}, true));
    const Handle b = browser.handle();
    std::vector<std::string> seen;
    // Keeps the arguments of the last call so the test can see the order the page got them in.
    world.definePageFunction(b, "text", [&](const std::vector<std::string>& args) {
        seen = args;
        return sim::World::PageValue::Text("41");
    });
    // A page value that is not text still completes as Ok, but with no text.
    world.definePageFunction(b, "number", [](const auto&) { return sim::World::PageValue::NonText(); });
    world.definePageFunction(b, "fails", [](const auto&) { return sim::World::PageValue::Throws(); });

    std::vector<CallResult> results;
    // `engineOrder` is the order the engine supplies; every completion is appended to `results`.
    auto call = [&](const char* name, std::vector<std::string> engineOrder = {}) {
        browser.callFunction(name, engineOrder, [&](const CallResult& r) { results.push_back(r); });
    };
    // Shown before any navigation, so it completes as NoDocument.
    call("text");   // no page yet
    browser.navigate(pageUrl(world.modulePath(), 311));
    // Given as c, b, a; the page receives a, b, c, which is what `seen` is checked against below.
    call("text", {"c", "b", "a"});
    call("number");
    call("fails");
    call("missing");
    // Marking the document as not ready makes later calls fail as if no page were shown.
    world.setDocumentReady(b, false);
    call("text");

    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0].status, CallStatus::NoDocument);
    EXPECT_EQ(results[1].status, CallStatus::Ok);
    EXPECT_EQ(results[1].text, "41");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(results[2].status, CallStatus::Ok);
    EXPECT_FALSE(results[2].text);
    EXPECT_EQ(results[3].status, CallStatus::Threw);
    EXPECT_EQ(results[4].status, CallStatus::NoFunction);
    EXPECT_EQ(results[5].status, CallStatus::NoDocument);

    // All three calls to "text" are recorded, including the two with no document; index 1 is the
    // one made with arguments.
    const auto calls = world.pageCalls(b, "text");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(calls[1].status, CallStatus::Ok);
}

TEST(PageCalls, NoCompletionRunsOnceTheBrowserIsGone)
{
    sim::World world(options());
    auto frame = std::make_unique<Frame>();
    Browser browser;
    ASSERT_TRUE(browser.create(frame->handle(), 1, {0, 0, 10, 10}, true));
    browser.navigate(pageUrl(world.modulePath(), 311));
    // The page's answer closes the window around it before the call completes.
    world.definePageFunction(browser.handle(), "closeAll", [&](const auto&) {
        frame.reset();
        return sim::World::PageValue::Text("done");
    });
    int completions = 0;
    browser.callFunction("closeAll", {}, [&](const CallResult&) { ++completions; });
    // The completion never runs because the browser is gone by the time the call would complete.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(world.pageCalls().size(), 1u);

    // Starts as Ok so the check below proves the completion really ran and overwrote it.
    CallResult gone;
    gone.status = CallStatus::Ok;
    browser.callFunction("closeAll", {}, [&](const CallResult& r) { gone = r; });
    EXPECT_EQ(gone.status, CallStatus::NoDocument);
    // A call on the destroyed browser completes at once as NoDocument and is not recorded as a
    // page call.
    EXPECT_EQ(world.pageCalls().size(), 1u);
}

// External object that records each invoke as member id and arguments; by default it declares one
// member "run" with id 7, no origins, and the false flag, under which names must match exactly.
class Recording : public ExternalObject {
public:
    Recording() = default;
    explicit Recording(ExternalInterface declared) : declared_(std::move(declared)) {}
    const ExternalInterface& declaration() const override { return declared_; }
    void invoke(int member, const std::vector<std::string>& args) override { calls.push_back({member, args}); }
    std::vector<std::pair<int, std::vector<std::string>>> calls;

private:
    ExternalInterface declared_{{{"run", 7}}, false, {}};
};

// Claims the context menu for links only, so the engine keeps its own menu for every other
// element.
class Host : public BrowserHost {
public:
    explicit Host(Recording& external) : external_(external) {}
    bool handlesContextMenu(PageElement element) override { return element == PageElement::Link; }
    void hostInfo(HostUiInfo& info) override { info.flags = kHostUiNo3DBorder | 0x100; }
    ExternalObject* external() override { return &external_; }

private:
    Recording& external_;
};

// Creates a Host for every browser it is asked about and records the handles, so the test can tell
// which controls got one.
class Factory : public BrowserHostFactory {
public:
    explicit Factory(Recording& external) : external_(external) {}
    std::unique_ptr<BrowserHost> createHost(Handle browser) override
    {
        asked.push_back(browser);
        return std::make_unique<Host>(external_);
    }
    std::vector<Handle> asked;

private:
    Recording& external_;
};

TEST(BrowserHosts, EveryControlGetsOneFromTheInstalledFactory)
{
    sim::World world(options());
    Frame frame;
    Recording external;
    Factory factory(external);
    Browser plain;
    ASSERT_TRUE(plain.create(frame.handle(), 1, {}, true));
    // Installed only between the creation of `plain` and of `later`, so just `first` and `second`
    // get a host, the invisible one included.
    setBrowserHostFactory(&factory);
    Browser first, second;
    ASSERT_TRUE(first.create(frame.handle(), 2, {}, true));
    ASSERT_TRUE(second.create(frame.handle(), 3, {}, false));
    setBrowserHostFactory(nullptr);
    Browser later;
    ASSERT_TRUE(later.create(frame.handle(), 4, {}, true));

    EXPECT_EQ(factory.asked, (std::vector<Handle>{first.handle(), second.handle()}));
    const BrowserHostUi ui = world.browser(first.handle())->hostUi;
    EXPECT_EQ(ui.flags, kHostUiNo3DBorder | 0x100);
    // The host handles link menus, so the engine shows none for them; background and image menus
    // stay with the engine.
    EXPECT_FALSE(ui.showsEngineMenu(PageElement::Link));
    EXPECT_TRUE(ui.showsEngineMenu(PageElement::Background));
    EXPECT_TRUE(ui.showsEngineMenu(PageElement::Image));
    EXPECT_EQ(world.browser(second.handle())->external, &external);
    for (const Browser* b : {&plain, &later}) {
        EXPECT_EQ(world.browser(b->handle())->hostUi, BrowserHostUi{});
        EXPECT_EQ(world.browser(b->handle())->external, nullptr);
    }

    using Call = sim::World::ExternalCall;
    for (Browser* b : {&plain, &first})
        ASSERT_TRUE(b->navigate("res://" + world.modulePath() + "/311"));
    // No external is set on `plain`; "Run" misses because the default declaration matches names
    // exactly.
    EXPECT_EQ(world.callExternal(plain.handle(), "run", {"a"}), Call::NoExternal);
    EXPECT_EQ(world.callExternal(first.handle(), "Run", {"a"}), Call::UnknownName);
    EXPECT_EQ(world.callExternal(first.handle(), "run", {"a", "b", "c"}), Call::Invoked);
    ASSERT_EQ(external.calls.size(), 1u);
    EXPECT_EQ(external.calls[0].first, 7);
    // Called with a, b, c; invoke receives them reversed, as c, b, a.
    EXPECT_EQ(external.calls[0].second, (std::vector<std::string>{"c", "b", "a"}));

    // Detaching the external turns a known name into NoExternal as well.
    first.setExternal(nullptr);
    EXPECT_EQ(world.callExternal(first.handle(), "run", {}), Call::NoExternal);
}

TEST(BrowserBridge, OnlyTheProgramsPagesAndItsWebServersGetTheDeclaredMembers)
{
    sim::World world(options());
    Frame frame;
    // Declares two origins by host and port; a host written in capitals still matches lower-case
    // documents, as the cases below show.
    Recording external(ExternalInterface{{{"jscommand", 1}}, false, {"Web.Example:8090", "plain.example:80"}});
    Browser browser;
    ASSERT_TRUE(browser.create(frame.handle(), 1, {}, true));
    browser.setExternal(&external);
    ASSERT_TRUE(browser.navigate("res://" + world.modulePath() + "/311"));

    using Call = sim::World::ExternalCall;
    // Any res document is accepted; http documents must match a declared host case-insensitively,
    // ignoring user info, and a declared port 80 also matches an address with no port; another
    // port, a missing 8090, https, a longer host, a host only in the query, and other schemes are
    // refused.
    const struct {
        const char* document;
        Call expected;
    } cases[] = {
        {"res://module/311", Call::Invoked},
        {"RES://module/326", Call::Invoked},
        {"http://web.example:8090/appCal.aspx?cp=5", Call::Invoked},
        {"http://user@WEB.example:8090/", Call::Invoked},
        {"http://plain.example/page", Call::Invoked},
        {"http://plain.example:80/page", Call::Invoked},
        // Another port, scheme or host of the same name is another origin.
        {"http://web.example:8091/appCal.aspx", Call::NoExternal},
        {"http://web.example/appCal.aspx", Call::NoExternal},
        {"https://web.example:8090/", Call::NoExternal},
        {"http://web.example.evil:8090/", Call::NoExternal},
        {"http://evil.example/?http://web.example:8090/", Call::NoExternal},
        {"about:blank", Call::NoExternal},
        {"file:///tmp/page.html", Call::NoExternal},
        {"", Call::NoExternal},
    };
    // The fourth argument sets the document address the call is made from, overriding the page
    // actually shown.
    for (const auto& c : cases)
        EXPECT_EQ(world.callExternal(browser.handle(), "jscommand", {"0"}, std::string(c.document)), c.expected)
            << c.document;
    // Any other name, the same one in other capitals included, is no member.
    for (const char* name : {"JSCOMMAND", "jsCommand", "jscommand ", "other", ""})
        EXPECT_EQ(world.callExternal(browser.handle(), name, {"0"}), Call::UnknownName) << name;
    // Six cases are Invoked; refused and unknown names never reach invoke.
    EXPECT_EQ(external.calls.size(), 6u);
}

TEST(BrowserBridge, CaseFreeNamesAndValueMembersForThePagesThatAskForThem)
{
    sim::World world(options());
    Frame frame;
    constexpr int kRun = 1, kPacket = 2;
    Recording external(ExternalInterface{
        {{"Run", kRun}, {"CallPacket", kPacket, ExternalMember::Kind::Value}}, true, {"127.0.0.1:8090"}});
    Browser browser;
    ASSERT_TRUE(browser.create(frame.handle(), 1, {}, true));
    browser.setExternal(&external);
    ASSERT_TRUE(browser.navigate("http://127.0.0.1:8090/pc/p00.aspx"));

    using Call = sim::World::ExternalCall;
    for (const char* name : {"Run", "run", "RUN"})
        EXPECT_EQ(world.callExternal(browser.handle(), name, {"x"}), Call::Invoked) << name;
    // A longer name does not match, even one that starts with a declared name.
    EXPECT_EQ(world.callExternal(browser.handle(), "Runs", {"x"}), Call::UnknownName);
    // A value member is answered in the page; the program only hears that it was read.
    ASSERT_TRUE(browser.setExternalValue(kPacket, "<PKT>1</PKT>"));
    EXPECT_EQ(world.callExternal(browser.handle(), "callpacket", {}), Call::ReadValue);
    EXPECT_EQ(world.browser(browser.handle())->externalValues.at(kPacket), "<PKT>1</PKT>");
    // Three calls to Run plus one read of the value member.
    ASSERT_EQ(external.calls.size(), 4u);
    EXPECT_EQ(external.calls.back().first, kPacket);
    EXPECT_TRUE(external.calls.back().second.empty());

    EXPECT_EQ(externalMemberId(external.declaration(), "CALLPACKET"), kPacket);
    EXPECT_EQ(externalOrigins(external.declaration()), (std::vector<std::string>{"res:", "http://127.0.0.1:8090"}));
}

// A window that writes down the mouse input it pre-translates and receives.
class Layer : public Window {
public:
    // Popups cover 100,100 to 400,400; children sit at 10,20 in their parent's client area, which
    // drives the offsets logged below.
    enum Kind { Popup, Child };
    Layer(std::vector<std::string>& log, const char* name, Kind kind, Handle parent = 0, bool keep = false)
        : log_(log), name_(name), keep_(keep)
    {
        CreateParams p;
        p.className = name;
        p.style = kind == Child ? WS_CHILD : WS_POPUP;
        p.rect = kind == Child ? Rect{10, 20, 110, 120} : Rect{100, 100, 400, 400};
        p.parent = parent;
        EXPECT_TRUE(create(p));
    }
    ~Layer() override
    {
        if (handle())
            destroyWindow(handle());
    }
    // Converts the point from the target window's client coordinates to this layer's and logs it;
    // returning true ends the walk and the message is not delivered.
    bool preTranslateMessage(const Message& m) override
    {
        const Point at = screenToClient(handle(), clientToScreen(m.window, {xFromLParam(m.lParam), yFromLParam(m.lParam)}));
        log_.push_back(name_ + " sees " + std::to_string(at.x) + "," + std::to_string(at.y));
        return keep_;
    }
    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_LBUTTONDOWN)
            log_.push_back(name_ + " gets " + std::to_string(xFromLParam(l)) + "," + std::to_string(yFromLParam(l)));
        return defaultHandling(message, w, l);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool keep_;
};

TEST(Input, IsPreTranslatedByTheTargetAndItsParentsBeforeDelivery)
{
    sim::World world(options());
    std::vector<std::string> log;
    // The walk goes up through parents only: the popup's owner is another window's business.
    Layer owner(log, "owner", Layer::Popup);
    Layer top(log, "top", Layer::Popup, owner.handle());
    Layer view(log, "view", Layer::Child, top.handle());
    Layer inner(log, "inner", Layer::Child, view.handle());
    Browser browser;
    ASSERT_TRUE(browser.create(inner.handle(), 1, {5, 5, 50, 50}, true));

    world.leftButtonDown(browser.handle(), {1, 2});
    // The browser sits at 5,5 in `inner`, so its 1,2 is 6,7 there; each layer at 10,20 adds that
    // offset again, giving 16,27 and then 26,47; the click is delivered to the browser, so no
    // Layer logs "gets".
    EXPECT_EQ(log, (std::vector<std::string>{"inner sees 6,7", "view sees 16,27", "top sees 26,47"}));
    log.clear();
    world.leftButtonDown(inner.handle(), {3, 4});
    // Clicked on `inner` itself: the same walk from 3,4, then `inner` receives the click.
    EXPECT_EQ(log, (std::vector<std::string>{"inner sees 3,4", "view sees 13,24", "top sees 23,44", "inner gets 3,4"}));

    log.clear();
    Layer keeper(log, "keeper", Layer::Child, top.handle(), true);
    Layer leaf(log, "leaf", Layer::Child, keeper.handle());
    world.leftButtonDown(leaf.handle(), {0, 0});
    // `keeper` returns true, so `top` never sees the click and `leaf` never receives it.
    EXPECT_EQ(log, (std::vector<std::string>{"leaf sees 0,0", "keeper sees 10,20"}));
}

// The smallest RIFF/WAVE file: mono, 8-bit, 1000 bytes a second, `ms` milliseconds long.
std::string wave(int ms)
{
    // Little-endian 32-bit value as four bytes, as RIFF needs.
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // The 16-byte PCM format block: one channel, 1000 samples and 1000 bytes a second, one byte
    // per sample, 8 bits.
    const std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(1000) + le32(1000) + std::string("\x01\x00\x08\x00", 4);
    // One byte per millisecond at this rate; 0x80 is the midpoint of 8-bit samples.
    const std::string data(static_cast<std::size_t>(ms), '\x80');
    const std::string body = "WAVE" + ("fmt " + le32(16) + fmt) + ("data" + le32(static_cast<std::uint32_t>(ms)) + data);
    // The RIFF size counts everything after itself: for wave(100), 4 for "WAVE", 24 for the format
    // chunk and 108 for the data chunk, 136 in all.
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(Sounds, ANewSoundCutsOffOnlyOneStillPlaying)
{
    sim::World world(options());
    playSound(wave(500));
    world.advance(200);
    // Starts at 200 while the 500 ms sound is still playing, so it cuts that sound off at 200 and
    // then runs to 500.
    playSound(wave(300));   // cuts the first off at 200
    world.advance(400);
    playSound(wave(300));   // the second ended at 500
    // Data that is not a sound still stops the third sound, at 600, and is recorded with a
    // duration of 0.
    playSound("not a sound");   // still stops the third
    playSound(wave(100));   // nothing is playing: the broken one never played

    const auto& sounds = world.sounds();
    // Five entries: every call is recorded, the broken one included.
    ASSERT_EQ(sounds.size(), 5u);
    EXPECT_EQ(sounds[0].durationMs, 500);
    EXPECT_EQ(sounds[0].cutOffAt, 200);
    EXPECT_EQ(sounds[1].start, 200);
    EXPECT_FALSE(sounds[1].cutOffAt);
    EXPECT_EQ(sounds[2].cutOffAt, 600);
    EXPECT_EQ(sounds[3].durationMs, 0);
    EXPECT_FALSE(sounds[3].cutOffAt);
    EXPECT_EQ(sounds[0].programWave, 0);
}

} // namespace
