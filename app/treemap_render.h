// Draws a laid-out treemap into a buffer of pixels: each tile in its colour,
// shaded as a cushion (van Wijk and van de Wetering, "Cushion Treemaps",
// 1999) or flat, and every folder framed so that the hierarchy shows. The
// buffer is plain memory, so the window's map and heapscout-report's picture
// are the same pixels in both builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/treemap_layout.h"

struct TreemapLook {
    bool cushions = true;         // false: flat tiles with frames
    uint32_t frame = 0x303030;    // the line around each folder (0x00RRGGBB)
    uint32_t background = 0;      // where no tile lies
};

// The buffer the map is drawn into: 0x00RRGGBB, row by row from the top.
struct TreemapPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Draws tiles (in the order treemap_layout gives them) with colors[i] for
// tiles[i]. Each pixel is shaded once, by the innermost tile over it, so the
// cost follows the pixels and the tiles, not the files beneath them.
void treemap_render(const std::vector<TreemapTile>& tiles, const std::vector<uint32_t>& colors, const TreemapLook& look,
                    TreemapPixels* out);

// Where a label of text_width x text_height pixels goes on a tile: inset by
// two pixels from its top-left corner, or an empty rectangle (x1 <= x0)
// when it does not fit whole.
TreemapRect treemap_label_place(const TreemapTile& tile, int text_width, int text_height);

// Writes labels[i] on tiles[i] where it fits (shortened with "..." where
// only its start does): a file's at its top-left corner, a folder's in the
// band its layout kept (header pixels high; none when 0), in a colour that
// stands out from colors[i]. An empty label is not drawn.
void treemap_render_labels(const std::vector<TreemapTile>& tiles, const std::vector<std::string>& labels,
                           const std::vector<uint32_t>& colors, int header, TreemapPixels* out);

// The colour of each type: the largest types (by total size, largest first)
// each take the next colour of palette, the rest share neutral.
struct TreemapTypeColors {
    std::vector<std::string> types;  // the ones with a colour of their own, largest first
    std::vector<uint32_t> colors;
    uint32_t neutral = 0x808080;
    uint32_t of(const std::string& type) const;
};
TreemapTypeColors treemap_type_colors(const std::vector<std::string>& types_by_size, const std::vector<uint32_t>& palette,
                                      uint32_t neutral);
