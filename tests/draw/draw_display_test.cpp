// The drawing layer against a real display: the style registry, the three
// caches, the retained back buffer, and the shapes and cards drawn on a
// mapped window, read back with XGetImage.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/card.h"
#include "tessel/draw/design.h"
#include "tessel/draw/retained.h"
#include "tessel/draw/shapes.h"
#include "tessel/draw/style.h"
#include "tests/draw/draw_test_support.h"

using drawtest::rgb;
using drawtest::ScopedEnv;
using drawtest::TestWindow;

namespace {

// Many coordinates below depend on this size: a card at x 345 is out of sight only because its
// image starts at 345 - 24 = 321, past the last column 319.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A mapped 320 x 200 window on a 24-bit TrueColor screen, a clean design
// record (rounded design off) and clean caches of fonts and cards.
class DrawWindow : public ::testing::Test {
protected:
    // The old values are saved before the first assertion. When one fails, GoogleTest skips the
    // test body but still runs TearDown, which then has something real to restore.
    void SetUp() override {
        saved_design_ = xf::design_ref();
        xf::design_ref() = xf::Design();
        saved_mode_ = xf::render_mode_state();
        // 0 turns the caches on and 1 turns them off. The font, width and colour caches are not
        // emptied here, so the tests erase what they need or compare counters with values read at
        // their start.
        xf::no_cache() = 0;
        xf::font_loader() = &XLoadQueryFont;
        ASSERT_TRUE(win_.open(kWidth, kHeight)) << "no X display";
        ASSERT_GE(DefaultDepth(win_.display, win_.screen), 24);
        // An empty card cache lets a test find its own card through only_key() and count entries
        // from zero.
        xf::card_cache().clear();
        // A fill recorded by an earlier test could otherwise make the first outline of the same
        // rectangle be skipped.
        xf::rounded_fill_rect() = xf::LastFill();
        win_.clear(0);
    }
    void TearDown() override {
        // The design, the mode, the cache switch and the font loader are process-wide, so a test
        // may change them freely and leave the clean-up to this method. The retained scene is not
        // among them: each Retained test resets it first.
        xf::design_ref() = saved_design_;
        xf::render_mode_state() = saved_mode_;
        xf::no_cache() = -1;
        xf::font_loader() = &XLoadQueryFont;
    }

    // A style as the application registers it, with a real font.
    SStyle make_style(Srgb bg, Srgb border, int radius, int line_width) {
        // The manager lives only for this call. That is enough because resolve() hands back a copy
        // of the style. The same colour serves as normal and active background, and the text
        // colour is fixed.
        SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
        manager.add_style_ex("s", bg, bg, border, {250, 250, 250}, radius, line_width, "fixed");
        return manager.resolve("s");
    }

    // One window is shared by the tests, so an input mask or a size set in one of them outlasts it
    // unless it is put back.
    TestWindow& win_ = TestWindow::shared();

private:
    xf::Design saved_design_;
    int saved_mode_ = 2;
};

// Registry cases run on the same display fixture.
using StyleRegistry = DrawWindow;
using Caches = DrawWindow;
using Retained = DrawWindow;
using PlainShapes = DrawWindow;
using Cards = DrawWindow;

// The names asked of the two loaders below, in order. The loaders are plain functions without
// state of their own, so the list is shared and a test clears it before counting.
std::vector<std::string>& tried_fonts() {
    static std::vector<std::string> names;
    return names;
}
// Refuses every name, which drives the callers through their whole chain of fallbacks.
XFontStruct* failing_loader(Display*, const char* name) {
    tried_fonts().push_back(name);
    return nullptr;
}
// Refuses one exact name and passes the others to Xlib, so the first fallback gives a real font.
XFontStruct* loader_without_requested(Display* display, const char* name) {
    tried_fonts().push_back(name);
    if (std::strcmp(name, "no-such-font") == 0) return nullptr;
    return XLoadQueryFont(display, name);
}

// What the window must show after a card of that spec was blended over a
// uniform background at image position (image_x, image_y).
unsigned long expected_blend(std::uint32_t card, unsigned long under) {
    // The card pixel holds its alpha in the top byte and colours not multiplied by it. Each
    // channel is mixed by itself and the division truncates: colour 0 at alpha 51 over 200 gives
    // 200 * 204 / 255 = 160. Alpha 0 leaves the background and alpha 255 gives the card's colour.
    std::uint32_t a = card >> 24;
    unsigned long out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned long c = (card >> shift) & 255u;
        unsigned long d = (under >> shift) & 255u;
        out |= ((c * a + d * (255 - a)) / 255) << shift;
    }
    return out;
}

