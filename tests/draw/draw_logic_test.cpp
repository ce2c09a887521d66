// The drawing rules that need no display: the radius rule, the rounded hit
// test, text fitting, the render-mode and cache switches, and the card
// rasterisers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tessel/draw/caches.h"
#include "tessel/draw/card.h"
#include "tessel/draw/design.h"
#include "tessel/draw/shapes.h"
#include "tests/draw/draw_test_support.h"

using drawtest::ScopedEnv;

namespace {

// Runs a test with the rounded design switched on and restores the record.
class RoundedDesign : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = xf::design_ref();
        xf::design_ref() = xf::Design();
        xf::design_ref().active = true;
    }
    void TearDown() override { xf::design_ref() = saved_; }

private:
    xf::Design saved_;
};

std::uint32_t alpha_of(std::uint32_t p) { return p >> 24; }
std::uint32_t rgb_of(std::uint32_t p) { return p & 0xFFFFFFu; }

xf::CardSpec default_spec(int w, int h) {
    xf::CardSpec spec;
    spec.width = w;
    spec.height = h;
    spec.radius = 8;
    spec.border_width = 1;
    spec.shadow_dy = 6;
    spec.shadow_blur = 16;
    spec.shadow_alpha = 0.45;
    spec.top = {10, 20, 30};
    spec.bottom = {110, 220, 130};
    spec.border = {250, 250, 250};
    spec.shadow = {13, 17, 23};
    return spec;
}

}  // namespace

TEST(RadiusFor, DefaultDesignTable) {
    xf::Design saved = xf::design_ref();
    xf::design_ref() = xf::Design();
    struct Case { int w, h, r, expected; } cases[] = {
        {100, 30, 0, 8},     // 16 x 0.5
        {300, 40, 0, 18},    // wide: 16 x 1.1 = 17.6
        {100, 90, 0, 18},    // tall
        {299, 89, 0, 8},     // just below both large thresholds
        {10, 10, 0, 5},      // half the shorter side
        {20, 10, 0, 5},
        {200, 60, 60, 20},   // the minimum is capped at 40 before scaling
        {100, 30, 60, 15},   // half the height
        {100, 30, 20, 10},   // a minimum above the design radius counts
        {0, 30, 0, 0},
        {-4, 30, 0, 0},      // never negative
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::radius_for(c.w, c.h, c.r), c.expected) << c.w << "x" << c.h << " min " << c.r;
    }
    xf::design_ref() = saved;
}

TEST_F(RoundedDesign, RoundedContainsTable) {
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    // A 100 x 30 box at (10, 20) with radius 8.
    struct Case { int px, py; bool inside; const char* what; } cases[] = {
        {10, 20, false, "top-left corner pixel is cut off"},
        {110, 50, false, "bottom-right corner pixel is cut off"},
        {110, 20, false, "top-right corner pixel"},
        {10, 50, false, "bottom-left corner pixel"},
        {18, 20, true, "top edge where the arc meets it"},
        {10, 28, true, "left edge where the arc meets it"},
        {12, 22, false, "inside the box, outside the arc"},
        {13, 23, true, "on the arc: 5*5 + 5*5 <= 8*8"},
        {60, 35, true, "centre"},
        {9, 35, false, "one pixel left of the box"},
        {111, 35, false, "one pixel right of the box"},
        {60, 19, false, "one pixel above"},
        {60, 51, false, "one pixel below"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::rounded_contains(c.px, c.py, 10, 20, 110, 50, 8), c.inside) << c.what;
    }
    // A radius beyond half the shorter side is limited to it.
    EXPECT_TRUE(xf::rounded_contains(25, 35, 10, 20, 110, 50, 40));
    EXPECT_FALSE(xf::rounded_contains(12, 22, 10, 20, 110, 50, 40));
}

