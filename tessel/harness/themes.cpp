/*
 * Picks two accents from a theme's nine candidate colours by squared RGB distance to two fixed
 * reference colours, then writes them with a fixed set of metrics into the record behind
 * xf::design_ref(). That record is touched only once both early returns are passed, so a declined
 * call leaves an earlier design as it was.
 */
#include "tessel/harness/themes.h"

#include <cstdlib>
#include <cstring>

#include "tessel/draw/design.h"

namespace {

Srgb to_srgb(TslColor c) { return Srgb{c.r, c.g, c.b}; }

// No square root is taken because only the order of distances matters. The largest value, 3 * 255
// * 255 = 195075, fits a long.
long distance_squared(TslColor c, int r, int g, int b) {
    const long dr = c.r - r, dg = c.g - g, db = c.b - b;
    return dr * dr + dg * dg + db * db;
}

bool same_color(TslColor a, TslColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The theme's own accent first, then its series colours: on equal distance
// the earlier candidate wins, so a theme's declared accent is preferred.
struct AccentCandidates {
    TslColor colors[9];
    explicit AccentCandidates(const TslTheme& theme) {
        colors[0] = theme.accent;
        for (int i = 0; i < 8; ++i) colors[i + 1] = theme.palette[i];
    }
};

}  // namespace

void tsl_apply_design(const TslTheme* theme) {
    if (theme == nullptr) return;
    const char* rounded = std::getenv("TESSEL_ROUNDED");
    if (rounded != nullptr && (std::strcmp(rounded, "0") == 0 || std::strcmp(rounded, "off") == 0)) return;

    const AccentCandidates candidates(*theme);
    const TslColor* accent = nullptr;
    for (const TslColor& c : candidates.colors) {
        if (accent == nullptr || distance_squared(c, 150, 90, 255) < distance_squared(*accent, 150, 90, 255))
            accent = &c;
    }
    const TslColor* accent_alt = nullptr;
    for (const TslColor& c : candidates.colors) {
        // Compares by value, not by position, so a series colour that repeats the chosen accent is
        // passed over too and the two accents differ.
        if (same_color(c, *accent)) continue;
        if (accent_alt == nullptr ||
            distance_squared(c, 255, 105, 180) < distance_squared(*accent_alt, 255, 105, 180))
            accent_alt = &c;
    }

    xf::Design& design = xf::design_ref();
    design.active = true;
    design.radius_scale_large = 1.1;
    design.radius_scale_small = 0.5;
    design.inset_scale_large = 0.9;
    design.inset_scale = 0.9;
    design.radius = 16;
    design.spare_metrics[0] = 18;
    design.spare_metrics[1] = 8;
    design.spare_metrics[2] = 14;
    design.spare_metrics[3] = 8;
    design.border_width = 1;
    design.shadow_dy = 6;
    design.shadow_blur = 16;
    design.shadow_alpha = theme->dark ? 0.45 : 0.18;
    design.top_lighten = 0.07;
    design.bottom_darken = 0.05;
    design.shadow_rgb = to_srgb(theme->bg);
    design.accent = to_srgb(*accent);
    // Null only when all nine candidates are the same colour; the theme's accent then fills both
    // roles.
    design.accent_alt = to_srgb(accent_alt != nullptr ? *accent_alt : theme->accent);
}