// Compares the whole window with a card image blended over a uniform background.
void expect_card_over(TestWindow& win, const std::vector<std::uint32_t>& card, int card_w, int card_h,
                      int image_x, int image_y, unsigned long background) {
    // The window is read once as a whole, row by row; the size check keeps the indexing below
    // within the vector.
    std::vector<unsigned long> shown = win.snapshot();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWidth) * kHeight);
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // From window to image coordinates. The image origin may be negative: with image_x at
            // -54 the window's column 0 shows image column 54. Pixels outside the image must still
            // have the background colour.
            int cx = x - image_x;
            int cy = y - image_y;
            unsigned long want = background;
            if (cx >= 0 && cy >= 0 && cx < card_w && cy < card_h) {
                want = expected_blend(card[static_cast<std::size_t>(cy) * card_w + cx], background);
            }
            unsigned long got = shown[static_cast<std::size_t>(y) * kWidth + x];
            // The counter moves only for a wrong pixel, and just the first five are printed, so a
            // shifted card does not flood the log. The total is checked at the end.
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << " want " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Null unless the cache holds exactly one card. The pointer leads into the cache, so it must be
// fetched again after a clear.
const xf::CardKey* only_key() {
    return xf::card_cache().size() == 1 ? &xf::card_cache().begin()->first : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- styles

TEST_F(StyleRegistry, EmptyRegistryGivesTheEmptyStyle) {
    // The default index 0 points at nothing while the list is empty, so resolve() cannot simply
    // fall back to it.
    SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
    for (const char* name : {"", "default", "anything"}) {
        SStyle style = manager.resolve(name);
        // The line width is 1 even in the empty style, while its radius and its background pixel
        // stay 0.
        EXPECT_EQ(style.line_width, 1);
        EXPECT_EQ(style.font, nullptr);
        EXPECT_FALSE(style.has_rgb);
        EXPECT_EQ(style.radius, 0);
        EXPECT_EQ(style.bg_pixel, 0ul);
        EXPECT_EQ(style.fg.r + style.fg.g + style.fg.b, 0);
        EXPECT_TRUE(style.name.empty());
    }
}

TEST_F(StyleRegistry, RegistrationAllocatesAndKeepsEveryField) {
    SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
    // All twelve colour components differ, so two swapped arguments or channels would show. The
    // order is background, active background, border, text.
    manager.add_style_ex("default", {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}, 6, 2, "fixed");
    ASSERT_EQ(manager.styles.size(), 1u);
    const SStyle& s = manager.styles[0];
    EXPECT_EQ(s.bg_pixel, rgb(10, 20, 30));
    EXPECT_EQ(s.bg_active_pixel, rgb(40, 50, 60));
    EXPECT_EQ(s.border_pixel, rgb(70, 80, 90));
    EXPECT_EQ(s.fg_pixel, rgb(200, 210, 220));
    EXPECT_TRUE(s.bg == (Srgb{10, 20, 30}));
    EXPECT_TRUE(s.fg == (Srgb{200, 210, 220}));
    EXPECT_TRUE(s.has_rgb);
    EXPECT_EQ(s.radius, 6);
    EXPECT_EQ(s.line_width, 2);
    // The style holds the very pointer the font cache holds, so styles with the same font name
    // share one loaded font.
    EXPECT_EQ(s.font, xf::load_font_cached(win_.display, "fixed"));
    EXPECT_NE(s.font, nullptr);
    EXPECT_EQ(s.name, "default");
}

TEST_F(StyleRegistry, LookupAndDefaultIndexRepair) {
    SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
    // The red component tells the three registrations apart: 1, 2 and 3.
    manager.add_style_ex("default", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, 1, "fixed");
    manager.add_style_ex("dark", {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 0, 1, "fixed");
    // A name registered twice is appended and does not replace the first, which is why the list
    // grows to three.
    manager.add_style_ex("default", {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, 0, 1, "fixed");
    ASSERT_EQ(manager.styles.size(), 3u);

    EXPECT_EQ(manager.resolve("dark").bg.r, 2);
    EXPECT_EQ(manager.resolve("default").bg.r, 1);  // the first of two registrations
    EXPECT_EQ(manager.resolve("Dark").bg.r, 1);     // case-sensitive: falls back to index 0

    // Unknown and empty names follow the index and not the name "default", and a valid index is
    // left as it is.
    manager.default_index = 1;
    EXPECT_EQ(manager.resolve("unknown").name, "dark");
    EXPECT_EQ(manager.resolve("").name, "dark");
    EXPECT_EQ(manager.default_index, 1);

    // With three styles the valid indices are 0 to 2: 3 is the first one past the end, 7 lies well
    // beyond and -1 below. The index is set again for each case because resolve() writes the
    // repaired 0 back into the manager.
    struct Stale { int index; } stale[] = {{7}, {3}, {-1}};
    for (const Stale& s : stale) {
        manager.default_index = s.index;
        SStyle style = manager.resolve("unknown");
        EXPECT_EQ(style.name, "default") << s.index;
        EXPECT_EQ(style.bg.r, 1) << s.index;
        EXPECT_EQ(manager.default_index, 0) << s.index;  // repaired for good
    }

    // Changing a resolved style must not reach the registry, neither its pixel nor its name.
    SStyle copy = manager.resolve("dark");
    copy.bg_pixel = 12345;
    copy.name = "changed";
    EXPECT_EQ(manager.resolve("dark").bg_pixel, rgb(2, 2, 2));
    EXPECT_EQ(manager.styles[1].name, "dark");
}

TEST_F(StyleRegistry, FallsBackToFixed) {
    // The cache has to be empty here: a "fixed" loaded by an earlier test would be served without
    // asking the loader, and the list of tried names would end after the first.
    xf::FontCache saved = xf::font_cache();
    xf::font_cache().clear();
    tried_fonts().clear();
    xf::font_loader() = &loader_without_requested;
    SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
    manager.add_style_ex("s", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, 1, "no-such-font");
    ASSERT_EQ(manager.styles.size(), 1u);
    EXPECT_EQ(tried_fonts(), (std::vector<std::string>{"no-such-font", "fixed"}));
    // Compared before the old cache returns, since the style's font is the one loaded into the
    // temporary cache.
    EXPECT_EQ(manager.styles[0].font, xf::load_font_cached(win_.display, "fixed"));
    xf::font_cache() = saved;
}

TEST_F(StyleRegistry, NoFontPrintsTheFailureLineAndRegistersNothing) {
    xf::FontCache saved = xf::font_cache();
    xf::font_cache().clear();
    // With this loader nothing gets into the font cache, so it stays empty from one case to the
    // next without another clear.
    xf::font_loader() = &failing_loader;
    // The requested name comes first, then "fixed", then "helvetica". An empty request is neither
    // tried nor named in the printed line.
    struct Case { const char* font; std::vector<std::string> tried; const char* line; } cases[] = {
        {"-misc-fixed-medium-r-normal--13-*",
         {"-misc-fixed-medium-r-normal--13-*", "fixed", "helvetica"},
         "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, helvetica)\n"},
        {"", {"fixed", "helvetica"}, "Failed to load any font (tried: fixed, helvetica)\n"},
    };
    for (const Case& c : cases) {
        SStyle_Manager manager{{}, win_.display, win_.window, win_.screen, win_.gc, 0};
        tried_fonts().clear();
        // Taken before the registration, to show that a failed one does not shrink the colour
        // cache.
        int colour_entries = static_cast<int>(xf::color_cache().size());
        ::testing::internal::CaptureStdout();
        manager.add_style_ex("broken", {91, 92, 93}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, 1, c.font);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, c.line);
        EXPECT_EQ(tried_fonts(), c.tried);
        EXPECT_TRUE(manager.styles.empty());
        EXPECT_EQ(manager.resolve("broken").name, "");  // nothing registered: the empty style
        // The colours are allocated although the font fails: the background 91, 92, 93 is in the
        // cache even though no style was registered.
        EXPECT_GE(static_cast<int>(xf::color_cache().size()), colour_entries);
        EXPECT_EQ(xf::color_cache().count(std::make_tuple(win_.display, win_.screen, xf::pack_rgb(91, 92, 93))), 1u);
    }
    EXPECT_EQ(xf::font_failure_line("x"), "Failed to load any font (tried: x, fixed, helvetica)\n");
    xf::font_cache() = saved;
}

// ---------------------------------------------------------------- caches

TEST_F(Caches, FontsAreCachedPerDisplayAndName) {
    // The counters run on for the whole process, so only their growth means anything here.
    int hits = xf::font_cache_hits();
    int misses = xf::font_cache_misses();
    // Other tests may have loaded "fixed" already; without its entry the first request is certain
    // to be a miss and the second a hit.
    xf::font_cache().erase({win_.display, "fixed"});
    XFontStruct* first = xf::load_font_cached(win_.display, "fixed");
    XFontStruct* second = xf::load_font_cached(win_.display, "fixed");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(xf::font_cache_misses(), misses + 1);
    EXPECT_EQ(xf::font_cache_hits(), hits + 1);
    EXPECT_EQ(xf::font_cache().at({win_.display, "fixed"}), first);

    // An empty name gives null at once and moves no counter.
    EXPECT_EQ(xf::load_font_cached(win_.display, ""), nullptr);  // uncounted
    EXPECT_EQ(xf::font_cache_misses(), misses + 1);

    // A failed load is not remembered: the next request tries again.
    xf::font_loader() = &failing_loader;
    // Two requests reach the loader twice. Each is a miss, which makes three with the first load
    // of "fixed".
    tried_fonts().clear();
    EXPECT_EQ(xf::load_font_cached(win_.display, "nothing"), nullptr);
    EXPECT_EQ(xf::load_font_cached(win_.display, "nothing"), nullptr);
    EXPECT_EQ(tried_fonts().size(), 2u);
    EXPECT_EQ(xf::font_cache_misses(), misses + 3);
    EXPECT_EQ(xf::font_cache().count({win_.display, "nothing"}), 0u);
}

TEST_F(Caches, TextWidthsAreKeyedByFontAndText) {
    XFontStruct* font = xf::load_font_cached(win_.display, "fixed");
    ASSERT_NE(font, nullptr);
    // Emptied so that the first "OK" is measured and only the second is served from the cache.
    xf::text_width_cache().clear();
    int hits = xf::text_cache_hits();
    int misses = xf::text_cache_misses();
    // Xlib's own answer is the reference for the cached width.
    const int width = XTextWidth(font, "OK", 2);
    EXPECT_GT(width, 0);
    EXPECT_EQ(xf::text_width_cached(font, "OK"), width);
    EXPECT_EQ(xf::text_width_cached(font, "OK"), width);
    EXPECT_EQ(xf::text_cache_misses(), misses + 1);
    EXPECT_EQ(xf::text_cache_hits(), hits + 1);
    EXPECT_EQ(xf::text_width_cache().at(xf::text_width_key(font, "OK")), width);

    // Another font with its own fid never reads the first one's entries.
    XFontStruct* other = XLoadQueryFont(win_.display, "6x10");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->fid, font->fid);
    // A false width is planted for "W" under the first font. If the key left out the font, the
    // second one would be told 999 instead of its own width.
    xf::text_width_cache()[xf::text_width_key(font, "W")] = 999;
    EXPECT_EQ(xf::text_width_cached(other, "W"), XTextWidth(other, "W", 1));
    // One miss for "OK" and one for "W" in the other font.
    EXPECT_EQ(xf::text_cache_misses(), misses + 2);
    // This font was loaded directly and not through the cache, so the test frees it itself.
    XFreeFont(win_.display, other);
}

TEST_F(Caches, TextWidthCacheIsClearedWholesalePastItsLimit) {
    XFontStruct* font = xf::load_font_cached(win_.display, "fixed");
    ASSERT_NE(font, nullptr);
    xf::TextWidthCache& cache = xf::text_width_cache();
    cache.clear();
    // Filled exactly to the limit, with keys that stand for no real font.
    for (std::size_t i = 0; i < xf::kTextWidthCacheLimit; ++i) cache["filler" + std::to_string(i)] = 1;
    // The size is tested before the new width is stored. At 8192 entries nothing is dropped and
    // the cache grows to 8193; the next new text finds it over the limit, empties it and stores
    // itself as the only entry.
    xf::text_width_cached(font, "first new");
    EXPECT_EQ(cache.size(), xf::kTextWidthCacheLimit + 1);  // 8192 entries are not yet too many
    xf::text_width_cached(font, "second new");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.count(xf::text_width_key(font, "second new")), 1u);
    cache.clear();
}