TEST_F(RoundedDesign, RoundedContainsWithoutRounding) {
    struct Env { const char* value; bool rounded; } envs[] = {
        {nullptr, true}, {"1", true}, {"OFF", true}, {"", true}, {"0", false}, {"off", false},
    };
    for (const Env& e : envs) {
        ScopedEnv rounded("TESSEL_ROUNDED", e.value);
        EXPECT_EQ(xf::rounded_active(), e.rounded) << (e.value ? e.value : "(unset)");
        // The box corners count only when rounding is off; r <= 0 never rounds.
        EXPECT_EQ(xf::rounded_contains(10, 20, 10, 20, 110, 50, 8), !e.rounded);
        EXPECT_EQ(xf::rounded_contains(110, 50, 10, 20, 110, 50, 8), !e.rounded);
        EXPECT_TRUE(xf::rounded_contains(10, 20, 10, 20, 110, 50, 0));
        EXPECT_FALSE(xf::rounded_contains(9, 20, 10, 20, 110, 50, 8));
        EXPECT_FALSE(xf::rounded_contains(10, 51, 10, 20, 110, 50, 0));
    }
    xf::design_ref().active = false;
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    EXPECT_FALSE(xf::rounded_active());
    EXPECT_TRUE(xf::rounded_contains(10, 20, 10, 20, 110, 50, 8));
}

TEST(FitText, WithoutFontTable) {
    SStyle style;  // no font: 8 pixels per byte
    struct Case { const char* text; int max_width; const char* expected; } cases[] = {
        {"abcdefgh", 64, "abcdefgh"},   // fits exactly
        {"abcdefgh", 100, "abcdefgh"},
        {"abcdefgh", 63, "abcd..."},    // (4 + 3) x 8 = 56
        {"abcdefgh", 40, "ab..."},
        {"abcdefgh", 24, "..."},        // only the ellipsis fits
        {"abcdefgh", 31, "..."},
        {"abcdefgh", 23, "ab"},         // not even the ellipsis: cut without it
        {"abcdefgh", 7, ""},
        {"abcdefgh", 0, ""},
        {"abcdefgh", -5, ""},
        {"", 10, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::fit_text(style, c.text, c.max_width), c.expected) << c.text << " in " << c.max_width;
    }
    // Whole characters go: where a byte at a time would stop inside a
    // character, the shortened text ends before it (8 pixels a byte here).
    struct ByCharacter { const char* text; int max_width; const char* fitted; const char* shortened; };
    const ByCharacter by_character[] = {
        {"a\xc3\xa9zzzzzzz", 16, "a", ".."},                            // not "a\xc3"
        {"a\xc3\xa9zzzzzzz", 48, "a\xc3\xa9...", "a\xc3\xa9z.."},
        {"a\xc3\xa9zzzzzzz", 40, "a...", "a\xc3\xa9.."},                // 2 bytes fit, the character does not
        {"\xe6\x97\xa5\xe6\x97\xa5zzzz", 64, "\xe6\x97\xa5...", "\xe6\x97\xa5\xe6\x97\xa5.."},
        {"\xf0\x9f\x98\x80zzzzzzzz", 48, "...", "\xf0\x9f\x98\x80.."},
        {"ab\xe9zzzzzzzz", 48, "ab\xe9...", "ab\xe9z.."},               // an invalid byte is one character
    };
    for (const ByCharacter& c : by_character) {
        EXPECT_EQ(xf::fit_text(style, c.text, c.max_width), c.fitted) << c.text << " in " << c.max_width;
        EXPECT_EQ(xf::shorten_text(style, c.text, c.max_width, ".."), c.shortened) << c.text << " in " << c.max_width;
    }
}

