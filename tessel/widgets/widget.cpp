/*
 * Implements the plumbing the widgets share: rectangle and hit test, colours on a style copy, text
 * measurement, theme defaults and keyboard focus. Drawing starts from a style copy looked up in
 * the registry; colour overrides pass through the cached pixel lookup into that copy, which then
 * goes to the shape helpers. Measuring works on a list of prefix widths indexed by byte, so the
 * results are byte offsets into the text. Focus is held only as a flag on each widget, and moving
 * it rewrites the flags of the whole chain.
 */
#include "tessel/widgets/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/shapes.h"
#include "tessel/harness/themes.h"
#include "platform/utf.h"

TslWidget::TslWidget(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                     int y_, int width, int height, const char* type_name_, const char* text_)
    : display(display_),
      screen(screen_),
      window(window_),
      gc(gc_),
      styles(styles_),
      x(x_),
      y(y_),
      x2(x_ + width),
      y2(y_ + height),
      type_name(type_name_),
      text(text_) {}

void TslWidget::set_geometry(int x_, int y_, int width, int height) {
    x = x_;
    y = y_;
    // Clamping the size keeps x2 >= x and y2 >= y, so the derived width and height cannot turn
    // negative after a resize.
    x2 = x_ + std::max(width, 0);
    y2 = y_ + std::max(height, 0);
}

SStyle TslWidget::resolve_style() const {
    if (!styles) return SStyle{};
    return styles->resolve(style_name);
}

bool TslWidget::contains(int px, int py) const {
    int radius = xf::radius_for(width(), height(), 0);
    return xf::rounded_contains(px, py, x, y, x2, y2, radius);
}

void tsl_widget_draw_field_box(const TslWidget& widget, const SStyle& style, Srgb base, Srgb insensitive_base,
                               Srgb focus) {
    SStyle box = style;
    tsl_widget_set_color(widget, box, TslStyleSlot::background, widget.sensitive ? base : insensitive_base);
    xf::fill_rounded_rect(widget.display, widget.window, widget.gc, box, widget.x, widget.y, widget.x2, widget.y2);

    // The outline starts from the caller's style again, so an unfocused field keeps that style's
    // own border colour and line width. It is drawn after the fill, which covers the same
    // rectangle and would otherwise paint over it.
    SStyle outline = style;
    if (widget.has_focus) {
        tsl_widget_set_color(widget, outline, TslStyleSlot::border, focus);
        outline.line_width = 2;
    }
    xf::draw_rounded_outline(widget.display, widget.window, widget.gc, outline, widget.x, widget.y, widget.x2,
                             widget.y2);
}

unsigned long tsl_widget_pixel(const TslWidget& widget, Srgb color) {
    // Colours are allocated on the registry's display and screen; a widget
    // without a registry falls back to its own connection.
    Display* display = widget.styles ? widget.styles->display : widget.display;
    int screen = widget.styles ? widget.styles->screen : widget.screen;
    return xf::alloc_color_cached(display, screen, color.r, color.g, color.b);
}

void tsl_widget_set_color(const TslWidget& widget, SStyle& style, TslStyleSlot slot, Srgb color) {
    unsigned long pixel = tsl_widget_pixel(widget, color);
    switch (slot) {
        case TslStyleSlot::background:
            style.bg_pixel = pixel;
            style.bg = color;
            break;
        case TslStyleSlot::active_background:
            style.bg_active_pixel = pixel;
            style.bg_active = color;
            break;
        case TslStyleSlot::border:
            style.border_pixel = pixel;
            style.border = color;
            break;
        case TslStyleSlot::foreground:
            style.fg_pixel = pixel;
            style.fg = color;
            break;
    }
    // Set for every slot, since pixel and triple have just been written together and must keep
    // describing the same colour.
    style.has_rgb = true;
}

bool tsl_rounded_in_force() { return xf::rounded_active(); }

int tsl_text_width(const SStyle& style, const std::string& text) {
    return xf::text_width_cached(style.font, text);
}

int tsl_font_height(const SStyle& style) { return xf::font_height(style); }

