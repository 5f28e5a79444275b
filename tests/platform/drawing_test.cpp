// Drawing: BMP decoding, canvases, paint messages, pictures on windows, and owner-drawn buttons
// with their press capture.

#include "platform/bitmap.h"
#include "platform/button.h"
#include "platform/canvas.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/sim/world.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Appends v as four little-endian bytes, e.g. 2835 (0x0B13) becomes 13 0B 00 00.
void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An 8-bit palette BMP file as the resource tools write it: `rows` top to bottom, each a palette
// index per pixel; stored bottom-up (or top-down, with a negative height) with every row padded to
// four bytes.
std::string paletteBmp(const std::vector<Color>& palette, const std::vector<std::vector<std::uint8_t>>& rows,
                       bool topDown = false)
{
    // Width comes from the first row, so rows must be non-empty and every row as long as the
    // first.
    const int width = static_cast<int>(rows.front().size());
    const int height = static_cast<int>(rows.size());
    // Rows are rounded up to a multiple of four bytes: width 3 gives 4, width 5 gives 8, width 4
    // stays 4.
    const int stride = (width + 3) / 4 * 4;
    // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: with four colours, 14 + 40 + 16 = 70.
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    std::string file = "BM";
    // The file size is the pixel offset plus stride times height, e.g. 70 + 4 * 2 = 78 for width
    // 3, height 2 and four colours.
    put32(file, offset + static_cast<std::uint32_t>(stride * height));
    put32(file, 0);
    // Each value is written least significant byte first; a negative height cast to unsigned keeps
    // its two's complement bits.
    put32(file, offset);
    put32(file, 40);
    put32(file, static_cast<std::uint32_t>(width));
    put32(file, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(file, 1);
    put16(file, 8);
    put32(file, 0);   // no compression
    put32(file, static_cast<std::uint32_t>(stride * height));
    // Horizontal and vertical resolution in pixels per metre, then the counts of colours used and
    // important, both the whole palette.
    put32(file, 2835);
    put32(file, 2835);
    put32(file, static_cast<std::uint32_t>(palette.size()));
    put32(file, static_cast<std::uint32_t>(palette.size()));
    // Each entry is four bytes, blue, green and red taken from the low, middle and high bytes of
    // the Color, then a zero byte.
    for (Color c : palette) {
        file.push_back(static_cast<char>(c & 0xFF));          // blue
        file.push_back(static_cast<char>((c >> 8) & 0xFF));   // green
        file.push_back(static_cast<char>((c >> 16) & 0xFF));  // red
        file.push_back('\0');
    }
    for (int i = 0; i < height; ++i) {
        // Bottom-up files store the last picture row first: with height 3, i = 0 takes rows[2].
        const auto& row = rows[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
        std::string stored(row.begin(), row.end());
        // Padding bytes that name a palette entry, so a decoder reading them as pixels shows it.
        stored.resize(static_cast<std::size_t>(stride), '\x01');
        file += stored;
    }
    return file;
}

// No case uses palette index 1, the red that fills the padding, so a decoder that reads padding as
// pixels or flips rows fails the per-pixel comparison.
TEST(Bitmaps, EightBitPaletteFilesDecodeToTheirColoursTopRowFirst)
{
    const std::vector<Color> palette{rgb(0x12, 0x34, 0x56), rgb(0xff, 0x00, 0x00), rgb(0x00, 0x80, 0xff), rgb(0xfe, 0xfd, 0xfc)};
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> rows;
        bool topDown;
    };
    const std::vector<Case> cases{
        {"one pixel, three padding bytes", {{2}}, false},
        {"odd width 3, one padding byte", {{0, 2, 3}, {3, 0, 2}}, false},
        {"odd width 5, three padding bytes per row", {{3, 2, 0, 2, 3}, {0, 0, 0, 0, 2}, {2, 3, 3, 3, 0}}, false},
        {"width 4, no padding", {{0, 2, 3, 0}, {2, 2, 0, 3}}, false},
        {"top-down rows", {{0, 2, 3}, {3, 0, 2}, {2, 2, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = decodeBitmap(paletteBmp(palette, c.rows, c.topDown));
        ASSERT_TRUE(bitmap.has_value());
        ASSERT_EQ(bitmap->width, static_cast<int>(c.rows.front().size()));
        ASSERT_EQ(bitmap->height, static_cast<int>(c.rows.size()));
        for (int y = 0; y < bitmap->height; ++y)
            for (int x = 0; x < bitmap->width; ++x)
                EXPECT_EQ(bitmap->at(x, y), palette[c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]])
                    << "at " << x << "," << y;
    }
}

TEST(Bitmaps, OtherBytesAreNoBitmap)
{
    // Empty input, a single byte, a PNG signature, a valid BMP behind a GIF header, and a BMP cut
    // off inside its info header must all be rejected.
    const std::string png = "\x89PNG\r\n\x1a\n";
    const std::string bmp = paletteBmp({rgb(1, 2, 3)}, {{0}});
    for (const std::string& bytes : {std::string(), std::string("B"), png, std::string("GIF89a") + bmp, bmp.substr(0, 20)})
        EXPECT_FALSE(decodeBitmap(bytes).has_value()) << bytes.size() << " bytes";
}

TEST(Canvases, FillAndBitmapCopyClipToTheCanvas)
{
    const Color blue = rgb(0, 0, 255);
    const Color red = rgb(255, 0, 0);
    // A new 6 by 4 canvas starts black, as the check of its last pixel (5, 3) shows.
    Canvas canvas(6, 4);
    EXPECT_EQ(canvas.pixel({5, 3}), rgb(0, 0, 0));
    // Clipped to columns 0 to 2 and rows 1 to 3, since right and bottom are exclusive.
    canvas.fill(Rect{-2, 1, 3, 10}, blue);
    Bitmap two{2, 2, {red, rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3)}};
    // The bitmap spans columns 5 and 6 and rows -1 and 0, so its second-row first pixel rgb(2, 2,
    // 2) lands at (5, 0).
    canvas.drawBitmap(two, {5, -1});   // only the bottom-left pixel lands on the canvas
    // Covers (3, 1) to (4, 2), right of the blue columns, so nothing overlaps.
    canvas.drawBitmap(two, {3, 1});

    const Color k = rgb(0, 0, 0);
    const std::vector<Color> expected{
        k,    k,    k,    k,          k,          rgb(2, 2, 2),
        blue, blue, blue, red,        rgb(1, 1, 1), k,
        blue, blue, blue, rgb(2, 2, 2), rgb(3, 3, 3), k,
        blue, blue, blue, k,          k,          k,
    };
    EXPECT_EQ(canvas.picture().pixels, expected);
    // Rectangles that are empty or wholly outside fill nothing.
    for (const Rect& nothing : {Rect{4, 0, 2, 3}, Rect{7, 0, 9, 4}, Rect{0, 4, 6, 8}, Rect{-5, -5, 0, 0}})
        canvas.fill(nothing, red);
    // At (6, 0) the bitmap starts past the last column; at (-2, -2) it ends before column and row
    // 0.
    canvas.drawBitmap(two, {6, 0});
    canvas.drawBitmap(two, {-2, -2});
    EXPECT_EQ(canvas.picture().pixels, expected);
}

// A window that draws a colour over its whole client area when its background is erased, and
// records the paint messages it gets.
class Painted : public Window {
public:
    explicit Painted(Color color) : color_(color) {}
    // Paint and erase messages in the order they reach the window.
    std::vector<std::uint32_t> heard;

    // With a parent the window is a visible child; without one it is a hidden popup that must be
    // shown before it is drawn.
    bool create(const Rect& rect, bool painted, Handle parent = 0)
    {
        CreateParams params;
        params.className = "Painted";
        params.style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP;
        params.rect = rect;
        params.parent = parent;
        params.painted = painted;
        return Window::create(params);
    }

    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_PAINT || message == WM_ERASEBKGND)
            heard.push_back(message);
        // The whole client area is filled with the one colour and handed over with putCanvas;
        // returning 1 ends the message here instead of passing it to default handling.
        if (message == WM_ERASEBKGND) {
            const Rect area = clientRect(handle());
            Canvas canvas(area.width(), area.height());
            canvas.fill(area, color_);
            putCanvas(handle(), canvas);
            return 1;
        }
        return defaultHandling(message, w, l);
    }

private:
    Color color_;
};

