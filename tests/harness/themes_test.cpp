// The theme catalogue: its listing, lookup, and the design record each
// theme produces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness_test_support.h"
#include "tessel/draw/design.h"
#include "tessel/harness/themes.h"

namespace {

TEST(Themes, ListingText) { EXPECT_EQ(tsl_theme_listing(), read_expected("theme_listing.txt")); }

TEST(Themes, LookupIsExact) {
    for (const TslTheme& theme : kTslThemes) {
        SCOPED_TRACE(theme.name);
        EXPECT_EQ(tsl_theme_find(theme.name), &theme);
    }
    for (const char* name : {"Nord", "NORD", "nord ", " nord", "nor", "nordx", "", "github"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tsl_theme_find(name), nullptr);
    }
    EXPECT_EQ(tsl_theme_find(nullptr), nullptr);
}

// What each theme writes into the design record: its background as the
// shadow colour, and the two accents picked from its accent and palette.
TEST(Themes, DesignForEveryTheme) {
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    const struct {
        const char* name;
        Srgb bg;
        Srgb accent;
        Srgb accent_alt;
        bool dark;
    } cases[] = {
        {"github-dark", {13, 17, 23}, {188, 140, 255}, {247, 120, 186}, true},
        {"one-dark", {40, 44, 52}, {198, 120, 221}, {224, 108, 117}, true},
        {"dracula", {40, 42, 54}, {189, 147, 249}, {255, 121, 198}, true},
        {"monokai", {39, 40, 34}, {174, 129, 255}, {249, 38, 114}, true},
        {"tokyo-night", {26, 27, 38}, {187, 154, 247}, {247, 118, 142}, true},
        {"catppuccin-mocha", {30, 30, 46}, {137, 180, 250}, {243, 139, 168}, true},
        {"nord", {46, 52, 64}, {129, 161, 193}, {180, 142, 173}, true},
        {"solarized-dark", {0, 43, 54}, {108, 113, 196}, {211, 54, 130}, true},
        {"gruvbox-dark", {40, 40, 40}, {211, 134, 155}, {235, 219, 178}, true},
        {"github-light", {255, 255, 255}, {130, 80, 223}, {191, 57, 137}, false},
        {"catppuccin-latte", {239, 241, 245}, {136, 57, 239}, {234, 118, 203}, false},
        {"solarized-light", {253, 246, 227}, {108, 113, 196}, {211, 54, 130}, false},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<size_t>(kTslThemeCount));
    for (int i = 0; i < kTslThemeCount; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The table is in catalogue order, which is also the listing's order.
        EXPECT_STREQ(kTslThemes[i].name, c.name);
        EXPECT_EQ(kTslThemes[i].dark, c.dark);
        reset_process_state();
        tsl_apply_design(&kTslThemes[i]);
        const xf::Design& d = xf::design_ref();
        EXPECT_TRUE(d.active);
        EXPECT_EQ(d.accent, c.accent);
        EXPECT_EQ(d.accent_alt, c.accent_alt);
        EXPECT_EQ(d.shadow_rgb, c.bg);
        EXPECT_DOUBLE_EQ(d.shadow_alpha, c.dark ? 0.45 : 0.18);
    }
    reset_process_state();
}

// github-dark's colours are the record's built-in ones, so applying it must
// change nothing but the switch.
TEST(Themes, GithubDarkDesignEqualsTheDefaultsSwitchedOn) {
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    reset_process_state();
    tsl_apply_design(tsl_theme_find("github-dark"));
    xf::Design expected;
    expected.active = true;
    const xf::Design& d = xf::design_ref();
    EXPECT_EQ(d.active, expected.active);
    EXPECT_EQ(d.radius_scale_large, expected.radius_scale_large);
    EXPECT_EQ(d.radius_scale_small, expected.radius_scale_small);
    EXPECT_EQ(d.inset_scale_large, expected.inset_scale_large);
    EXPECT_EQ(d.inset_scale, expected.inset_scale);
    EXPECT_EQ(d.radius, expected.radius);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.spare_metrics[i], expected.spare_metrics[i]) << i;
    EXPECT_EQ(d.border_width, expected.border_width);
    EXPECT_EQ(d.shadow_dy, expected.shadow_dy);
    EXPECT_EQ(d.shadow_blur, expected.shadow_blur);
    EXPECT_EQ(d.shadow_alpha, expected.shadow_alpha);
    EXPECT_EQ(d.top_lighten, expected.top_lighten);
    EXPECT_EQ(d.bottom_darken, expected.bottom_darken);
    EXPECT_EQ(d.shadow_rgb, expected.shadow_rgb);
    EXPECT_EQ(d.accent, expected.accent);
    EXPECT_EQ(d.accent_alt, expected.accent_alt);
    reset_process_state();
}

