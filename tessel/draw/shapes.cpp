#include "tessel/draw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/card.h"
#include "platform/utf.h"

namespace {

// Start angles of the four quarter arcs in 64ths of a degree, each 90 degrees
// long: top-left, top-right, bottom-right, bottom-left.
constexpr int kQuarter = 90 * 64;
constexpr int kTopLeftAngle = 90 * 64;
constexpr int kTopRightAngle = 0;
constexpr int kBottomRightAngle = 270 * 64;
constexpr int kBottomLeftAngle = 180 * 64;

// Shadow strength of a flat fill and of a raised surface or control.
constexpr double kFillStrength = 0.5;
constexpr double kRaisedStrength = 1.0;

unsigned dim(int v) { return static_cast<unsigned>(std::max(v, 0)); }

int lround_int(double v) { return static_cast<int>(std::lround(v)); }

bool try_card(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1, int x2,
              int y2, int radius, double strength) {
    return xf::draw_card(display, drawable, gc, x1, y1, x2, y2, radius, xf::card_top_color(style.bg),
                         xf::card_bottom_color(style.bg), style.border, strength, nullptr);
}

}  // namespace

namespace xf {

bool rounded_active() {
    if (!design_ref().active) return false;
    const char* value = std::getenv("TESSEL_ROUNDED");
    if (value == nullptr) return true;
    return std::strcmp(value, "0") != 0 && std::strcmp(value, "off") != 0;
}

int radius_for(int w, int h, int r) {
    const Design& design = design_ref();
    r = std::min(std::max(r, design.radius), 40);
    double scale = (h >= 90 || w >= 300) ? design.radius_scale_large : design.radius_scale_small;
    int radius = lround_int(r * scale);
    radius = std::min(radius, std::min(w, h) / 2);
    return std::max(radius, 0);
}

bool rounded_contains(int px, int py, int x1, int y1, int x2, int y2, int r) {
    if (px < x1 || px > x2 || py < y1 || py > y2) return false;
    if (!rounded_active() || r <= 0) return true;
    int l = std::min(std::min(x2 - x1, y2 - y1) >> 1, r);
    int cx = px < x1 + l ? x1 + l : std::min(px, x2 - l);
    int cy = py < y1 + l ? y1 + l : std::min(py, y2 - l);
    long long dx = px - cx;
    long long dy = py - cy;
    return dx * dx + dy * dy <= static_cast<long long>(l) * l;
}

LastFill& rounded_fill_rect() {
    static LastFill last;
    return last;
}

int font_height(const SStyle& style) {
    return style.font != nullptr ? style.font->ascent + style.font->descent : 0;
}

Srgb card_top_color(Srgb bg) {
    double k = design_ref().top_lighten;
    return {lround_int(bg.r + (255 - bg.r) * k), lround_int(bg.g + (255 - bg.g) * k),
            lround_int(bg.b + (255 - bg.b) * k)};
}

Srgb card_bottom_color(Srgb bg) {
    double k = design_ref().bottom_darken;
    return {lround_int(bg.r - bg.r * k), lround_int(bg.g - bg.g * k), lround_int(bg.b - bg.b * k)};
}

int control_radius(const SStyle& style, int w, int h) {
    const Design& design = design_ref();
    int base = std::min(std::max(design.radius, font_height(style)), 40);
    int radius = lround_int(base * design.radius_scale_small);
    radius = std::min(radius, std::min(w, h) / 2);
    return std::max(radius, 0);
}

void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                       int x2, int y2) {
    int w = x2 - x1;
    int h = y2 - y1;
    LastFill& last = rounded_fill_rect();
    if (rounded_active() && style.has_rgb &&
        try_card(display, drawable, gc, style, x1, y1, x2, y2, radius_for(w, h, font_height(style)),
                 kFillStrength)) {
        last = {1, x1, y1, x2, y2};
        return;
    }
    last = {0, x1, y1, x2, y2};
    XSetForeground(display, gc, style.bg_pixel);
    // An inverted rectangle covers nothing; its negative size must not reach
    // the unsigned sizes of the X calls.
    if (w <= 0 || h <= 0) return;
    int r = style.radius;
    if (r > 0 && 2 * r < std::min(w, h)) {
        unsigned d = dim(2 * r);
        // The middle band reaches one column further right than the arcs
        // strictly need. On an X server that column lies inside the right arcs
        // anyway; arcs drawn in a box one pixel larger (as GDI draws them) have
        // their centre half a pixel to the right, and would leave it as a notch
        // in the top and bottom edges.
        XFillRectangle(display, drawable, gc, x1 + r, y1, dim(w - 2 * r + 1), dim(h));
        XFillRectangle(display, drawable, gc, x1, y1 + r, dim(w), dim(h - 2 * r));
        XFillArc(display, drawable, gc, x1, y1, d, d, kTopLeftAngle, kQuarter);
        XFillArc(display, drawable, gc, x2 - 2 * r, y1, d, d, kTopRightAngle, kQuarter);
        XFillArc(display, drawable, gc, x2 - 2 * r, y2 - 2 * r, d, d, kBottomRightAngle, kQuarter);
        XFillArc(display, drawable, gc, x1, y2 - 2 * r, d, d, kBottomLeftAngle, kQuarter);
    } else {
        XFillRectangle(display, drawable, gc, x1, y1, dim(w), dim(h));
    }
}