TEST(Painting, APaintedWindowIsDrawnOnceAfterItIsShownAndAgainWhenItChanges)
{
    sim::World world;
    Painted window(rgb(10, 20, 30));
    Painted plain(rgb(1, 1, 1));
    ASSERT_TRUE(window.create({100, 100, 140, 120}, true));
    ASSERT_TRUE(plain.create({0, 0, 10, 10}, false));
    world.runUntilIdle();
    // Both windows are still hidden after creation, so running the loop draws nothing.
    EXPECT_TRUE(window.heard.empty()) << "hidden windows are not drawn";

    // Shown and moved before the loop runs: one paint, after what was posted first.
    showWindow(window.handle(), Show::ShowNA);
    // Moving without resizing after showing still gives a single paint and erase pair once the
    // loop runs.
    setWindowPos(window.handle(), 0, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(window.heard.empty());
    world.runUntilIdle();
    EXPECT_EQ(window.heard, (std::vector<std::uint32_t>{WM_PAINT, WM_ERASEBKGND}));
    auto picture = world.windowPixels(window.handle());
    ASSERT_TRUE(picture.has_value());
    // The picture matches the 40 by 20 client area of the rect {100, 100, 140, 120}.
    EXPECT_EQ(picture->width, 40);
    EXPECT_EQ(picture->height, 20);
    EXPECT_EQ(world.pixelAt(window.handle(), {39, 19}), rgb(10, 20, 30));
    // (40, 0) is one column past the right edge, so it has no pixel.
    EXPECT_EQ(world.pixelAt(window.handle(), {40, 0}), std::nullopt);

    // Sized: drawn again at the new size.
    window.heard.clear();
    // Only the size changes, to 60 by 30, and the picture follows it.
    setWindowPos(window.handle(), 0, 0, 0, 60, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    world.runUntilIdle();
    EXPECT_EQ(window.heard, (std::vector<std::uint32_t>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_EQ(world.windowPixels(window.handle())->width, 60);

    // A redraw paints at once.
    window.heard.clear();
    // Unlike show and move, the redraw is heard without running the loop.
    redrawWindow(window.handle());
    EXPECT_EQ(window.heard, (std::vector<std::uint32_t>{WM_PAINT, WM_ERASEBKGND}));

    // A window that does not draw itself is never asked to.
    showWindow(plain.handle(), Show::ShowNA);
    redrawWindow(plain.handle());
    world.runUntilIdle();
    EXPECT_TRUE(plain.heard.empty());
    EXPECT_FALSE(world.windowPixels(plain.handle()).has_value());

    // The handle is kept so the picture can be asked for after the window is destroyed.
    const Handle gone = window.handle();
    destroyWindow(gone);
    EXPECT_FALSE(world.windowPixels(gone).has_value());
}

TEST(Painting, ThePixelOnTheScreenIsTheTopmostShownChildsPicture)
{
    sim::World world;
    Painted parent(rgb(0, 0, 255));
    ASSERT_TRUE(parent.create({0, 0, 50, 30}, true));
    showWindow(parent.handle(), Show::ShowNA);
    Painted child(rgb(255, 0, 0));
    ASSERT_TRUE(child.create({10, 5, 20, 15}, true, parent.handle()));
    Painted grandchild(rgb(0, 255, 0));
    ASSERT_TRUE(grandchild.create({2, 2, 4, 4}, true, child.handle()));
    world.runUntilIdle();

    // The child covers (10, 5) to (19, 14) of the parent, and the grandchild, at (2, 2) of the
    // child, covers (12, 7) to (13, 8); (9, 5) is just left of the child.
    EXPECT_EQ(world.pixelAt(parent.handle(), {9, 5}), rgb(0, 0, 255));
    EXPECT_EQ(world.pixelAt(parent.handle(), {10, 5}), rgb(255, 0, 0));
    EXPECT_EQ(world.pixelAt(parent.handle(), {12, 7}), rgb(0, 255, 0));
    EXPECT_EQ(world.pixelAt(parent.handle(), {19, 14}), rgb(255, 0, 0));
    // Hiding the child also hides the grandchild inside it, so the parent's blue shows at (12, 7).
    showWindow(child.handle(), Show::Hide);
    EXPECT_EQ(world.pixelAt(parent.handle(), {12, 7}), rgb(0, 0, 255));
}

// An owner-drawn button of one colour that records what its parent hears.
class Swatch : public Button {
public:
    explicit Swatch(Color color) : color_(color) {}

protected:
    // Fills the button's whole client area with its colour.
    void drawItem(Canvas& canvas) override { canvas.fill(clientRect(handle()), color_); }

private:
    Color color_;
};

// A visible top-level owner that records WM_COMMAND pairs and every message from WM_MOUSEMOVE
// through WM_RBUTTONUP with its lParam.
class CommandLog : public Window {
public:
    std::vector<std::pair<WParam, LParam>> commands;
    std::vector<std::pair<std::uint32_t, LParam>> mouse;

    bool create()
    {
        CreateParams params;
        params.className = "Owner";
        params.style = WS_POPUP | WS_VISIBLE;
        // The origin (100, 100) is what the capture test's coordinate conversion relies on.
        params.rect = {100, 100, 300, 200};
        return Window::create(params);
    }

    LResult onMessage(std::uint32_t message, WParam w, LParam l) override
    {
        if (message == WM_COMMAND)
            commands.emplace_back(w, l);
        if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP)
            mouse.emplace_back(message, l);
        return defaultHandling(message, w, l);
    }
};

TEST(Buttons, AreChildButtonsThatDrawTheirFaceThroughTheirObject)
{
    sim::World world;
    CommandLog owner;
    ASSERT_TRUE(owner.create());
    Swatch button(rgb(200, 100, 0));
    // The rect {10, 20, 30, 32} makes the button 20 by 12, with id 77.
    ASSERT_TRUE(button.create("FACE", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {10, 20, 30, 32}, owner.handle(), 77));
    EXPECT_EQ(className(button.handle()), "Button");
    EXPECT_EQ(windowText(button.handle()), "FACE");
    EXPECT_EQ(childById(owner.handle(), 77), button.handle());
    world.runUntilIdle();
    // The first and last pixel of the button in the owner's coordinates, (10, 20) and (29, 31),
    // both show its colour.
    EXPECT_EQ(world.pixelAt(owner.handle(), {10, 20}), rgb(200, 100, 0));
    EXPECT_EQ(world.pixelAt(owner.handle(), {29, 31}), rgb(200, 100, 0));
    EXPECT_EQ(world.windowPixels(button.handle())->width, 20);
}

TEST(Buttons, APressCapturesTheMouseAndOnlyAReleaseOverTheButtonClicks)
{
    struct Case {
        const char* name;
        bool pressFirst;
        bool doubleClick;
        bool releaseOnOwner;   // the release is reported for the owner window
        Point release;         // in the coordinates of the window it is reported for
        bool clicks;
    };
    // The button is 20 by 12, so (19, 11) is its last pixel and (20, 5) just outside; in the
    // owner's coordinates (15, 25) is the button's (5, 5) and (50, 50) lies outside it.
    const std::vector<Case> cases{
        {"press and release over it", true, false, false, {5, 5}, true},
        {"its last pixel", true, false, false, {19, 11}, true},
        {"released just outside", true, false, false, {20, 5}, false},
        {"released over the owner, outside the button", true, false, true, {50, 50}, false},
        {"released over the owner, inside the button", true, false, true, {15, 25}, true},
        {"second press of a double click", false, true, false, {5, 5}, true},
        {"a release without a press", false, false, false, {5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::World world;
        CommandLog owner;
        ASSERT_TRUE(owner.create());
        Swatch button(rgb(1, 2, 3));
        ASSERT_TRUE(button.create("B", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {10, 20, 30, 32}, owner.handle(), 0x1234));
        if (c.pressFirst)
            world.leftButtonDown(button.handle(), {3, 3});
        if (c.doubleClick)
            world.leftButtonDoubleClick(button.handle(), {3, 3});
        // Either a press or a double click alone takes the capture; a release alone finds none.
        EXPECT_EQ(captureWindow(), (c.pressFirst || c.doubleClick) ? button.handle() : 0u);
        world.leftButtonUp(c.releaseOnOwner ? owner.handle() : button.handle(), c.release);
        EXPECT_EQ(captureWindow(), 0u);
        // A captured release went to the button, not to the owner it was reported for.
        EXPECT_TRUE(owner.mouse.empty());
        if (c.clicks) {
            ASSERT_EQ(owner.commands.size(), 1u);
            // wParam carries BN_CLICKED in its high 16 bits and the id 0x1234 in its low bits;
            // lParam is the button's handle.
            EXPECT_EQ(owner.commands[0].first, (WParam{BN_CLICKED} << 16) | 0x1234);
            EXPECT_EQ(owner.commands[0].second, static_cast<LParam>(button.handle()));
        } else {
            EXPECT_TRUE(owner.commands.empty());
        }
    }
}

TEST(Capture, MouseMessagesGoToTheCapturingWindowInItsCoordinatesUntilItIsReleasedOrGone)
{
    sim::World world;
    CommandLog owner;
    ASSERT_TRUE(owner.create());
    auto holder = std::make_unique<CommandLog>();
    ASSERT_TRUE(holder->create());
    // Moving the holder to (400, 300) leaves it 300 by 200 away from the owner, which the
    // coordinate check depends on.
    setWindowPos(holder->handle(), 0, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // setCapture answers with the window that held the capture before, here none.
    EXPECT_EQ(setCapture(holder->handle()), 0u);
    world.mouseMove(owner.handle(), {350, 250}, MK_LBUTTON);
    EXPECT_TRUE(owner.mouse.empty());
    // (350, 250) of the owner at (100, 100) is (50, 50) of the holder at (400, 300).
    using Heard = std::vector<std::pair<std::uint32_t, LParam>>;
    EXPECT_EQ(holder->mouse, (Heard{{WM_MOUSEMOVE, makeLParam(50, 50)}}));

    const Handle gone = holder->handle();
    // Destroying the holder object destroys its window, which must drop the capture.
    holder.reset();
    EXPECT_EQ(captureWindow(), 0u) << "the capture goes with its window";
    world.mouseMove(owner.handle(), {1, 1}, 0);
    EXPECT_EQ(owner.mouse, (Heard{{WM_MOUSEMOVE, makeLParam(1, 1)}}));
    // A destroyed handle cannot take the capture, and releaseCapture reports false when nothing
    // holds it.
    EXPECT_EQ(setCapture(gone), 0u);
    EXPECT_EQ(captureWindow(), 0u);
    EXPECT_FALSE(releaseCapture());
}

} // namespace