// Only the exact texts "0" and "off" keep the rounded look off.
TEST(Themes, TesselRoundedSwitch) {
    const struct {
        const char* value;  // null: unset
        bool active;
    } cases[] = {
        {"0", false}, {"off", false}, {nullptr, true}, {"OFF", true}, {"Off", true},
        {"false", true}, {"1", true}, {"00", true}, {"off ", true}, {"", true},
    };
    for (const auto& c : cases) {
        if (c.value != nullptr && c.value[0] == '\0' && !kEnvCanBeEmpty) continue;
        SCOPED_TRACE(c.value != nullptr ? std::string("'") + c.value + "'" : std::string("(unset)"));
        ScopedEnv rounded("TESSEL_ROUNDED", c.value);
        reset_process_state();
        tsl_apply_design(tsl_theme_find("nord"));
        EXPECT_EQ(xf::design_ref().active, c.active);
        // Left inactive, the record keeps every default, colours included.
        if (!c.active) {
            EXPECT_EQ(xf::design_ref().accent, (Srgb{188, 140, 255}));
        }
    }
    reset_process_state();
}

TEST(Themes, NoThemeLeavesTheDesignAlone) {
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    reset_process_state();
    tsl_apply_design(nullptr);
    EXPECT_FALSE(xf::design_ref().active);
    EXPECT_EQ(tsl_theme_active_ref(), nullptr);
}

// The pick rules on made-up themes: ties go to the earlier candidate, the
// second accent never repeats the first, and with nothing left it falls
// back to the theme's own accent.
TEST(Themes, AccentPickRules) {
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    auto theme_of = [](TslColor accent, TslColor fill) {
        TslTheme theme{};
        theme.name = "test";
        theme.accent = accent;
        for (TslColor& c : theme.palette) c = fill;
        return theme;
    };
    const TslColor grey = {0, 0, 0};
    {
        SCOPED_TRACE("tie for the accent");
        // (150, 90, 255) +-10 in red: the same distance either way.
        TslTheme theme = theme_of({160, 90, 255}, grey);
        theme.palette[2] = {140, 90, 255};
        reset_process_state();
        tsl_apply_design(&theme);
        EXPECT_EQ(xf::design_ref().accent, (Srgb{160, 90, 255}));
    }
    {
        SCOPED_TRACE("second accent skips every copy of the first");
        TslTheme theme = theme_of({150, 90, 255}, grey);
        theme.palette[0] = {150, 90, 255};  // nearest to the second target too, but equal to the accent
        theme.palette[1] = {200, 100, 200};
        reset_process_state();
        tsl_apply_design(&theme);
        EXPECT_EQ(xf::design_ref().accent, (Srgb{150, 90, 255}));
        EXPECT_EQ(xf::design_ref().accent_alt, (Srgb{200, 100, 200}));
    }
    {
        SCOPED_TRACE("tie for the second accent");
        TslTheme theme = theme_of({150, 90, 255}, grey);
        theme.palette[3] = {245, 105, 180};
        theme.palette[6] = {255, 115, 180};
        reset_process_state();
        tsl_apply_design(&theme);
        EXPECT_EQ(xf::design_ref().accent_alt, (Srgb{245, 105, 180}));
    }
    {
        SCOPED_TRACE("all candidates equal");
        TslTheme theme = theme_of({10, 20, 30}, {10, 20, 30});
        reset_process_state();
        tsl_apply_design(&theme);
        EXPECT_EQ(xf::design_ref().accent, (Srgb{10, 20, 30}));
        EXPECT_EQ(xf::design_ref().accent_alt, (Srgb{10, 20, 30}));
    }
    reset_process_state();
}

}  // namespace

namespace {

bool same(TslColor a, TslColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The list's selected row on the theme's surface. Where the theme's own
// selection shows (nine themes) it is kept, so their pictures stay as they
// were; where it equals or nearly equals the surface, the surface moved 30 %
// of the way to the accent (values worked out by hand, rounded).
TEST(Themes, SelectionShowsOnTheSurface) {
    const struct {
        const char* theme;
        TslColor expected;
    } cases[] = {
        {"github-dark", {31, 111, 235}},      {"one-dark", {62, 68, 81}},
        {"dracula", {68, 71, 90}},            {"monokai", {73, 72, 62}},
        {"tokyo-night", {62, 77, 115}},       {"catppuccin-mocha", {69, 71, 90}},
        {"nord", {67, 76, 94}},               {"solarized-dark", {16, 80, 109}},
        {"gruvbox-dark", {80, 73, 69}},       {"github-light", {221, 244, 255}},
        {"catppuccin-latte", {204, 208, 218}}, {"solarized-light", {178, 204, 212}},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<size_t>(kTslThemeCount));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        const TslTheme* theme = tsl_theme_find(c.theme);
        ASSERT_NE(theme, nullptr);
        const TslColor got = tsl_visible_selection(theme->selection, theme->surface, theme->accent, theme->fg);
        EXPECT_TRUE(same(got, c.expected)) << int(got.r) << "," << int(got.g) << "," << int(got.b);
        EXPECT_FALSE(same(got, theme->surface));
    }
    // An accent as close to the background as the selection: towards the text colour.
    const TslColor grey{100, 100, 100};
    EXPECT_TRUE(same(tsl_visible_selection(grey, grey, {104, 100, 100}, {200, 200, 200}), {130, 130, 130}));
}

}  // namespace