void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                          int y1, int x2, int y2) {
    LastFill& last = rounded_fill_rect();
    bool after_card = last.by_card != 0 && last.x1 == x1 && last.y1 == y1 && last.x2 == x2 && last.y2 == y2;
    last.by_card = 0;
    // The card has a border band of its own; only a thicker outline adds to it.
    if (after_card && (style.line_width == 0 || style.line_width == 1)) return;

    XSetForeground(display, gc, style.border_pixel);
    XGCValues values;
    std::memset(&values, 0, sizeof values);
    values.line_width = style.line_width;
    XChangeGC(display, gc, GCLineWidth, &values);

    int w = x2 - x1;
    int h = y2 - y1;
    if (w < 0 || h < 0) return;
    int r = style.radius;
    if (r <= 0) {
        XDrawRectangle(display, drawable, gc, x1, y1, dim(w), dim(h));
        return;
    }
    unsigned d = dim(2 * r);
    XDrawLine(display, drawable, gc, x1 + r, y1, x2 - r, y1);
    XDrawLine(display, drawable, gc, x2, y1 + r, x2, y2 - r);
    XDrawLine(display, drawable, gc, x1, y1 + r, x1, y2 - r);
    XDrawLine(display, drawable, gc, x1 + r, y2, x2 - r, y2);
    XDrawArc(display, drawable, gc, x1, y1, d, d, kTopLeftAngle, kQuarter);
    XDrawArc(display, drawable, gc, x2 - 2 * r, y1, d, d, kTopRightAngle, kQuarter);
    XDrawArc(display, drawable, gc, x2 - 2 * r, y2 - 2 * r, d, d, kBottomRightAngle, kQuarter);
    XDrawArc(display, drawable, gc, x1, y2 - 2 * r, d, d, kBottomLeftAngle, kQuarter);
}

void draw_polished(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                   int x2, int y2) {
    if (rounded_active() && style.has_rgb &&
        try_card(display, drawable, gc, style, x1, y1, x2, y2,
                 radius_for(x2 - x1, y2 - y1, font_height(style)), kRaisedStrength)) {
        return;
    }
    fill_rounded_rect(display, drawable, gc, style, x1, y1, x2, y2);
    draw_rounded_outline(display, drawable, gc, style, x1, y1, x2, y2);
}

void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                           int y1, int x2, int y2) {
    if (rounded_active() && style.has_rgb &&
        try_card(display, drawable, gc, style, x1, y1, x2, y2, control_radius(style, x2 - x1, y2 - y1),
                 kRaisedStrength)) {
        return;
    }
    fill_rounded_rect(display, drawable, gc, style, x1, y1, x2, y2);
    draw_rounded_outline(display, drawable, gc, style, x1, y1, x2, y2);
}

namespace {

// What remains of a text too wide for max_width: whole characters dropped
// from its end until the rest and the mark fit, or the mark alone. The
// prefix widths find the place in one walk (the fonts are not kerned, so a
// prefix and the mark measure as the sum of the two); the candidate is
// then measured as a whole, and stepped back should it still not fit.
std::string cut_to_fit(const SStyle& style, const std::string& text, int max_width, const std::string& mark) {
    const std::vector<int> widths = text_prefix_widths(style.font, text);
    const int mark_width = text_width_cached(style.font, mark);
    size_t kept = utf8_previous(text, text.size());
    while (kept > 0 && widths[kept] + mark_width > max_width) kept = utf8_previous(text, kept);
    while (kept > 0 && text_width_cached(style.font, text.substr(0, kept) + mark) > max_width)
        kept = utf8_previous(text, kept);
    return text.substr(0, kept) + mark;
}

}  // namespace