// Middle shortening keeps a text's start and end, 8 pixels a byte here.
TEST(ShortenMiddle, WithoutFontTable) {
    SStyle style;
    const char* const path = "/home/me/pictures/holiday/photos/2024";  // 37 bytes, 296 pixels
    struct Case {
        const char* text;
        int max_width;
        const char* separators;
        const char* expected;
    } cases[] = {
        {path, 296, "/\\", path},                          // fits exactly
        {path, 400, "/\\", path},
        {path, 192, "/\\", "/home/me/.../photos/2024"},    // whole components at both ends
        {path, 192, "", "/home/me/p...photos/2024"},       // by characters: 10 + 3 + 11 bytes
        {path, 120, "/\\", "/home/.../2024"},              // the end "s/2024" starts at its separator
        {path, 32, "/\\", "...4"},                         // no room for a start
        {path, 24, "/\\", "..."},                          // only the mark fits
        {path, 20, "/\\", "..."},                          // not even the mark: it alone, as shorten_text
        {path, 256, "/\\", "/home/me/.../holiday/photos/2024"},  // the end first, the start in what is left
        {"/a/b/c/day-5/camera/originals", 200, "/", "/a/b/.../camera/originals"},
        {"/home/me/pictures/2019-summer-holiday/day-5/camera/originals", 360, "/",
         "/home/me/pictures/.../day-5/camera/originals"},
        {"/abcdefghijklmnop/tail.txt", 120, "/", "/.../tail.txt"},    // a long first component is not kept
        {"/abcdefghijklmnop/tail.txt", 64, "/", "/a...txt"},          // no component fits: by characters
        {"abcdefghijklmnopqrstuvwxyz/", 80, "/", "abc...xyz/"},       // a last-byte separator begins nothing
        {"relative/dir/with/many/parts", 128, "/", ".../many/parts"},  // no room for the first component
        {"C:\\Users\\me\\Pictures\\2024\\trip", 160, "/\\", "C:\\...\\2024\\trip"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 56, "", "\xc3\xa9...\xc3\xa9"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 48, "", "...\xc3\xa9"},  // never half a character
        {"", 0, "/", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = xf::shorten_middle(style, c.text, c.max_width, "...", c.separators);
        EXPECT_EQ(shown, c.expected) << c.text << " in " << c.max_width;
        if (std::string(c.expected).size() > 3) {
            EXPECT_LE(static_cast<int>(shown.size()) * 8, c.max_width) << c.text << " in " << c.max_width;
        }
    }
    EXPECT_EQ(xf::shorten_middle(style, path, 200, ".."), "/home/me/pi../photos/2024") << "the mark is the caller's";
}

TEST(RenderMode, NamesMapExactly) {
    struct Case { const char* name; int mode; } cases[] = {
        {"immediate", 0}, {"dirty", 1}, {"retained", 2}, {"prerender", 2}, {"Dirty", 2},
        {"IMMEDIATE", 2}, {"", 2},      {"dirty ", 2},   {nullptr, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::render_mode_from_name(c.name), c.mode) << (c.name ? c.name : "(null)");
    }
}

// The mode is read from the environment by the first call of the accessor,
// so each case runs in a fresh process.
TEST(RenderModeDeathTest, FirstUseReadsTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case { const char* value; int mode; } cases[] = {
        {nullptr, 2}, {"immediate", 0}, {"dirty", 1}, {"retained", 2}, {"prerender", 2}, {"DIRTY", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                drawtest::set_env("TESSEL_RENDER_MODE", c.value);
                int mode = xf::render_mode_state();
                drawtest::set_env("TESSEL_RENDER_MODE", "immediate");
                // Read once: a later change of the variable has no effect.
                std::exit(xf::render_mode_state() == mode && !xf::prerender_state() ? mode : 100);
            },
            ::testing::ExitedWithCode(c.mode), "")
            << (c.value ? c.value : "(unset)");
    }
}

TEST(CacheSwitch, ReadOnceFromTheEnvironment) {
    struct Case { const char* value; bool caching; } cases[] = {
        {nullptr, true}, {"1", false}, {"on", false}, {"ON", true}, {"On", true},
        {"0", true},     {"off", true}, {"", true},   {"1 ", true}, {"yes", true},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TESSEL_NO_CACHE", c.value);
        xf::no_cache() = -1;
        EXPECT_EQ(xf::caching_enabled(), c.caching) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(xf::no_cache(), c.caching ? 0 : 1);
        // Fixed once consulted.
        drawtest::set_env("TESSEL_NO_CACHE", c.caching ? "1" : "0");
        EXPECT_EQ(xf::caching_enabled(), c.caching);
    }
    xf::no_cache() = -1;
}

TEST(TextWidth, NullFontAndKeys) {
    int hits = xf::text_cache_hits();
    int misses = xf::text_cache_misses();
    EXPECT_EQ(xf::text_width_cached(nullptr, "hello"), 40);
    EXPECT_EQ(xf::text_width_cached(nullptr, ""), 0);
    EXPECT_EQ(xf::text_cache_hits(), hits);  // neither cached nor counted
    EXPECT_EQ(xf::text_cache_misses(), misses);

    XFontStruct font{};
    font.fid = 12;
    EXPECT_EQ(xf::text_width_key(&font, "OK"), std::string("12\0OK", 5));
    font.fid = 4000000000u;
    EXPECT_EQ(xf::text_width_key(&font, ""), std::string("4000000000\0", 11));
    // The NUL keeps (fid 1, "2x") and (fid 12, "x") apart.
    XFontStruct other{};
    other.fid = 1;
    font.fid = 12;
    EXPECT_NE(xf::text_width_key(&other, "2x"), xf::text_width_key(&font, "x"));
}