TEST_F(Caches, ColoursAreCachedByTheirLowBytes) {
    int hits = xf::color_cache_hits();
    int misses = xf::color_cache_misses();
    // Removed so that the first request is a miss whatever ran before.
    xf::color_cache().erase(std::make_tuple(win_.display, win_.screen, xf::pack_rgb(10, 20, 30)));
    EXPECT_EQ(xf::alloc_color_cached(win_.display, win_.screen, 10, 20, 30), rgb(10, 20, 30));
    EXPECT_EQ(xf::alloc_color_cached(win_.display, win_.screen, 10, 20, 30), rgb(10, 20, 30));
    // 266 is 256 + 10, so its low byte is 10 and the request finds the entry of (10, 20, 30): one
    // miss and two hits in all.
    EXPECT_EQ(xf::alloc_color_cached(win_.display, win_.screen, 266, 20, 30), rgb(10, 20, 30));
    EXPECT_EQ(xf::color_cache_misses(), misses + 1);
    EXPECT_EQ(xf::color_cache_hits(), hits + 2);
}

TEST_F(Caches, SwitchedOffNothingIsStoredOrServed) {
    // From here on each request has to do the full work. The counters are read first because they
    // still move for fonts and colours.
    xf::no_cache() = 1;
    int font_misses = xf::font_cache_misses();
    int font_hits = xf::font_cache_hits();
    int colour_misses = xf::color_cache_misses();
    int text_hits = xf::text_cache_hits();
    int text_misses = xf::text_cache_misses();
    // The fonts are put aside and returned at the end, so that later tests find them cached as
    // before. Colours and widths are simply fetched again when needed.
    xf::FontCache saved = xf::font_cache();
    xf::font_cache().clear();
    xf::color_cache().clear();
    xf::text_width_cache().clear();

    XFontStruct* a = xf::load_font_cached(win_.display, "fixed");
    XFontStruct* b = xf::load_font_cached(win_.display, "fixed");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);  // loaded afresh each time
    // With the cache off, every font request counts as a miss.
    EXPECT_EQ(xf::font_cache_misses(), font_misses + 2);
    EXPECT_EQ(xf::font_cache_hits(), font_hits);
    EXPECT_TRUE(xf::font_cache().empty());

    // Widths differ from fonts and colours: with the cache off they are measured without counting
    // a hit or a miss.
    EXPECT_EQ(xf::text_width_cached(a, "OK"), XTextWidth(a, "OK", 2));
    EXPECT_EQ(xf::text_cache_hits(), text_hits);
    EXPECT_EQ(xf::text_cache_misses(), text_misses);
    EXPECT_TRUE(xf::text_width_cache().empty());

    EXPECT_EQ(xf::alloc_color_cached(win_.display, win_.screen, 1, 2, 3), rgb(1, 2, 3));
    EXPECT_EQ(xf::alloc_color_cached(win_.display, win_.screen, 1, 2, 3), rgb(1, 2, 3));
    // The same colour asked for twice is two misses, and both give the right pixel.
    EXPECT_EQ(xf::color_cache_misses(), colour_misses + 2);
    EXPECT_TRUE(xf::color_cache().empty());
    xf::font_cache() = saved;
}

// ---------------------------------------------------------------- retained back buffer

TEST_F(Retained, FirstExposureEngagesAndTheRedrawFillsTheBuffer) {
    // The scene is process-wide. A fresh one is not engaged and has no pixmap, as before the first
    // exposure. Mode 2 is retained, 1 is dirty and 0 is immediate.
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    // Before anything asked for it, a redraw keeps no copy.
    xf::retained_capture(win_.display, win_.window);
    // Capturing is off until a first present asks for it, so a program that does not use the
    // buffer does not pay for a pixmap.
    EXPECT_EQ(xf::retained_scene().pixmap, 0ul);

    // False tells the caller to redraw the window itself. The same call engages capturing, so that
    // redraw can be kept.
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window, 0, 0, kWidth, kHeight));
    EXPECT_TRUE(xf::retained_scene().engaged);

    // Draw first, then capture: the copy is taken from what the window shows at that moment.
    win_.clear(rgb(10, 200, 30));
    xf::retained_capture(win_.display, win_.window);
    const xf::RetainedScene& scene = xf::retained_scene();
    ASSERT_NE(scene.pixmap, 0ul);
    EXPECT_TRUE(scene.valid);
    EXPECT_EQ(scene.window, win_.window);
    EXPECT_EQ(scene.width, kWidth);
    EXPECT_EQ(scene.height, kHeight);

    // Retained mode repaints everything, whatever the exposed rectangle.
    win_.clear(rgb(1, 2, 3));
    // The exposed part is 10 x 10 at (5, 5), yet pixels far outside it return as well.
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, 5, 5, 10, 10));
    EXPECT_EQ(win_.pixel(200, 150), rgb(10, 200, 30));
    EXPECT_EQ(win_.pixel(0, 0), rgb(10, 200, 30));

    // Another window is not served from this buffer.
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window + 12345, 0, 0, 1, 1));
}