int tsl_text_inset(const SStyle& style) {
    if (!tsl_rounded_in_force()) return 2;
    const xf::Design& design = xf::design_ref();
    // The larger of corner radius and font height counts, but no more than 40, so a big font
    // cannot push the text far inwards. With radius 10, font height 18 and scale 0.5 the inset is
    // 9.
    double base = std::min(std::max(design.radius, tsl_font_height(style)), 40);
    return std::max(2, static_cast<int>(std::lround(base * design.inset_scale)));
}

int tsl_nearest_boundary(const SStyle& style, const std::string& text, int target) {
    const std::vector<int> widths = xf::text_prefix_widths(style.font, text);
    int best = 0;
    // Offset 0 is the first candidate, at width 0, so an empty text or a target left of it yields
    // 0.
    int best_distance = std::abs(target);
    for (size_t i = 0; i < text.size();) {
        // The clamp keeps the index within the text if its last character is cut short.
        i = std::min(utf8_next(text, i), text.size());
        int distance = std::abs(widths[i] - target);
        // Strictly less, so a tie keeps the earlier boundary: with widths 0, 8, 16 a target of 4
        // gives 0 and a target of 5 gives 1.
        if (distance < best_distance) {
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    return best;
}

int tsl_character_under(const SStyle& style, const std::string& text, int target) {
    const std::vector<int> widths = xf::text_prefix_widths(style.font, text);
    int under = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t next = std::min(utf8_next(text, i), text.size());
        // A character ends where the next begins, so a target exactly on a boundary belongs to the
        // right-hand one: with widths 0, 8, 16 a target of 8 gives 1.
        if (widths[next] > target) return under;
        i = next;
        under = static_cast<int>(i);
    }
    return under;
}

Srgb tsl_theme_color(TslThemeRole role, Srgb fallback) {
    const TslTheme* theme = tsl_theme_active_ref();
    if (!theme) return fallback;
    auto pick = [&]() {
        switch (role) {
            case TslThemeRole::background: return theme->bg;
            case TslThemeRole::foreground: return theme->fg;
            case TslThemeRole::surface: return theme->surface;
            case TslThemeRole::accent: return theme->accent;
            case TslThemeRole::selection: return theme->selection;
            case TslThemeRole::border: return theme->border;
            case TslThemeRole::muted: return theme->muted;
        }
        // Reached only by a role value outside the enumerators.
        return theme->fg;
    };
    auto color = pick();
    return Srgb{color.r, color.g, color.b};
}

int tsl_focus_direction(KeySym keysym, unsigned state) {
    if (keysym == tsl_key::kLeftTab) return -1;
    if (keysym == tsl_key::kTab) return (state & ShiftMask) ? -1 : 1;
    return 0;
}

TslWidget* tsl_focus_move(TslWidget* const* chain, size_t count, int direction) {
    if (direction == 0 || count == 0) return nullptr;
    const auto can_focus = [](const TslWidget* widget) { return widget && widget->visible && widget->sensitive; };
    const int n = static_cast<int>(count);
    int current = -1;
    for (int i = 0; i < n && current < 0; ++i)
        if (chain[i] && chain[i]->has_focus) current = i;
    const int step = direction > 0 ? 1 : -1;
    // With no focus, start just outside the chain on the side the step comes from.
    int at = current >= 0 ? current : (step > 0 ? -1 : n);
    TslWidget* chosen = nullptr;
    // At most n steps, the last of which lands on the starting widget again, so a sole focusable
    // widget keeps its focus.
    for (int tried = 0; tried < n && !chosen; ++tried) {
        // Adding n before the second remainder is needed because % keeps the sign: from 0 back in
        // a chain of 3, -1 becomes 2.
        at = ((at + step) % n + n) % n;
        if (can_focus(chain[at])) chosen = chain[at];
    }
    if (!chosen) return nullptr;
    // Rewriting every flag also clears extra ones if several widgets had focus.
    for (size_t i = 0; i < count; ++i)
        if (chain[i]) chain[i]->has_focus = chain[i] == chosen;
    return chosen;
}

int tsl_trunc(double value) { return static_cast<int>(value); }

int tsl_floor_div(int numerator, int denominator) {
    int quotient = numerator / denominator;
    // Division truncates toward zero, so an inexact quotient of operands with unlike signs is one
    // too high: -7 / 2 gives -3 and becomes -4, while -8 / 2 stays -4. The denominator must not be
    // 0.
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return quotient;
}

std::string tsl_visible_controls(const std::string& text) { return utf8_visible_bidi(text); }
