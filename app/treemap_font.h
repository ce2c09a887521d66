// The map's own small font, so that a tile's label is the same pixels in
// the window of either build and in heapscout-report's picture, with no
// font of a display behind it. Printable ASCII is drawn from a 5 x 7
// table, the accented letters of Latin-1 as their plain letters; every
// other character (a UTF-8 sequence, a control character, a byte that is
// not UTF-8) as one box.
#pragma once

#include <cstdint>
#include <string>

#include "app/treemap_render.h"

// Every character takes a cell of this size, spacing included.
constexpr int kTreemapGlyphWidth = 6;
constexpr int kTreemapGlyphHeight = 9;

// The width text takes, in pixels.
int treemap_text_width(const std::string& text);

// text as it fits max_width: whole, or its start followed by "..." when at
// least one character and the dots fit; otherwise empty.
std::string treemap_fit_text(const std::string& text, int max_width);

// Draws text with the top-left corner of its first cell at (x, y), clipped
// to the buffer.
void treemap_draw_text(TreemapPixels* out, int x, int y, const std::string& text, uint32_t color);

// Dark text on a light tile, light text on a dark one.
uint32_t treemap_label_color(uint32_t tile_color);
