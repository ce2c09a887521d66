// The treemap's layout: areas in proportion to sizes, squarified aspect
// ratios, every tile inside its folder's frame, the smallest-side rule,
// hit testing, and a chain of any depth laid out without recursion.
#include "app/treemap_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace {

double ratio(const TreemapArea& a) { return std::max(a.width / a.height, a.height / a.width); }

TEST(TreemapSquarify, AreasInProportionInsideTheRectangleWithoutOverlap) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<double> sizes;
        const int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) sizes.push_back(1 + static_cast<double>(random() % 100000));
        std::sort(sizes.rbegin(), sizes.rend());
        const TreemapArea area{10, 20, 50 + static_cast<double>(random() % 900), 50 + static_cast<double>(random() % 600)};
        const std::vector<TreemapArea> placed = treemap_squarify(sizes, area);
        ASSERT_EQ(placed.size(), sizes.size());
        double total = 0;
        for (double s : sizes) total += s;
        for (size_t i = 0; i < placed.size(); ++i) {
            const TreemapArea& a = placed[i];
            EXPECT_NEAR(a.width * a.height, sizes[i] / total * area.width * area.height, 1e-6 * area.width * area.height);
            EXPECT_GE(a.x, area.x - 1e-9);
            EXPECT_GE(a.y, area.y - 1e-9);
            EXPECT_LE(a.x + a.width, area.x + area.width + 1e-6);
            EXPECT_LE(a.y + a.height, area.y + area.height + 1e-6);
            for (size_t k = 0; k < i; ++k) {
                const TreemapArea& b = placed[k];
                const double overlap_w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
                const double overlap_h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
                EXPECT_FALSE(overlap_w > 1e-6 && overlap_h > 1e-6) << "tiles " << i << " and " << k << " overlap";
            }
        }
    }
}

TEST(TreemapSquarify, SquaresWhereTheSizesAllowThemAndBetterRatiosThanSlices) {
    // Equal sizes, as many as fit a square in rows and columns: squares.
    for (int side : {1, 2, 3, 5}) {
        const std::vector<double> sizes(static_cast<size_t>(side * side), 1.0);
        for (const TreemapArea& a : treemap_squarify(sizes, TreemapArea{0, 0, 100, 100})) EXPECT_NEAR(ratio(a), 1.0, 1e-9);
    }
    // The example of the paper: 6, 6, 4, 3, 2, 2, 1 in a 6 x 4 rectangle.
    // Its first row holds the two 6s as 3 x 2 tiles, its second the 4 and
    // the 3, and no tile is worse than 3:1 where slices of the long side
    // reach 24:1.
    const std::vector<TreemapArea> paper =
        treemap_squarify({6, 6, 4, 3, 2, 2, 1}, TreemapArea{0, 0, 6, 4});
    EXPECT_NEAR(paper[0].width, 3, 1e-9);
    EXPECT_NEAR(paper[0].height, 2, 1e-9);
    EXPECT_NEAR(paper[1].y, 2, 1e-9);
    EXPECT_NEAR(paper[2].y, paper[3].y, 1e-9);  // the 4 and the 3 side by side
    double worst = 0;
    for (const TreemapArea& a : paper) worst = std::max(worst, ratio(a));
    EXPECT_LE(worst, 3.0);
    // On random sizes the mean ratio stays far below that of slices.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> sizes;
        for (int i = 0; i < 40; ++i) sizes.push_back(1 + static_cast<double>(random() % 1000));
        std::sort(sizes.rbegin(), sizes.rend());
        double total = 0, squarified = 0, sliced = 0;
        for (double s : sizes) total += s;
        for (const TreemapArea& a : treemap_squarify(sizes, TreemapArea{0, 0, 800, 600})) squarified += ratio(a);
        for (double s : sizes) {
            const double width = 800 * s / total;
            sliced += std::max(width / 600, 600 / width);
        }
        EXPECT_LT(squarified, sliced / 10) << "round " << round;
    }
}

// A tree as data: id -> items.
struct Tree {
    std::map<uint64_t, std::vector<TreemapItem>> items;
    TreemapChildren children() const {
        return [this](uint64_t id, std::vector<TreemapItem>* out) {
            auto found = items.find(id);
            if (found != items.end()) *out = found->second;
        };
    }
};