TEST_F(Retained, DirtyModeCopiesOnlyTheExposedRectangle) {
    xf::retained_scene() = xf::RetainedScene();
    // Mode 1 restores only what was exposed.
    xf::render_mode_state() = 1;
    // Nothing is kept yet; this call is made only to engage capturing.
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    win_.clear(rgb(10, 200, 30));
    xf::retained_capture(win_.display, win_.window);
    // Painted over after the capture, so each pixel tells whether the buffer restored it.
    win_.clear(rgb(1, 2, 3));

    // The rectangle is cut at the buffer's edges: 300 + 50 becomes 320 and 190 + 50 becomes 200,
    // which leaves 20 x 10 pixels to copy. Column 299 and row 189 lie just outside it.
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, 300, 190, 50, 50));  // hangs over the edge
    EXPECT_EQ(win_.pixel(310, 195), rgb(10, 200, 30));
    EXPECT_EQ(win_.pixel(319, 199), rgb(10, 200, 30));
    EXPECT_EQ(win_.pixel(299, 195), rgb(1, 2, 3));
    EXPECT_EQ(win_.pixel(310, 189), rgb(1, 2, 3));

    // Entirely outside the buffer: nothing to copy, still served.
    std::vector<unsigned long> before = win_.snapshot();
    // True means that the caller need not redraw, even when no pixel was copied. The second
    // rectangle ends at -30, left of and above the buffer.
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, 1000, 1000, 20, 20));
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, -50, -50, 20, 20));
    EXPECT_EQ(win_.snapshot(), before);

    // An empty request copies the whole buffer.
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, 10, 10, 0, 5));
    EXPECT_EQ(win_.pixel(0, 0), rgb(10, 200, 30));
    EXPECT_EQ(win_.pixel(150, 100), rgb(10, 200, 30));
}

TEST_F(Retained, ImmediateModeNeverUsesTheBuffer) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 0;
    // The request is noted even in this mode, so it is the mode and not a missing request that
    // keeps the capture below from making a pixmap.
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window, 0, 0, kWidth, kHeight));
    EXPECT_TRUE(xf::retained_scene().engaged);
    xf::retained_capture(win_.display, win_.window);
    EXPECT_EQ(xf::retained_scene().pixmap, 0ul);
    EXPECT_FALSE(xf::retained_scene().valid);
}

TEST_F(Retained, ResizeInvalidatesUntilTheNextRedraw) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    xf::retained_capture(win_.display, win_.window);
    ASSERT_TRUE(xf::retained_scene().valid);

    // The sync makes sure the server has carried out the resize before the buffer compares sizes.
    XResizeWindow(win_.display, win_.window, 200, 120);
    XSync(win_.display, False);
    // The copy is still 320 x 200 while the window is 200 x 120, so it is refused and marked
    // invalid until a redraw is captured at the new size.
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window, 0, 0, 200, 120));
    EXPECT_FALSE(xf::retained_scene().valid);

    xf::retained_capture(win_.display, win_.window);
    EXPECT_TRUE(xf::retained_scene().valid);
    EXPECT_EQ(xf::retained_scene().width, 200);
    EXPECT_EQ(xf::retained_scene().height, 120);
    EXPECT_TRUE(xf::retained_present(win_.display, win_.window, 0, 0, 200, 120));
}

// A window that is not on screen has nothing worth keeping, so capturing it
// leaves the buffer as it was; once shown, the buffer follows it and stops
// serving the window it copied before.
TEST_F(Retained, CaptureFollowsOnlyAViewableWindow) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    xf::retained_capture(win_.display, win_.window);
    ASSERT_TRUE(xf::retained_scene().valid);
    // Remembered to show that a refused capture neither replaces nor frees the pixmap.
    const Pixmap first = xf::retained_scene().pixmap;

    // Beside the shared window, so that nothing of it is covered; large
    // enough that Windows keeps the size asked for.
    Window other = XCreateSimpleWindow(win_.display, RootWindow(win_.display, win_.screen), kWidth + 40, 0, 200,
                                       120, 0, BlackPixel(win_.display, win_.screen),
                                       BlackPixel(win_.display, win_.screen));
    ASSERT_NE(other, 0ul);
    // The window exists on the server but has not been mapped, so it has no pixels to copy.
    XSync(win_.display, False);
    xf::retained_capture(win_.display, other);
    EXPECT_EQ(xf::retained_scene().window, win_.window) << "an unmapped window is not captured";
    EXPECT_EQ(xf::retained_scene().pixmap, first);
    EXPECT_TRUE(xf::retained_scene().valid);

    XMapWindow(win_.display, other);
    XSync(win_.display, False);
    // There is one buffer for one window at a time. Capturing the second window takes it over with
    // that window's size, and the first window has to redraw itself from now on.
    xf::retained_capture(win_.display, other);
    EXPECT_EQ(xf::retained_scene().window, other);
    EXPECT_TRUE(xf::retained_scene().valid);
    EXPECT_EQ(xf::retained_scene().width, 200);
    EXPECT_EQ(xf::retained_scene().height, 120);
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window, 0, 0, kWidth, kHeight));
    EXPECT_TRUE(xf::retained_present(win_.display, other, 0, 0, 200, 120));
    XDestroyWindow(win_.display, other);
    XSync(win_.display, False);
}

