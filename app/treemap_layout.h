// The layout of a treemap: every item of a folder a rectangle whose area is
// its share of the folder's, nested folder in folder. Squarified as Bruls,
// Huizing and van Wijk give it ("Squarified Treemaps", 2000): items are
// placed largest first in rows along the shorter side of what is left, and
// a row takes one more item only while that makes its worst aspect ratio
// no worse. Nothing here touches the display or the file system, so the
// tests reach it directly and both programs lay out the same map.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// What the layout is given of one item: its size, whether it has items of
// its own, and the caller's name for it, which it hands back with the
// tile.
struct TreemapItem {
    uint64_t size = 0;
    bool folder = false;
    uint64_t id = 0;
    // Room only: the sum of items too small for any tile, which the caller
    // need not hand over one by one. It takes its part of the folder's area,
    // so the others' tiles are as they would be among all, and gets no tile.
    bool room_only = false;
};

// A rectangle in whole pixels, x0/y0 inside, x1/y1 just outside.
struct TreemapRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// One drawn tile. A folder's tile is drawn first and its items' tiles on
// top of it, inside its frame, so what its items leave uncovered (items too
// small to be drawn, or a folder whose items were not asked for) shows as
// the folder.
struct TreemapTile {
    TreemapRect rect;
    uint64_t id = 0;
    uint64_t size = 0;
    bool folder = false;
    int depth = 0;       // 0: the folder the map shows; its items 1, theirs 2, ...
    int parent = -1;     // the index of the folder's tile that holds it; -1 for the root
};

struct TreemapOptions {
    // A tile narrower or lower than this is not drawn: its area stays its
    // folder's rather than becoming noise of hair-thin tiles.
    int min_side = 3;
    // A folder's frame: its items are laid out this far inside its tile.
    int frame = 1;
    // A folder's tile at least three times this high (other than the
    // root's) keeps a band this high at its top for its name; its items
    // are laid out below it. 0: no band.
    int header = 0;
    // The folders are opened down to this depth (0: the root's items only
    // are laid out; a large number: as deep as the items go).
    int max_depth = 1 << 20;
};

// The items of a folder, largest first or in any order (the layout sorts
// them); an empty list for an item that has none.
using TreemapChildren = std::function<void(uint64_t folder_id, std::vector<TreemapItem>* items)>;

// Lays out root's items inside area, and each folder's inside its tile,
// breadth by breadth with a queue of its own (no recursion, so a chain of
// any depth is laid out). The tiles come in drawing order: every folder
// before the tiles inside it. Items of size 0 get no tile.
std::vector<TreemapTile> treemap_layout(const TreemapItem& root, TreemapRect area, const TreemapChildren& children,
                                        const TreemapOptions& options = TreemapOptions());

// The rectangles of one level, exactly as the squarified algorithm places
// them, before rounding: sizes (largest first) laid out in a rectangle of
// width x height at (x, y). Exposed for the tests of aspect ratios and
// areas.
struct TreemapArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
std::vector<TreemapArea> treemap_squarify(const std::vector<double>& sizes, TreemapArea area);

// The tile under a point: the innermost (last drawn) tile holding it, or -1.
int treemap_hit(const std::vector<TreemapTile>& tiles, int x, int y);
