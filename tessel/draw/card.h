// The card renderer: an anti-aliased rounded rectangle with a vertical
// gradient, a border band and a soft drop shadow, rendered in software as an
// ARGB image (the X drawing calls have neither anti-aliasing nor alpha),
// cached per size and colour set, and blended onto the drawable by reading
// the destination back.
//
// render_card_rgba and render_card are pure functions over pixel buffers;
// draw_card is the only part that talks to the display.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tessel/draw/design.h"  // Srgb

namespace xf {

// Everything that determines a card's pixels.
struct CardSpec {
    int width = 0;
    int height = 0;
    int radius = 0;
    int border_width = 0;  // border band inside the edge
    int shadow_dy = 0;     // vertical shadow offset, positive downwards
    int shadow_blur = 0;   // width of the shadow's soft edge
    double shadow_alpha = 0.0;  // 0 = no shadow
    Srgb top = {0, 0, 0};
    Srgb bottom = {0, 0, 0};
    Srgb border = {0, 0, 0};
    Srgb shadow = {0, 0, 0};  // backdrop of the opaque rendering only
};

// A CardSpec is its own cache key: two are equal when every field is
// (shadow_alpha compared as a double).
using CardKey = CardSpec;
bool operator==(const CardSpec& a, const CardSpec& b);

struct CardKeyHash {
    std::size_t operator()(const CardKey& key) const;
};

// A rendered card: ARGB pixels (alpha in bits 24-31), row-major, of the card
// size plus twice the pad that holds the shadow.
struct CachedCard {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    int pad = 0;
};

// Cleared wholesale when a card is to be inserted into more than this many.
constexpr std::size_t kCardCacheLimit = 1024;
using CardCache = std::unordered_map<CardKey, CachedCard, CardKeyHash>;
CardCache& card_cache();

// Margin around the card: |shadow_dy| + shadow_blur + 2 with a shadow, else 2.
int card_pad(const CardSpec& spec);

// The ARGB image of the card; its size comes back through width and height.
std::vector<std::uint32_t> render_card_rgba(const CardSpec& spec, int& width, int& height);

// The same geometry, every pixel opaque (0x00RRGGBB) over the card's shadow
// colour, for drawables that cannot be read back.
std::vector<std::uint32_t> render_card(const CardSpec& spec, int& width, int& height);

// Draws a card over the rectangle (x1, y1)-(x2, y2). strength scales the
// design's shadow opacity; a null shadow means the design's shadow_rgb.
// True: the card is on the drawable, or lies wholly outside it. False:
// nothing was drawn (size of 2 pixels or less, a visual that is not 24-bit
// TrueColor, unknown drawable, no image) and the caller must draw otherwise.
bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2, int radius,
               Srgb top, Srgb bottom, Srgb border, double strength, const Srgb* shadow);

}  // namespace xf