// X keeps nothing of the covered part of a window: a copy taken while
// another window lies over it holds that window's pixels, or the copy's older
// ones. Whatever the buffer serves afterwards must be what was drawn. The
// native server reports the cover through VisibilityNotify and the buffer is
// not used; the Windows display layer sends no such event because it keeps
// every pixel drawn, so there the copy is whole and is served.
TEST_F(Retained, ACopyUnderACoverIsNeverServed) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    // The server sends visibility events only to a client that has asked for them.
    XSelectInput(win_.display, win_.window, VisibilityChangeMask);
    // Does the work of an event loop: the sync brings in the events caused by the requests so far,
    // and the loop hands them on without waiting for more.
    auto follow_visibility = [this] {
        XSync(win_.display, False);
        XEvent event;
        while (XCheckMaskEvent(win_.display, VisibilityChangeMask, &event)) {
            if (event.type == VisibilityNotify) xf::retained_visibility(event.xvisibility);
        }
    };
    // Takes in what is already pending, so that the first capture starts from the window's present
    // state.
    follow_visibility();
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    // A colour of its own for each source of pixels: red for the older frame, green for the cover,
    // blue for the new frame and near black for the final wipe. A wrong pixel thus tells where it
    // came from.
    win_.clear(rgb(200, 0, 0));  // the frame before
    xf::retained_capture(win_.display, win_.window);
    ASSERT_TRUE(xf::retained_scene().valid);

    Window cover = XCreateSimpleWindow(win_.display, RootWindow(win_.display, win_.screen), 40, 30, 100, 80, 0,
                                       BlackPixel(win_.display, win_.screen), rgb(0, 255, 0));
    ASSERT_NE(cover, 0ul);
    XMapWindow(win_.display, cover);
    // The cover must be known before the capture below, which otherwise has no reason to distrust
    // the window's pixels.
    follow_visibility();
    win_.clear(rgb(10, 20, 200));  // the new frame, drawn under the cover
    xf::retained_capture(win_.display, win_.window);
    // Uncovering the window must not make the copy taken under the cover good again.
    XDestroyWindow(win_.display, cover);
    follow_visibility();

    win_.clear(rgb(1, 2, 3));
    // Both outcomes are right. If the buffer serves, every pixel must be the new frame's blue; if
    // it declines, it must also hold no valid copy.
    if (xf::retained_present(win_.display, win_.window, 0, 0, kWidth, kHeight)) {
        const std::vector<unsigned long> shown = win_.snapshot();
        const auto foreign = std::count_if(shown.begin(), shown.end(),
                                           [](unsigned long pixel) { return pixel != rgb(10, 20, 200); });
        EXPECT_EQ(foreign, 0) << "pixels the buffer served that were not drawn";
    } else {
        EXPECT_FALSE(xf::retained_scene().valid);
    }
    // The window is shared, so the mask is taken back and the events still queued are removed
    // before the next test.
    XSelectInput(win_.display, win_.window, 0);
    follow_visibility();
}

// The rules of the visibility events, whatever the display: only a change
// that the server made before it carried out the last copy spoils that copy.
TEST_F(Retained, OnlyACoverBeforeTheCopySpoilsIt) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    xf::retained_capture(win_.display, win_.window);
    // A live reference: each step below sees the flags and the request number as the latest
    // capture left them.
    const xf::RetainedScene& scene = xf::retained_scene();
    ASSERT_TRUE(scene.valid);
    ASSERT_NE(scene.capture_request, 0ul);

    // The events are made by hand, which gives full control over their serials and needs no real
    // cover.
    XVisibilityEvent event{};
    event.type = VisibilityNotify;
    event.display = win_.display;
    event.window = win_.window;
    struct Step {
        const char* what;
        int state;
        long serial_from_copy;  // the event's serial, relative to the last copy's request
        bool capture_after;
        bool obscured, valid;
    };
    // An event's serial names the last request the server had handled when it sent the event. A
    // serial equal to the copy's request or later means that the cover came after the copy, which
    // stays valid; one less means that the cover was there first and the copy is spoilt. The steps
    // build on each other, so their order matters.
    const Step steps[] = {
        {"covered after the copy: the copy is whole", VisibilityPartiallyObscured, 0, false, true, true},
        {"a redraw under the cover keeps nothing", VisibilityPartiallyObscured, 1, true, true, false},
        {"uncovered, the next redraw is kept", VisibilityUnobscured, 5, true, false, true},
        {"a cover made before the copy, told late", VisibilityFullyObscured, -1, false, true, false},
        {"uncovered again", VisibilityUnobscured, 5, true, false, true},
        {"a cover long after the copy", VisibilityFullyObscured, 1000, false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        event.state = step.state;
        // The sum is made in signed arithmetic, because one step lies before the copy.
        event.serial = static_cast<unsigned long>(static_cast<long>(scene.capture_request) + step.serial_from_copy);
        xf::retained_visibility(event);
        // The event comes first and the redraw second, as in a program that learns of the change
        // and then paints.
        if (step.capture_after) xf::retained_capture(win_.display, win_.window);
        EXPECT_EQ(scene.obscured, step.obscured);
        EXPECT_EQ(scene.valid, step.valid);
    }

    // Another window's visibility says nothing of this one.
    event.state = VisibilityUnobscured;
    event.serial = scene.capture_request + 10;
    xf::retained_visibility(event);
    xf::retained_capture(win_.display, win_.window);
    ASSERT_TRUE(scene.valid);
    // Serial 0 lies before the copy, so this cover would spoil it if the window were not compared.
    event.window = win_.window + 12345;
    event.state = VisibilityFullyObscured;
    event.serial = 0;
    xf::retained_visibility(event);
    EXPECT_FALSE(scene.obscured);
    EXPECT_TRUE(scene.valid);
}

// A copy that fails leaves no valid buffer. The Windows display layer says
// so in XCopyArea's result; a native server reports it later through the
// error handler, which is not the buffer's business: a case of the Windows
// build alone.
#ifdef _WIN32
TEST_F(Retained, AFailedCopyIsNotValid) {
    xf::retained_scene() = xf::RetainedScene();
    xf::render_mode_state() = 2;
    xf::retained_present(win_.display, win_.window, 0, 0, 0, 0);
    // The record is filled in by hand to match the window and its size, so the capture takes the
    // pixmap for its own and copies into it instead of making a new one.
    xf::RetainedScene& scene = xf::retained_scene();
    // A pixmap of the window's size that does not exist: the copy into it fails.
    scene.pixmap = 0x7FFFFFF0ul;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.window = win_.window;
    xf::retained_capture(win_.display, win_.window);
    EXPECT_FALSE(scene.valid);
    EXPECT_FALSE(xf::retained_present(win_.display, win_.window, 0, 0, kWidth, kHeight));
    // The made-up pixmap id must not stay behind for a later test to copy from.
    scene = xf::RetainedScene();
}
#endif

// ---------------------------------------------------------------- plain shapes

TEST_F(PlainShapes, RoundedFillLeavesTheCornersAlone) {
    // The design is off in this fixture, so the fill uses the plain shapes and no card.
    SStyle style = make_style({200, 100, 50}, {255, 255, 0}, 8, 1);
    const unsigned long bg = rgb(200, 100, 50);
    ASSERT_EQ(style.bg_pixel, bg);
    xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, 20, 20, 120, 80);
    EXPECT_EQ(xf::rounded_fill_rect().by_card, 0);
    // A plain fill is recorded too, with its rectangle; only by_card tells it from a card.
    EXPECT_EQ(xf::rounded_fill_rect().x2, 120);

    // The box is half open: the last filled column is 119 and the last row 79. Pixel (21, 21) has
    // its centre at 21.5, and the arc's centre is at 28, so it is 6.5 * 1.41 = 9.2 away, more than
    // the radius of 8.
    struct Point { int x, y; bool filled; const char* what; } points[] = {
        {20, 20, false, "top-left corner"},      {119, 20, false, "top-right corner"},
        {20, 79, false, "bottom-left corner"},   {119, 79, false, "bottom-right corner"},
        {21, 21, false, "inside the box, outside the arc"},
        {70, 50, true, "centre"},                {20, 50, true, "left edge"},
        {119, 50, true, "right edge"},           {70, 20, true, "top edge"},
        {70, 79, true, "bottom edge"},           {28, 20, true, "where the top-left arc meets the top"},
        {24, 24, true, "on the top-left arc"},
        {19, 50, false, "left of the box"},      {120, 50, false, "right of the box"},
        {70, 19, false, "above the box"},        {70, 80, false, "below the box"},
    };
    for (const Point& p : points) {
        EXPECT_EQ(win_.pixel(p.x, p.y), p.filled ? bg : 0ul) << p.what;
    }
}