TEST(TreemapLayout, NestedTilesInsideTheirFolderWithinAPixel) {
    Tree tree;
    tree.items[0] = {{500, true, 1}, {300, false, 2}, {150, true, 3}, {50, false, 4}, {0, false, 5}};
    tree.items[1] = {{200, false, 10}, {200, false, 11}, {100, false, 12}};
    tree.items[3] = {{100, false, 30}, {50, false, 31}};
    const TreemapRect area{0, 0, 400, 300};
    const std::vector<TreemapTile> tiles = treemap_layout(TreemapItem{1000, true, 0}, area, tree.children());
    std::map<uint64_t, const TreemapTile*> by_id;
    for (const TreemapTile& tile : tiles) by_id[tile.id] = &tile;
    ASSERT_EQ(by_id.size(), 10u) << "the root, eight items of a size, none for the empty one";
    EXPECT_EQ(by_id.count(5), 0u);
    for (size_t i = 1; i < tiles.size(); ++i) {
        const TreemapTile& tile = tiles[i];
        ASSERT_GE(tile.parent, 0);
        ASSERT_LT(static_cast<size_t>(tile.parent), i) << "a folder is drawn before what it holds";
        const TreemapRect& outer = tiles[static_cast<size_t>(tile.parent)].rect;
        EXPECT_GE(tile.rect.x0, outer.x0 + 1);
        EXPECT_GE(tile.rect.y0, outer.y0 + 1);
        EXPECT_LE(tile.rect.x1, outer.x1 - 1);
        EXPECT_LE(tile.rect.y1, outer.y1 - 1);
        EXPECT_EQ(tile.depth, tiles[static_cast<size_t>(tile.parent)].depth + 1);
    }
    // The root's items share its inside by size, each edge within a pixel.
    const double inside = 398.0 * 298.0;
    for (uint64_t id : {1, 2, 3, 4}) {
        const TreemapRect& r = by_id[id]->rect;
        const double want = inside * static_cast<double>(by_id[id]->size) / 1000.0;
        EXPECT_LE(std::fabs(r.width() * r.height() - want), r.width() + r.height() + 1.0) << "item " << id;
    }
    // Tiles of one folder do not overlap.
    for (size_t i = 1; i < tiles.size(); ++i)
        for (size_t k = 1; k < i; ++k) {
            if (tiles[i].parent != tiles[k].parent) continue;
            const TreemapRect& a = tiles[i].rect;
            const TreemapRect& b = tiles[k].rect;
            EXPECT_FALSE(std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0));
        }
}

TEST(TreemapLayout, TilesTooSmallStayTheirFolders) {
    Tree tree;
    tree.items[0] = {{1000000, true, 1}};
    for (uint64_t i = 0; i < 5000; ++i) tree.items[1].push_back(TreemapItem{i == 0 ? 900000u : 20u, false, 100 + i});
    const std::vector<TreemapTile> tiles = treemap_layout(TreemapItem{1000000, true, 0}, TreemapRect{0, 0, 200, 100},
                                                          tree.children());
    for (const TreemapTile& tile : tiles) {
        EXPECT_GE(tile.rect.width(), 3);
        EXPECT_GE(tile.rect.height(), 3);
    }
    // The root, the folder and its one large file; the 4,999 small ones
    // are the folder's own area.
    EXPECT_EQ(tiles.size(), 3u);
    // No more tiles than 3 x 3 squares fit, whatever the number of files.
    Tree flat;
    for (uint64_t i = 0; i < 100000; ++i) flat.items[0].push_back(TreemapItem{1000 + i % 7, false, i + 1});
    const std::vector<TreemapTile> many = treemap_layout(TreemapItem{1, true, 0}, TreemapRect{0, 0, 300, 200}, flat.children());
    EXPECT_LE(many.size(), 1u + 298u * 198u / 9u);
    for (const TreemapTile& tile : many) EXPECT_GE(std::min(tile.rect.width(), tile.rect.height()), 3);
}

TEST(TreemapLayout, HitsTheInnermostTile) {
    Tree tree;
    tree.items[0] = {{600, true, 1}, {400, false, 2}};
    tree.items[1] = {{600, false, 10}};
    const std::vector<TreemapTile> tiles = treemap_layout(TreemapItem{1000, true, 0}, TreemapRect{0, 0, 100, 50},
                                                          tree.children());
    std::map<uint64_t, TreemapRect> rect;
    for (const TreemapTile& tile : tiles) rect[tile.id] = tile.rect;
    struct Case { int x, y; int64_t id; };
    const Case cases[] = {
        {0, 0, 0},                                                   // the root's frame
        {rect[1].x0, rect[1].y0, 1},                                 // the folder's frame
        {(rect[10].x0 + rect[10].x1) / 2, (rect[10].y0 + rect[10].y1) / 2, 10},
        {rect[2].x1 - 1, rect[2].y1 - 1, 2},                         // the last pixel inside
        {100, 10, -1},                                               // just outside the map
        {-1, 10, -1},
    };
    for (const Case& c : cases) {
        const int hit = treemap_hit(tiles, c.x, c.y);
        EXPECT_EQ(hit < 0 ? -1 : static_cast<int64_t>(tiles[static_cast<size_t>(hit)].id), c.id) << c.x << "," << c.y;
    }
}

TEST(TreemapLayout, AChainOfAnyDepth) {
    // Every folder holds the next: frames shrink the tiles until one is
    // too small, and the layout stops there, without recursion.
    const uint64_t levels = 100000;
    TreemapChildren chain = [levels](uint64_t id, std::vector<TreemapItem>* out) {
        if (id < levels) out->push_back(TreemapItem{1, true, id + 1});
    };
    const std::vector<TreemapTile> tiles = treemap_layout(TreemapItem{1, true, 0}, TreemapRect{0, 0, 7680, 4320}, chain);
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.back().depth, static_cast<int>(tiles.size()) - 1);
    EXPECT_GE(tiles.back().rect.height(), 3);
    EXPECT_LT(tiles.size(), 4320u / 2);
    // The depth can be bounded too.
    TreemapOptions shallow;
    shallow.max_depth = 2;
    EXPECT_EQ(treemap_layout(TreemapItem{1, true, 0}, TreemapRect{0, 0, 800, 600}, chain, shallow).size(), 3u);
}

TEST(TreemapLayout, NothingToLayOut) {
    Tree tree;
    EXPECT_TRUE(treemap_layout(TreemapItem{0, true, 0}, TreemapRect{0, 0, 0, 10}, tree.children()).empty());
    const std::vector<TreemapTile> alone = treemap_layout(TreemapItem{0, true, 0}, TreemapRect{0, 0, 10, 10}, tree.children());
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].rect.width(), 10);
}

}  // namespace
