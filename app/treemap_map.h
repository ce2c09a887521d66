// The treemap of one folder of a scan's tree of sizes, the same for the
// window's map and heapscout-report's picture: what is laid out (every
// entry the tree keeps, a folder's smaller files as one tile), in which
// colours (each of the largest types its own colour of the theme's palette,
// the rest one neutral colour), how it is shaded (cushions, or flat tiles
// for the themes that ask for that) and which names are written on it.
// Only the tree and plain pixels: no display, no file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/treemap_layout.h"
#include "app/treemap_render.h"
#include "scan/size_tree.h"
#include "tessel/harness/theme_table.h"

// The colours and the look of a map.
struct TreemapStyle {
    TreemapLook look;
    std::vector<uint32_t> palette;  // the largest types' colours, largest first
    uint32_t neutral = 0x909090;    // every other type's, and the smaller files'
    uint32_t folder = 0xd0d0d0;     // where a folder's items leave it uncovered, and its name band
};

// The style of a theme (null: the built-in colours). The Solarized themes,
// whose design is flat colour, and a plain design (TESSEL_ROUNDED off) get
// flat tiles with frames; the others cushions.
TreemapStyle treemap_style(const TslTheme* theme, bool plain_design);
// Whether TESSEL_ROUNDED's value (null: not set) asks for the plain design:
// exactly "0" or "off", as for the widgets.
bool treemap_plain_design(const char* rounded);

// What one tile shows.
struct TreemapEntry {
    ScanTreeEntry::Kind kind = ScanTreeEntry::Kind::folder;
    ScanFolderId folder = kNoFolder;  // a folder's own id; a file's or the smaller files' folder
    std::string name;                 // a file's name; the smaller files' "N smaller files, SIZE"
    uint64_t size = 0;                // by the tree's measure
};

// A laid-out and drawn map. tiles[i].id indexes entries; colors[i] is
// tiles[i]'s.
struct TreemapPicture {
    ScanFolderId folder = kNoFolder;  // the folder the map shows
    std::vector<TreemapTile> tiles;
    std::vector<TreemapEntry> entries;
    std::vector<uint32_t> colors;
    TreemapTypeColors types;
    TreemapPixels pixels;
    const TreemapEntry& entry(int tile) const { return entries[tiles[static_cast<size_t>(tile)].id]; }
};

// The folder's name band: high enough for one line of the map's font.
const int kTreemapHeader = 9;
// Where the folders stop opening: deeper than any tree, the 3 px rule ends
// the nesting first.
const int kTreemapDepth = 1 << 20;

// The types in the order their colours go: the scan's totals by type where
// it counted them (largest first), else the map's own files by size.
std::vector<std::string> treemap_types_by_size(const std::vector<ScanTypeTotal>& types);

// Lays out folder of tree in a width x height map, colours it with style
// and types_by_size, and draws it with its labels.
TreemapPicture treemap_picture(const ScanSizeTree& tree, ScanFolderId folder, int width, int height,
                               const TreemapStyle& style, const std::vector<std::string>& types_by_size);

// The type of the file a tile shows; empty for a folder or the smaller files.
std::string treemap_tile_type(const TreemapPicture& picture, int tile);

// The whole path of what a tile shows, as the walk spells paths.
std::string treemap_tile_path(const ScanSizeTree& tree, const TreemapPicture& picture, int tile);

// The status line for a tile: "PATH: SIZE, SHARE%", its share of the
// folder the map shows.
std::string treemap_tile_status(const ScanSizeTree& tree, const TreemapPicture& picture, int tile);

// The tile next to tile in a direction (dx, dy: one of them -1 or 1): the
// first tile beyond its edge, at its middle, with nothing drawn inside it
// (a file, the smaller files, a folder too small to open), past the frames
// and name bands of folders; tile itself at the map's edge.
int treemap_neighbour(const TreemapPicture& picture, int tile, int dx, int dy);
// The innermost tile at tile's upper left: its first item's, and so on
// down; where the arrows start.
int treemap_innermost(const TreemapPicture& picture, int tile);

// The tile that shows path (a folder or a kept file), or -1.
int treemap_tile_of(const ScanSizeTree& tree, const TreemapPicture& picture, const std::string& path);

// The types view's picture, the map's legend: a header, then one row per
// type of result.types, largest first, as many as fit in height: a swatch
// of the type's colour in the map, its size, file count, share and name
// (types_row's cells), in text on background.
const int kTreemapLegendRow = 14;
TreemapPixels treemap_legend(const ScanResult& result, const TreemapStyle& style, uint32_t text, uint32_t background,
                             int width, int height);

// The picture as three bytes a pixel, rows from the top, for the PNG encoder.
std::vector<uint8_t> treemap_rgb(const TreemapPixels& pixels);