// Every pixel whose centre lies clearly inside the rounded box is filled and
// every one clearly outside is left alone. A one-pixel band along the corner
// arcs is left to the rasteriser, and so is the column and row just past the
// box, which the arcs of an X server do not reach but those drawn in a box
// one pixel larger (as GDI draws them) may.
TEST_F(PlainShapes, RoundedFillCoversTheWholeRoundedBox) {
    // Three radii at different places and proportions, each box at least two pixels from the
    // window's edge so that the margin checked round it stays inside the snapshot.
    struct Case { int radius, x1, y1, x2, y2; } cases[] = {
        {8, 20, 20, 120, 80}, {6, 150, 20, 250, 50}, {12, 20, 100, 300, 190},
    };
    for (const Case& c : cases) {
        SStyle style = make_style({200, 100, 50}, {255, 255, 0}, c.radius, 1);
        win_.clear(0);
        xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, c.x1, c.y1, c.x2, c.y2);
        std::vector<unsigned long> shown = win_.snapshot();
        int wrong = 0;
        for (int y = c.y1 - 2; y < c.y2 + 2; ++y) {
            for (int x = c.x1 - 2; x < c.x2 + 2; ++x) {
                // Distances are measured from the pixel's centre to the nearest point of the box
                // shrunk by the radius on each side. Within the radius lies the rounded box. For
                // radius 8 at (20, 20) the corner pixel is 7.5 * 1.41 = 10.6 away and must stay
                // empty.
                double px = x + 0.5, py = y + 0.5;
                double nx = std::min(std::max(px, double(c.x1 + c.radius)), double(c.x2 - c.radius));
                double ny = std::min(std::max(py, double(c.y1 + c.radius)), double(c.y2 - c.radius));
                double dist = std::hypot(px - nx, py - ny);
                bool in_box = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
                unsigned long got = shown[static_cast<std::size_t>(y) * kWidth + x];
                // Pixels between radius - 1 and radius + 1 are not judged. That includes the
                // outermost row: (70, 20) is 7.5 away, more than 7. The test of single points
                // above covers the edges.
                bool inside = in_box && dist <= c.radius - 1;
                // One column and one row wider than the box. Column 120 of a box ending at 120 is
                // 8.5 away, less than 9, and so is tolerated; column 121 must be empty.
                bool near_box = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                bool outside = !near_box || dist >= c.radius + 1;
                if ((inside && got != style.bg_pixel) || (outside && got != 0)) {
                    if (++wrong <= 5) ADD_FAILURE() << "radius " << c.radius << ": pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "radius " << c.radius;
    }
}

TEST_F(PlainShapes, SmallRadiusOrBoxFillsThePlainRectangle) {
    // Two ways to the plain rectangle: corners that would meet or overlap across the shorter side,
    // and no rounding at all.
    struct Case { int radius, x1, y1, x2, y2; } cases[] = {
        {6, 10, 10, 30, 20},  // 2r = 12 >= 10
        {0, 40, 10, 70, 40},  // no radius
    };
    for (const Case& c : cases) {
        SStyle style = make_style({200, 100, 50}, {255, 255, 0}, c.radius, 1);
        win_.clear(0);
        xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, c.x1, c.y1, c.x2, c.y2);
        int w = c.x2 - c.x1, h = c.y2 - c.y1;
        // Every pixel of the box is compared, corners included, and then one neighbour on the
        // right and one on the left.
        std::vector<unsigned long> inside = win_.region(c.x1, c.y1, w, h);
        EXPECT_EQ(inside, std::vector<unsigned long>(static_cast<std::size_t>(w) * h, style.bg_pixel));
        EXPECT_EQ(win_.pixel(c.x2, c.y2 - 1), 0ul);
        EXPECT_EQ(win_.pixel(c.x1 - 1, c.y1), 0ul);
    }
    // An inverted rectangle draws nothing.
    SStyle style = make_style({200, 100, 50}, {255, 255, 0}, 0, 1);
    // From 50 back to 40 the width and height are negative, and X takes sizes as unsigned numbers,
    // so the shape must stop before it asks for them.
    win_.clear(0);
    std::vector<unsigned long> before = win_.snapshot();
    xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, 50, 50, 40, 40);
    EXPECT_EQ(win_.snapshot(), before);
}

TEST_F(PlainShapes, OutlineTracesTheEdges) {
    const unsigned long border = rgb(255, 255, 0);
    SStyle square = make_style({200, 100, 50}, {255, 255, 0}, 0, 1);
    // Outline and fill treat the far edge differently: a fill of this box would end at (59, 49),
    // while the outline passes through (60, 50).
    xf::draw_rounded_outline(win_.display, win_.window, win_.gc, square, 20, 20, 60, 50);
    EXPECT_EQ(win_.pixel(20, 20), border);
    EXPECT_EQ(win_.pixel(60, 50), border);  // the outline includes the far corner
    EXPECT_EQ(win_.pixel(40, 20), border);
    EXPECT_EQ(win_.pixel(40, 35), 0ul);

    win_.clear(0);
    SStyle round = make_style({200, 100, 50}, {255, 255, 0}, 8, 1);
    xf::draw_rounded_outline(win_.display, win_.window, win_.gc, round, 20, 20, 120, 80);
    EXPECT_EQ(win_.pixel(70, 20), border);
    EXPECT_EQ(win_.pixel(120, 50), border);
    EXPECT_EQ(win_.pixel(20, 50), border);
    EXPECT_EQ(win_.pixel(70, 80), border);
    EXPECT_EQ(win_.pixel(20, 20), 0ul);  // the corners are rounded off
    EXPECT_EQ(win_.pixel(120, 80), 0ul);
    EXPECT_EQ(win_.pixel(70, 50), 0ul);
}

TEST_F(PlainShapes, RoundingSwitchedOffByTheEnvironment) {
    // The design is on, so only the environment variable stands between these shapes and the card
    // renderer.
    xf::design_ref().active = true;
    SStyle style = make_style({200, 100, 50}, {255, 255, 0}, 8, 1);
    for (const char* value : {"0", "off"}) {
        // Set inside the loop, so that each value holds for its own pass alone.
        ScopedEnv rounded("TESSEL_ROUNDED", value);
        win_.clear(0);
        xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, 20, 20, 120, 80);
        EXPECT_EQ(xf::rounded_fill_rect().by_card, 0) << value;
        xf::draw_polished(win_.display, win_.window, win_.gc, style, 150, 20, 250, 80);
        xf::draw_polished_control(win_.display, win_.window, win_.gc, style, 150, 100, 250, 130);
        EXPECT_TRUE(xf::card_cache().empty()) << value;
        EXPECT_EQ(win_.pixel(20, 20), 0ul) << value;
        EXPECT_EQ(win_.pixel(70, 50), style.bg_pixel) << value;
        // The middle of the top edge of the polished shape, 150 to 250.
        EXPECT_EQ(win_.pixel(200, 20), style.border_pixel) << value;  // plain outline on top
    }
}

