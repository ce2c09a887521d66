// Process-wide drawing state that the command line and the theme write before
// any widget exists: the design record of the rounded look, the render mode
// and the prerender flag. Each lives in a function-local static, so it is
// usable from the first call on and lasts until the process ends.
#pragma once

// An RGB colour, one signed int per channel. Channels are not clamped; only
// the low 8 bits count wherever a pixel is allocated or a colour is packed.
struct Srgb {
    int r;
    int g;
    int b;
};

inline bool operator==(const Srgb& a, const Srgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(const Srgb& a, const Srgb& b) { return !(a == b); }

namespace xf {

// Parameters of the rounded, shaded "design" look. The defaults make the
// record usable before (or without) a theme; only `active` switches the look on.
// inset_scale_large, spare_metrics and the two accents are not read here:
// they are kept for the tools and themes that draw with them.
struct Design {
    bool active = false;
    double radius_scale_large = 1.1;
    double radius_scale_small = 0.5;
    double inset_scale_large = 0.9;
    double inset_scale = 0.9;
    int radius = 16;
    int spare_metrics[4] = {18, 8, 14, 8};
    int border_width = 1;
    int shadow_dy = 6;
    int shadow_blur = 16;
    double shadow_alpha = 0.45;
    double top_lighten = 0.07;
    double bottom_darken = 0.05;
    Srgb shadow_rgb = {13, 17, 23};
    Srgb accent = {188, 140, 255};
    Srgb accent_alt = {247, 120, 186};
};

// Render modes: how an exposure is repaired.
enum RenderMode : int {
    kRenderImmediate = 0,  // redraw every widget
    kRenderDirty = 1,      // copy the exposed rectangle from the back buffer
    kRenderRetained = 2,   // copy the whole back buffer
};

Design& design_ref();

// The render mode. The first call reads TESSEL_RENDER_MODE ("immediate",
// "dirty", "retained"; anything else, or unset, is retained); the command
// line overwrites it afterwards.
int& render_mode_state();

// Maps a mode name exactly as TESSEL_RENDER_MODE is read: unknown names,
// "prerender" and a null pointer give retained.
int render_mode_from_name(const char* name);

// Set by --prerender or --render-mode prerender; nothing here reads it, so
// prerendering behaves as the retained mode. It is kept for the tools that
// warm their caches on the first frame.
bool& prerender_state();

}  // namespace xf
