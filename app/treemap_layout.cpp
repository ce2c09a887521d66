// The squarified layout, level by level.
#include "app/treemap_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// The worse aspect ratio of a row holding areas from largest to smallest
// with this sum, laid along a side of this length.
double worst_ratio(double largest, double smallest, double sum, double side) {
    const double side2 = side * side;
    const double sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

// Half away from zero, as every pixel position derived from a fraction is.
int round_pixel(double value) { return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }

// Places areas (already scaled to pixels, largest first) into area; the
// i-th result belongs to the i-th area.
std::vector<TreemapArea> squarify_scaled(const std::vector<double>& areas, TreemapArea area) {
    std::vector<TreemapArea> placed(areas.size());
    size_t i = 0;
    while (i < areas.size()) {
        const double side = std::min(area.width, area.height);
        if (side <= 0) break;
        // The row grows while its worst ratio does not get worse.
        const size_t first = i;
        double sum = areas[i];
        double worst = worst_ratio(areas[i], areas[i], sum, side);
        for (++i; i < areas.size(); ++i) {
            const double grown = worst_ratio(areas[first], areas[i], sum + areas[i], side);
            if (grown > worst) break;
            sum += areas[i];
            worst = grown;
        }
        // The row lies along the shorter side; its thickness gives it its
        // area, and it takes that much off what is left.
        const bool column = area.width >= area.height;
        const double thickness = sum / (column ? area.height : area.width);
        double along = column ? area.y : area.x;
        for (size_t k = first; k < i; ++k) {
            const double length = areas[k] / thickness;
            placed[k] = column ? TreemapArea{area.x, along, thickness, length}
                               : TreemapArea{along, area.y, length, thickness};
            along += length;
        }
        if (column) {
            area.x += thickness;
            area.width -= thickness;
        } else {
            area.y += thickness;
            area.height -= thickness;
        }
    }
    return placed;
}

}  // namespace

std::vector<TreemapArea> treemap_squarify(const std::vector<double>& sizes, TreemapArea area) {
    double total = 0;
    for (double size : sizes) total += size;
    if (total <= 0) return std::vector<TreemapArea>(sizes.size());
    const double scale = area.width * area.height / total;
    std::vector<double> areas;
    areas.reserve(sizes.size());
    for (double size : sizes) areas.push_back(size * scale);
    return squarify_scaled(areas, area);
}

std::vector<TreemapTile> treemap_layout(const TreemapItem& root, TreemapRect area, const TreemapChildren& children,
                                        const TreemapOptions& options) {
    std::vector<TreemapTile> tiles;
    if (area.width() <= 0 || area.height() <= 0) return tiles;
    TreemapTile top;
    top.rect = area;
    top.id = root.id;
    top.size = root.size;
    top.folder = root.folder;
    tiles.push_back(top);
    const double smallest_area = static_cast<double>(options.min_side) * options.min_side;
    std::vector<TreemapItem> items;
    std::vector<double> areas;
    // The tiles vector is the queue: a folder's items are appended after
    // every tile before them, so folders open breadth by breadth.
    for (size_t open = 0; open < tiles.size(); ++open) {
        const TreemapTile folder = tiles[open];
        if (!folder.folder || folder.depth >= options.max_depth) continue;
        TreemapRect inner{folder.rect.x0 + options.frame, folder.rect.y0 + options.frame,
                          folder.rect.x1 - options.frame, folder.rect.y1 - options.frame};
        if (folder.depth > 0 && options.header > 0 && folder.rect.height() >= 3 * options.header) inner.y0 += options.header;
        if (inner.width() < options.min_side || inner.height() < options.min_side) continue;
        items.clear();
        children(folder.id, &items);
        items.erase(std::remove_if(items.begin(), items.end(), [](const TreemapItem& item) { return item.size == 0; }),
                    items.end());
        if (items.empty()) continue;
        std::stable_sort(items.begin(), items.end(),
                         [](const TreemapItem& a, const TreemapItem& b) { return a.size > b.size; });
        double total = 0;
        for (const TreemapItem& item : items) total += static_cast<double>(item.size);
        items.erase(std::remove_if(items.begin(), items.end(), [](const TreemapItem& item) { return item.room_only; }),
                    items.end());
        const double scale = static_cast<double>(inner.width()) * inner.height() / total;
        // Items are largest first: from the first whose area cannot make a
        // tile of the smallest side on, none can, and their area stays the
        // folder's. The ones before are placed as they would be among all.
        areas.clear();
        for (const TreemapItem& item : items) {
            const double item_area = static_cast<double>(item.size) * scale;
            if (item_area < smallest_area) break;
            areas.push_back(item_area);
        }
        const std::vector<TreemapArea> placed = squarify_scaled(
            areas, TreemapArea{static_cast<double>(inner.x0), static_cast<double>(inner.y0),
                               static_cast<double>(inner.width()), static_cast<double>(inner.height())});
        for (size_t k = 0; k < placed.size(); ++k) {
            const TreemapArea& a = placed[k];
            TreemapTile tile;
            tile.rect = TreemapRect{round_pixel(a.x), round_pixel(a.y), round_pixel(a.x + a.width),
                                    round_pixel(a.y + a.height)};
            tile.rect.x1 = std::min(tile.rect.x1, inner.x1);
            tile.rect.y1 = std::min(tile.rect.y1, inner.y1);
            if (tile.rect.width() < options.min_side || tile.rect.height() < options.min_side) continue;
            tile.id = items[k].id;
            tile.size = items[k].size;
            tile.folder = items[k].folder;
            tile.depth = folder.depth + 1;
            tile.parent = static_cast<int>(open);
            tiles.push_back(tile);
        }
    }
    return tiles;
}

int treemap_hit(const std::vector<TreemapTile>& tiles, int x, int y) {
    for (size_t i = tiles.size(); i-- > 0;) {
        const TreemapRect& r = tiles[i].rect;
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return static_cast<int>(i);
    }
    return -1;
}