// ---------------------------------------------------------------- cards

TEST_F(Cards, OutlineIsSkippedAfterACardFillOfTheSameRectangle) {
    xf::design_ref().active = true;
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    // The outline is one pixel wide, no more than the border a card already has, so after a card
    // fill it can be left out.
    SStyle thin = make_style({40, 60, 90}, {255, 255, 0}, 8, 1);
    xf::fill_rounded_rect(win_.display, win_.window, win_.gc, thin, 20, 20, 120, 50);
    ASSERT_EQ(xf::rounded_fill_rect().by_card, 1);
    ASSERT_EQ(only_key()->radius, 8);  // radius_for(100, 30, font height)
    // An ordinary fill casts its shadow at half strength: 0.45 * 0.5 = 0.225.
    EXPECT_DOUBLE_EQ(only_key()->shadow_alpha, 0.45 * 0.5);
    std::vector<unsigned long> card = win_.snapshot();
    // The card has rows 0 to 29, so row 15 is 15/29 of the way down: 55 - 17 * 15 / 29 = 46.2,
    // which gives 46.
    EXPECT_EQ(win_.pixel(70, 35), rgb(46, 65, 94));  // row 15 of the gradient (55, 74, 102) to (38, 57, 86)

    // The outline finds its rectangle in the record, draws nothing and resets by_card. The record
    // thus excuses a single outline.
    xf::draw_rounded_outline(win_.display, win_.window, win_.gc, thin, 20, 20, 120, 50);
    EXPECT_EQ(win_.snapshot(), card);
    EXPECT_EQ(xf::rounded_fill_rect().by_card, 0);

    // The record is consumed: a second outline of the same rectangle draws.
    xf::draw_rounded_outline(win_.display, win_.window, win_.gc, thin, 20, 20, 120, 50);
    EXPECT_EQ(win_.pixel(70, 20), thin.border_pixel);

    // Each case breaks one of the conditions for skipping, the width or the rectangle. The record
    // is used up all the same, so it cannot affect a later outline.
    struct Case { int line_width; int x2; const char* what; } cases[] = {
        {2, 120, "a thicker outline adds to the card's border"},
        {1, 121, "another rectangle is always outlined"},
        {0, 119, "line width 0 on another rectangle"},
    };
    for (const Case& c : cases) {
        SStyle style = make_style({40, 60, 90}, {255, 255, 0}, 8, c.line_width);
        win_.clear(0);
        xf::fill_rounded_rect(win_.display, win_.window, win_.gc, style, 20, 20, 120, 50);
        ASSERT_EQ(xf::rounded_fill_rect().by_card, 1);
        xf::draw_rounded_outline(win_.display, win_.window, win_.gc, style, 20, 20, c.x2, 50);
        EXPECT_EQ(win_.pixel(70, 20), style.border_pixel) << c.what;
        EXPECT_EQ(xf::rounded_fill_rect().by_card, 0) << c.what;
    }
}

TEST_F(Cards, BlendedOverAKnownBackground) {
    const unsigned long background = rgb(200, 40, 40);
    // A single background colour lets the expected value of each pixel be worked out from the card
    // image alone.
    win_.clear(background);
    const Srgb top = {30, 60, 90}, bottom = {90, 120, 150}, border = {240, 240, 240};
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 50, 50, 150, 80, 8, top, bottom, border, 1.0,
                              nullptr));
    const xf::CardKey* key = only_key();
    ASSERT_NE(key, nullptr);
    // Strength 1.0 keeps the full 0.45, and a null shadow colour means that of the design.
    EXPECT_DOUBLE_EQ(key->shadow_alpha, 0.45);
    EXPECT_TRUE(key->shadow == xf::design_ref().shadow_rgb);
    const xf::CachedCard& card = xf::card_cache().begin()->second;
    // The image is larger than the card by the padding on each side, which holds the shadow: 100 +
    // 2 * 24 = 148 and 30 + 2 * 24 = 78. It is therefore placed 24 pixels up and left of the card.
    EXPECT_EQ(card.pad, 24);
    EXPECT_EQ(card.width, 148);
    EXPECT_EQ(card.height, 78);
    expect_card_over(win_, card.pixels, card.width, card.height, 50 - 24, 50 - 24, background);

    // Spot checks that do not lean on the blend formula.
    EXPECT_EQ(win_.pixel(100, 65), rgb(61, 91, 121));  // interior, row 15: 15/29 of the way down
    EXPECT_EQ(win_.pixel(10, 10), background);        // beyond the image
    // The card ends at row 79, so row 81 shows shadow over background: the red falls below 200
    // without dropping to 40, and the blue does not rise.
    unsigned long shadow = win_.pixel(100, 81);       // just below the card
    EXPECT_LT(shadow >> 16, 200ul);
    EXPECT_GT(shadow >> 16, 40ul);
    EXPECT_LE(shadow & 0xFF, 40ul);
}

TEST_F(Cards, ClippedToTheDrawable) {
    const unsigned long background = rgb(20, 20, 20);
    win_.clear(background);
    const Srgb top = {200, 200, 220}, bottom = {180, 180, 200}, border = {90, 90, 90};
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, -30, -10, 70, 20, 8, top, bottom, border, 1.0,
                              nullptr));
    const xf::CachedCard& card = xf::card_cache().begin()->second;
    // The image starts at (-54, -34), so only its right and lower part is in the window, up to
    // column 93 and row 43.
    expect_card_over(win_, card.pixels, card.width, card.height, -30 - 24, -10 - 24, background);

    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 280, 170, 380, 200, 8, top, bottom, border, 1.0,
                              nullptr));
    // Row 15 of a card cut off on the right: 200 - 20 * 15 / 29 = 189.7, rounded to 190.
    EXPECT_EQ(win_.pixel(300, 185), rgb(190, 190, 210));

    // Wholly outside: done, and nothing changes.
    win_.clear(background);
    std::vector<unsigned long> before = win_.snapshot();
    // The shadow is out of sight too: the third box starts its image at 345 - 24 = 321 and the
    // fourth at row 225 - 24 = 201. The result is still true, because false would send the caller
    // to the plain shapes.
    struct Box { int x1, y1, x2, y2; } outside[] = {
        {500, 500, 600, 530}, {-200, -200, -150, -170}, {345, 10, 400, 40}, {10, 225, 60, 260},
    };
    for (const Box& b : outside) {
        EXPECT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, b.x1, b.y1, b.x2, b.y2, 8, top, bottom,
                                  border, 1.0, nullptr));
    }
    EXPECT_EQ(win_.snapshot(), before);
}