TEST(Colours, PackingKeepsTheLowBytes) {
    EXPECT_EQ(xf::pack_rgb(0x12, 0x34, 0x56), 0x123456ul);
    EXPECT_EQ(xf::pack_rgb(256 + 1, -1, 511), 0x01FFFFul);
}

TEST(CardRaster, ImageSizesAndPads) {
    struct Case { int w, h, dy, blur; double alpha; int pad, image_w, image_h; } cases[] = {
        {100, 30, 6, 16, 0.45, 24, 148, 78},
        {100, 30, 6, 16, 0.18, 24, 148, 78},
        {100, 30, -6, 16, 0.45, 24, 148, 78},  // the offset counts by its size
        {100, 30, 6, 16, 0.0, 2, 104, 34},     // no shadow, no shadow margin
        {3, 3, 6, 16, 0.45, 24, 51, 51},
        {3, 3, 0, 0, 0.0, 2, 7, 7},
    };
    for (const Case& c : cases) {
        xf::CardSpec spec = default_spec(c.w, c.h);
        spec.shadow_dy = c.dy;
        spec.shadow_blur = c.blur;
        spec.shadow_alpha = c.alpha;
        EXPECT_EQ(xf::card_pad(spec), c.pad);
        int w = 0, h = 0;
        std::vector<std::uint32_t> argb = xf::render_card_rgba(spec, w, h);
        EXPECT_EQ(w, c.image_w);
        EXPECT_EQ(h, c.image_h);
        EXPECT_EQ(argb.size(), static_cast<std::size_t>(c.image_w) * c.image_h);
        int ow = 0, oh = 0;
        std::vector<std::uint32_t> opaque = xf::render_card(spec, ow, oh);
        EXPECT_EQ(ow, c.image_w);
        EXPECT_EQ(oh, c.image_h);
        EXPECT_EQ(opaque.size(), argb.size());
    }
    int w = 1, h = 1;
    EXPECT_TRUE(xf::render_card_rgba(default_spec(0, 30), w, h).empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(CardRaster, InteriorIsTheRowColour) {
    xf::CardSpec spec = default_spec(100, 30);
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb = xf::render_card_rgba(spec, w, h);
    const int pad = 24;
    auto at = [&](int x, int y) { return argb[static_cast<std::size_t>(y + pad) * w + (x + pad)]; };
    // Row 15: t = 15/29, so 10 + 100t = 61.7, 20 + 200t = 123.4, 30 + 100t = 81.7.
    EXPECT_EQ(at(50, 15), 0xFF3E7B52u);
    // The gradient ends: row 0 is the border band, so look one row in.
    EXPECT_EQ(rgb_of(at(50, 1)), (13u << 16) | (27u << 8) | 33u);   // t = 1/29
    EXPECT_EQ(rgb_of(at(50, 28)), (107u << 16) | (213u << 8) | 127u);  // t = 28/29
    // Every pixel clear of the corners and the border band is opaque row colour.
    for (int y = 2; y < 28; ++y) {
        for (int x = 9; x < 91; ++x) ASSERT_EQ(alpha_of(at(x, y)), 255u) << x << "," << y;
    }
}

TEST(CardRaster, RimIsAntiAliased) {
    xf::CardSpec spec = default_spec(100, 30);
    spec.shadow_alpha = 0.0;
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb = xf::render_card_rgba(spec, w, h);
    const int pad = 2;
    auto at = [&](int x, int y) { return argb[static_cast<std::size_t>(y + pad) * w + (x + pad)]; };
    // On the corner arc the coverage is partial: neither transparent nor opaque.
    const int arc[][2] = {{2, 2}, {1, 3}, {3, 1}, {97, 27}, {98, 26}};
    for (const auto& p : arc) {
        std::uint32_t a = alpha_of(at(p[0], p[1]));
        EXPECT_GT(a, 0u) << p[0] << "," << p[1];
        EXPECT_LT(a, 255u) << p[0] << "," << p[1];
    }
    EXPECT_EQ(alpha_of(at(0, 0)), 0u);    // the corner itself is outside the arc
    EXPECT_EQ(alpha_of(at(-1, 15)), 0u);  // no shadow, nothing outside
    EXPECT_EQ(alpha_of(at(0, 15)), 255u); // the straight edge is covered
    // The edge pixel's centre lies half way into the one-pixel border band:
    // half row colour (62, 123, 82), half border (250, 250, 250).
    EXPECT_EQ(rgb_of(at(0, 15)), (156u << 16) | (187u << 8) | 166u);

    // With a shadow the margin below the card is partly dark and transparent far out.
    spec.shadow_alpha = 0.45;
    argb = xf::render_card_rgba(spec, w, h);
    const int spad = 24;
    auto sat = [&](int x, int y) { return argb[static_cast<std::size_t>(y + spad) * w + (x + spad)]; };
    std::uint32_t below = sat(50, 31);
    EXPECT_GT(alpha_of(below), 0u);
    EXPECT_LT(alpha_of(below), 255u);
    EXPECT_EQ(rgb_of(below), 0u);  // pure shadow darkens towards black
    EXPECT_EQ(sat(-24, -24), 0u);
    EXPECT_GT(alpha_of(sat(50, 31)), alpha_of(sat(50, 40)));  // fades with distance
}

TEST(CardRaster, OpaqueVariantIsOverTheShadowColour) {
    xf::CardSpec spec = default_spec(100, 30);
    int w = 0, h = 0;
    std::vector<std::uint32_t> opaque = xf::render_card(spec, w, h);
    const int pad = 24;
    auto at = [&](int x, int y) { return opaque[static_cast<std::size_t>(y + pad) * w + (x + pad)]; };
    for (std::uint32_t p : opaque) ASSERT_EQ(p >> 24, 0u);
    EXPECT_EQ(at(50, 15), 0x3E7B52u);
    EXPECT_EQ(at(-24, -24), 0x0D1117u);  // beyond the shadow: the backdrop itself
    std::uint32_t below = at(50, 31);    // in the shadow: the backdrop darkened
    EXPECT_LT((below >> 16) & 255u, 13u);
    EXPECT_LT(below & 255u, 23u);
}

TEST(CardKey, EveryFieldTakesPartInEqualityAndHash) {
    const xf::CardSpec base = default_spec(100, 30);
    const xf::CardKey key = base;
    xf::CardKeyHash hash;
    EXPECT_EQ(key, base);
    EXPECT_EQ(hash(key), hash(base));
    void (*changes[])(xf::CardSpec&) = {
        [](xf::CardSpec& s) { s.width++; },        [](xf::CardSpec& s) { s.height++; },
        [](xf::CardSpec& s) { s.radius++; },       [](xf::CardSpec& s) { s.border_width++; },
        [](xf::CardSpec& s) { s.shadow_dy++; },    [](xf::CardSpec& s) { s.shadow_blur++; },
        [](xf::CardSpec& s) { s.shadow_alpha = 0.18; }, [](xf::CardSpec& s) { s.top.g++; },
        [](xf::CardSpec& s) { s.bottom.b++; },     [](xf::CardSpec& s) { s.border.r++; },
        [](xf::CardSpec& s) { s.shadow.r++; },
    };
    int field = 0;
    for (auto change : changes) {
        xf::CardSpec spec = base;
        change(spec);
        const xf::CardKey& other = spec;
        EXPECT_FALSE(other == key) << "field " << field;
        EXPECT_NE(hash(other), hash(key)) << "field " << field;
        ++field;
    }
    // The hash of a key with no shadow starts from the documented seed, so it
    // stays the same across builds and runs.
    xf::CardKey zero{};
    std::uint64_t expected = 0x14650fb0739d0383ULL;
    for (int i = 0; i < 11; ++i) expected *= 0x100000001b3ULL;
    EXPECT_EQ(static_cast<std::uint64_t>(hash(zero)), expected);
}
