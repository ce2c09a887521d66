/*
 * Turns colours and a font name into ready-to-draw style records and looks them up by name.
 * Registration gets pixels and fonts from the shared caches and appends a record only once a font
 * is found; lookup hands back a copy, so later registrations cannot invalidate it.
 */
#include "tessel/draw/style.h"

#include <cstdio>
#include <utility>

#include "tessel/draw/caches.h"

namespace {

// Tried in this order; font_failure_line spells the same names out by hand, so change both
// together.
const char* const kFallbackFonts[] = {"fixed", "helvetica"};

}  // namespace

namespace xf {

std::string font_failure_line(const std::string& requested_font) {
    std::string line = "Failed to load any font (tried: ";
    if (!requested_font.empty()) line += requested_font + ", ";
    line += "fixed, helvetica)\n";
    return line;
}

}  // namespace xf

void SStyle_Manager::add_style_ex(std::string name, Srgb bg, Srgb bg_active, Srgb border, Srgb fg,
                                  int radius, int line_width, std::string font) {
    SStyle style;
    style.bg_pixel = xf::alloc_color_cached(display, screen, bg.r, bg.g, bg.b);
    style.bg_active_pixel = xf::alloc_color_cached(display, screen, bg_active.r, bg_active.g, bg_active.b);
    style.border_pixel = xf::alloc_color_cached(display, screen, border.r, border.g, border.b);
    style.fg_pixel = xf::alloc_color_cached(display, screen, fg.r, fg.g, fg.b);
    style.has_rgb = true;
    style.bg = bg;
    style.bg_active = bg_active;
    style.border = border;
    style.fg = fg;
    style.radius = radius;
    style.line_width = line_width;
    style.name = std::move(name);

    XFontStruct* loaded = font.empty() ? nullptr : xf::load_font_cached(display, font);
    // The test at the top of the loop means a requested font that loaded skips both fallbacks.
    for (const char* fallback : kFallbackFonts) {
        if (loaded != nullptr) break;
        loaded = xf::load_font_cached(display, fallback);
    }
    if (loaded == nullptr) {
        // The colours already allocated stay in the colour cache.
        std::fputs(xf::font_failure_line(font).c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    style.font = loaded;
    styles.push_back(std::move(style));
}

SStyle SStyle_Manager::resolve(const std::string& name) {
    // An empty name goes straight to the default, even if a style was registered with an empty
    // name.
    if (!name.empty()) {
        for (const SStyle& style : styles) {
            if (style.name == name) return style;
        }
    }
    // Must precede the index repair, since index 0 is valid only when a style exists.
    if (styles.empty()) return SStyle();
    // With two styles, an index of -1 or 2 becomes 0, and the member keeps that value for later
    // calls.
    if (default_index < 0 || static_cast<std::size_t>(default_index) >= styles.size()) {
        default_index = 0;
    }
    return styles[static_cast<std::size_t>(default_index)];
}

// Fonts and colours stay in the process-wide caches; only the records go.
SStyle_Manager::~SStyle_Manager() = default;