TEST_F(Cards, OneMissThenOneHit) {
    int hits = xf::cache_hits();
    int misses = xf::cache_misses();
    const Srgb top = {1, 2, 3}, bottom = {4, 5, 6}, border = {7, 8, 9};
    // Both cards measure 100 x 30. The position is not part of the key, so the second one is drawn
    // from the image of the first.
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 110, 40, 8, top, bottom, border, 1.0, nullptr));
    EXPECT_EQ(xf::cache_misses(), misses + 1);
    EXPECT_EQ(xf::cache_hits(), hits);
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 60, 100, 160, 130, 8, top, bottom, border, 1.0, nullptr));
    EXPECT_EQ(xf::cache_misses(), misses + 1);
    EXPECT_EQ(xf::cache_hits(), hits + 1);
    EXPECT_EQ(xf::card_cache().size(), 1u);

    // A different shadow colour or strength is another card.
    const Srgb shadow = {50, 0, 0};
    // Each of these two differs from the first card in one respect only, the shadow's colour or
    // its strength, and each is rendered anew: three misses and three entries.
    xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 110, 40, 8, top, bottom, border, 1.0, &shadow);
    xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 110, 40, 8, top, bottom, border, 0.5, nullptr);
    EXPECT_EQ(xf::cache_misses(), misses + 3);
    EXPECT_EQ(xf::card_cache().size(), 3u);
}

TEST_F(Cards, RadiusIsCappedAtHalfTheShorterSide) {
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 110, 40, 40, {1, 1, 1}, {1, 1, 1},
                              {1, 1, 1}, 1.0, nullptr));
    ASSERT_NE(only_key(), nullptr);
    // The shorter side is 30, so the radius of 40 is cut to 15. The key holds the capped value,
    // and all larger radii at this size share one image.
    EXPECT_EQ(only_key()->radius, 15);
    EXPECT_EQ(only_key()->width, 100);
    EXPECT_EQ(only_key()->height, 30);
}

TEST_F(Cards, TwoPixelSizesAreRefused) {
    std::vector<unsigned long> before = win_.snapshot();
    // A side of 2 pixels is refused in either direction, as are empty and inverted boxes, while 3
    // x 3 is drawn.
    struct Box { int x1, y1, x2, y2; bool drawn; } boxes[] = {
        {10, 10, 12, 110, false}, {10, 10, 110, 12, false}, {10, 10, 10, 10, false},
        {50, 50, 40, 80, false},  {10, 10, 13, 13, true},
    };
    for (const Box& b : boxes) {
        EXPECT_EQ(xf::draw_card(win_.display, win_.window, win_.gc, b.x1, b.y1, b.x2, b.y2, 8, {200, 200, 200},
                                {200, 200, 200}, {200, 200, 200}, 1.0, nullptr),
                  b.drawn)
            << b.x1 << "," << b.y1 << "-" << b.x2 << "," << b.y2;
    }
    EXPECT_EQ(xf::card_cache().size(), 1u);  // refusals render nothing
    EXPECT_NE(win_.snapshot(), before);      // the 3 x 3 card did draw
}

TEST_F(Cards, CacheIsEmptiedWholesale) {
    xf::CardCache& cache = xf::card_cache();
    xf::CardKey filler{};
    // Widths from 1000 upwards give each filler a key of its own, far from the real cards below.
    for (std::size_t i = 0; i < xf::kCardCacheLimit; ++i) {
        filler.width = static_cast<int>(i) + 1000;
        cache[filler] = xf::CachedCard();
    }
    const Srgb c = {100, 100, 100};
    // As with the text widths, the size is tested before storing: the first card makes 1025
    // entries, the second finds too many and empties the cache.
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 40, 40, 8, c, c, c, 1.0, nullptr));
    EXPECT_EQ(cache.size(), xf::kCardCacheLimit + 1);  // 1024 entries are not yet too many
    ASSERT_TRUE(xf::draw_card(win_.display, win_.window, win_.gc, 10, 10, 41, 40, 8, c, c, c, 1.0, nullptr));
    EXPECT_EQ(cache.size(), 1u);
    // 41 - 10 = 31 is the width of the second card, so the entry left is the newest one.
    EXPECT_EQ(cache.begin()->first.width, 31);
}

TEST_F(Cards, PolishedShapesUseTheirOwnRadiusAndStrength) {
    xf::design_ref().active = true;
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    SStyle style = make_style({40, 60, 90}, {255, 255, 0}, 3, 1);
    // The radii expected below are those for a font of at most 16 pixels, so a taller "fixed" is
    // reported here first.
    ASSERT_LE(xf::font_height(style), 16);

    xf::draw_polished(win_.display, win_.window, win_.gc, style, 10, 10, 310, 110);
    ASSERT_NE(only_key(), nullptr);
    // The style's own radius of 3 plays no part: 16 * 1.1 = 17.6 is rounded to 18.
    EXPECT_EQ(only_key()->radius, 18);  // a large surface: 16 x 1.1
    EXPECT_DOUBLE_EQ(only_key()->shadow_alpha, 0.45);
    // Since no record is made, an outline drawn afterwards on the same rectangle is not skipped.
    EXPECT_EQ(xf::rounded_fill_rect().by_card, 0);  // the polished card leaves the record alone
    EXPECT_TRUE(only_key()->top == xf::card_top_color(style.bg));
    EXPECT_TRUE(only_key()->bottom == xf::card_bottom_color(style.bg));

    // Emptied so that only_key() can find the control's card, and the old key is not read again.
    xf::card_cache().clear();
    // The same 300 x 100 as the surface above, so the smaller radius comes from the kind of shape
    // and not from its size.
    xf::draw_polished_control(win_.display, win_.window, win_.gc, style, 10, 120, 310, 220);
    ASSERT_NE(only_key(), nullptr);
    EXPECT_EQ(only_key()->radius, 8);  // controls ignore their size

    // Lightened by 7 %, darkened by 5 %, each rounded to nearest.
    EXPECT_TRUE(xf::card_top_color({40, 60, 90}) == (Srgb{55, 74, 102}));
    EXPECT_TRUE(xf::card_bottom_color({40, 60, 90}) == (Srgb{38, 57, 86}));
}

TEST_F(Cards, DrawOnAPixmap) {
    // The pixmap takes the screen's depth because XCopyArea needs the same depth on both sides.
    Pixmap pixmap = XCreatePixmap(win_.display, win_.window, 64, 48,
                                  static_cast<unsigned>(DefaultDepth(win_.display, win_.screen)));
    ASSERT_NE(pixmap, 0ul);
    XSetForeground(win_.display, win_.gc, rgb(0, 0, 80));
    // A new pixmap has undefined contents, so it is painted before the card is blended over it.
    XFillRectangle(win_.display, pixmap, win_.gc, 0, 0, 64, 48);
    ASSERT_TRUE(xf::draw_card(win_.display, pixmap, win_.gc, 10, 10, 54, 38, 6, {250, 0, 0}, {250, 0, 0},
                              {250, 0, 0}, 1.0, nullptr));
    // The pixels are read from the window, so the result is copied there first.
    XCopyArea(win_.display, pixmap, win_.window, win_.gc, 0, 0, 64, 48, 0, 0);
    EXPECT_EQ(win_.pixel(32, 24), rgb(250, 0, 0));
    // This pixel belongs to the card's padding, which starts at 10 - 24 = -14, but the shadow
    // leaves it unchanged.
    EXPECT_EQ(win_.pixel(1, 1), rgb(0, 0, 80));
    XFreePixmap(win_.display, pixmap);
}
