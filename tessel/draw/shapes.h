// The shape primitives widgets draw with: the corner-radius rule, the hit
// test of a rounded rectangle, rounded fill and outline, the two polished
// compositions and the text shortener.
//
// Rectangles are two corners: (x1, y1) top-left, (x2, y2) bottom-right; the
// size is (x2 - x1) x (y2 - y1). When the rounded design is in force and the
// style carries its colours, shapes are drawn as cards (card.h); otherwise,
// or when the card renderer declines, with plain rectangles and arcs. The
// drawing operations leave the GC's foreground and line width changed.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "tessel/draw/design.h"
#include "tessel/draw/style.h"

namespace xf {

// The design record is active and TESSEL_ROUNDED is neither exactly "0" nor
// exactly "off". The variable is read afresh at every call.
bool rounded_active();

// Corner radius for a w x h control with a requested minimum r.
int radius_for(int w, int h, int r);

// Whether (px, py) lies in the rectangle (edges included) and, when the
// rounded design is in force and r > 0, outside its cut-off corners.
bool rounded_contains(int px, int py, int x1, int y1, int x2, int y2, int r);

// What the last rounded fill did, so that the outline that follows it can
// skip the thin border a card already has.
struct LastFill {
    int by_card = 0;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};
LastFill& rounded_fill_rect();

// Ascent + descent of the style's font, 0 without a font.
int font_height(const SStyle& style);

// The card gradient's ends derived from a background colour, lightened by
// the design's top_lighten and darkened by its bottom_darken.
Srgb card_top_color(Srgb bg);
Srgb card_bottom_color(Srgb bg);

// Card radius of a push-button body: depends on the font, not on the size
// beyond the half of the shorter side.
int control_radius(const SStyle& style, int w, int h);

void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                       int x2, int y2);
void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                          int y1, int x2, int y2);
// A raised surface: list tiles, list header cells.
void draw_polished(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                   int x2, int y2);
// A push-button body.
void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                           int y1, int x2, int y2);

// The text, or as much of it as fits followed by `mark`, in at most
// max_width pixels of the style's font (8 pixels per byte without a font);
// the mark alone when nothing of the text fits beside it. Whole characters
// are dropped, so a multi-byte character is never cut in two.
std::string shorten_text(const SStyle& style, const std::string& text, int max_width, const std::string& mark);

// shorten_text with the mark "...", except that max_width <= 0 gives an
// empty string and that, when "..." itself does not fit, the text is cut
// without a mark.
std::string fit_text(const SStyle& style, const std::string& text, int max_width);

// The text, or its start and its end with `mark` between them, in at most
// max_width pixels: for a path the end names the file's own folder, which
// shortening from the end would lose. Without `separators` the start gets up
// to half the room left beside the mark and the end the rest, in whole
// characters. With separators (for paths: "/\\") whole components are kept
// where they fit: the end takes as many trailing components as fit beside
// the first component, then the start as many leading ones as fit beside
// that end: "/home/me/.../photos/2024". When not even the last component
// fits, it falls back to characters, the start cut back to after its last
// separator. The mark alone when nothing of the text fits beside it.
std::string shorten_middle(const SStyle& style, const std::string& text, int max_width,
                           const std::string& mark = "...", const std::string& separators = "");

}  // namespace xf