std::string shorten_text(const SStyle& style, const std::string& text, int max_width, const std::string& mark) {
    if (text_width_cached(style.font, text) <= max_width) return text;
    return cut_to_fit(style, text, max_width, mark);
}

std::string fit_text(const SStyle& style, const std::string& text, int max_width) {
    if (max_width <= 0) return std::string();
    if (text_width_cached(style.font, text) <= max_width) return text;
    static const std::string kEllipsis = "...";
    const bool ellipsis_fits = text_width_cached(style.font, kEllipsis) <= max_width;
    return cut_to_fit(style, text, max_width, ellipsis_fits ? kEllipsis : std::string());
}

namespace {

// The first character boundary at or after `from` whose suffix is at most
// `room` pixels wide, by the prefix widths (the fonts are not kerned, so a
// suffix measures as the whole less the prefix before it).
size_t tail_start_within(const std::string& text, const std::vector<int>& widths, size_t from, int room) {
    const int total = widths[text.size()];
    size_t start = from;
    while (start < text.size() && total - widths[start] > room) start = utf8_next(text, start);
    return std::min(start, text.size());
}

// The longest run of whole characters from the start at most `room` wide.
size_t head_end_within(const std::string& text, const std::vector<int>& widths, int room) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = std::min(utf8_next(text, end), text.size());
        if (widths[next] > room) break;
        end = next;
    }
    return end;
}

// Whole components: the end as the longest run of components (each from a
// separator on) that fits beside a start of at least the first component
// (when that takes no more than half the room), then the start as the
// longest run of components that fits beside that end, possibly none.
// False when not even the last component fits.
bool cut_at_separators(const std::string& text, const std::vector<int>& widths, int budget,
                       const std::string& separators, size_t& head_end, size_t& tail_start) {
    const int total = widths[text.size()];
    const size_t first = text.find_first_of(separators, 1);
    const int reserve = first == std::string::npos || widths[first + 1] > budget / 2 ? 0 : widths[first + 1];
    // A separator that ends the text begins no component.
    size_t found = std::string::npos;
    for (size_t at = text.size() >= 2 ? text.size() - 2 : 0; at >= 1; --at) {
        at = text.find_last_of(separators, at);
        if (at == std::string::npos || at == 0 || total - widths[at] > budget - reserve) break;
        found = at;
    }
    if (found == std::string::npos) return false;
    tail_start = found;
    const int room = budget - (total - widths[tail_start]);
    head_end = 0;
    for (size_t at = text.find_first_of(separators); at != std::string::npos && at < tail_start;
         at = text.find_first_of(separators, at + 1)) {
        if (widths[at + 1] > room) break;
        head_end = at + 1;
    }
    // A start that holds no whole component is left out: "re.../many/parts"
    // reads worse than ".../many/parts".
    return true;
}

}  // namespace

std::string shorten_middle(const SStyle& style, const std::string& text, int max_width, const std::string& mark,
                           const std::string& separators) {
    if (text_width_cached(style.font, text) <= max_width) return text;
    const int budget = max_width - text_width_cached(style.font, mark);
    if (budget <= 0) return mark;
    const std::vector<int> widths = text_prefix_widths(style.font, text);

    size_t head_end = 0;
    size_t tail_start = text.size();
    if (separators.empty() || !cut_at_separators(text, widths, budget, separators, head_end, tail_start)) {
        // By characters: the start in half the budget, cut back to after its
        // last separator (one at the very start would leave nothing of the
        // first component), the end in what the start left.
        head_end = head_end_within(text, widths, budget / 2);
        if (!separators.empty() && head_end > 1) {
            const size_t last = text.find_last_of(separators, head_end - 1);
            if (last != std::string::npos && last >= 1) head_end = last + 1;
        }
        tail_start = tail_start_within(text, widths, head_end, budget - widths[head_end]);
    }
    // Measured as a whole; should rounding of the parts still overflow, the
    // end gives way first, then the start.
    std::string shown = text.substr(0, head_end) + mark + text.substr(tail_start);
    while (text_width_cached(style.font, shown) > max_width && (tail_start < text.size() || head_end > 0)) {
        if (tail_start < text.size())
            tail_start = std::min(utf8_next(text, tail_start), text.size());
        else
            head_end = utf8_previous(text, head_end);
        shown = text.substr(0, head_end) + mark + text.substr(tail_start);
    }
    return shown;
}

}  // namespace xf
