// The map of a folder of a real scan's tree: every kept entry a tile inside
// its folder, the smaller files one tile, the largest types in the
// palette's colours and the rest neutral, tiles found again by path and by
// point, and the status line of a tile.
#include "app/treemap_map.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/app/fixture.h"

namespace {

const int64_t kDay = 86400;

struct Scanned {
    TempTree tree;
    ScanResult result;
};

// A folder of files of three types and one folder; "many" holds more
// files than the tree keeps, so that its smaller files make one entry.
void scan_fixture(Scanned* s) {
    s->tree.add({{"video.mp4", 400000, kDay}, {"disk.iso", 300000, kDay}, {"notes.txt", 100000, kDay},
                 {"sub/inner.mp4", 150000, kDay}, {"sub/log.txt", 50000, kDay}});
    for (size_t i = 0; i < kFilesKept + 20; ++i)
        s->tree.add_file({"many/f" + std::to_string(i) + ".dat", 100, kDay});
    ScanOptions options = scan_options(s->tree.root(), 3);
    options.keep_tree = true;
    options.count_types = true;
    s->result = scan_directory(options);
    ASSERT_TRUE(s->result.tree);
}

TEST(TreemapMap, TilesColoursPathsAndTheStatusLine) {
    Scanned s;
    scan_fixture(&s);
    const ScanSizeTree& tree = *s.result.tree;
    TreemapStyle style = treemap_style(tsl_theme_find("solarized-dark"), false);
    EXPECT_FALSE(style.look.cushions) << "Solarized is flat";
    EXPECT_TRUE(treemap_style(tsl_theme_find("nord"), false).look.cushions);
    EXPECT_FALSE(treemap_style(tsl_theme_find("nord"), true).look.cushions) << "a plain design is flat";
    style.palette.resize(2);  // two colours of their own: mp4 and iso; txt and dat neutral
    const std::vector<std::string> types = treemap_types_by_size(s.result.types);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], "mp4");
    EXPECT_EQ(types[1], "iso");
    const TreemapPicture map = treemap_picture(tree, tree.root(), 600, 400, style, types);
    ASSERT_EQ(map.pixels.pixels.size(), 600u * 400u);
    std::set<std::string> paths;
    bool smaller_seen = false;
    for (size_t i = 1; i < map.tiles.size(); ++i) {
        const int tile = static_cast<int>(i);
        const TreemapEntry& entry = map.entry(tile);
        const TreemapRect& r = map.tiles[i].rect;
        const TreemapRect& parent = map.tiles[static_cast<size_t>(map.tiles[i].parent)].rect;
        EXPECT_TRUE(r.x0 >= parent.x0 && r.y0 >= parent.y0 && r.x1 <= parent.x1 && r.y1 <= parent.y1) << i;
        EXPECT_TRUE(r.width() >= 3 && r.height() >= 3) << "the 3 px rule";
        const std::string path = treemap_tile_path(tree, map, tile);
        paths.insert(path);
        const std::string type = treemap_tile_type(map, tile);
        if (entry.kind == ScanTreeEntry::Kind::file) {
            const uint32_t want = type == "mp4" ? style.palette[0] : type == "iso" ? style.palette[1] : style.neutral;
            EXPECT_EQ(map.colors[i], want) << path;
            // Flat: the tile's middle is its colour, unless a label lies there.
            EXPECT_EQ(map.pixels.pixels[static_cast<size_t>(r.y1 - 2) * 600 + static_cast<size_t>(r.x1 - 2)], want) << path;
            EXPECT_EQ(treemap_tile_of(tree, map, path), tile) << path;
        } else if (entry.kind == ScanTreeEntry::Kind::folder) {
            EXPECT_EQ(map.colors[i], style.folder);
            EXPECT_EQ(treemap_tile_of(tree, map, path), tile) << path;
        } else {
            smaller_seen = true;
            EXPECT_EQ(map.colors[i], style.neutral);
            EXPECT_EQ(entry.name.compare(0, 19, "20 smaller files, 2"), 0) << entry.name;
        }
        // A file's lower right corner, a folder's frame, finds the tile.
        const bool folder = entry.kind == ScanTreeEntry::Kind::folder;
        EXPECT_EQ(treemap_hit(map.tiles, folder ? r.x0 : r.x1 - 2, folder ? r.y0 : r.y1 - 2), tile) << path;
    }
    EXPECT_TRUE(smaller_seen) << "the smaller files of many are one tile";
    const std::string& root = s.tree.root();
    for (const char* name : {"/video.mp4", "/disk.iso", "/notes.txt", "/sub", "/sub/inner.mp4", "/sub/log.txt", "/many"})
        EXPECT_EQ(paths.count(root + name), 1u) << name;
    const int video = treemap_tile_of(tree, map, root + "/video.mp4");
    ASSERT_GE(video, 0);
    const uint64_t whole = tree.folder(tree.root()).size;
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * 400000 / static_cast<double>(whole));
    EXPECT_EQ(treemap_tile_status(tree, map, video), root + "/video.mp4: 390.6 KiB, " + share);
    EXPECT_EQ(treemap_tile_of(tree, map, root + "/nothing.bin"), -1);

    // One folder further down: its own tiles only.
    const ScanFolderId sub = tree.find(root + "/sub");
    const TreemapPicture inner = treemap_picture(tree, sub, 300, 200, style, types);
    ASSERT_EQ(inner.tiles.size(), 3u);
    EXPECT_EQ(treemap_tile_path(tree, inner, 1), root + "/sub/inner.mp4");
    EXPECT_EQ(treemap_tile_path(tree, inner, 2), root + "/sub/log.txt");
}

TEST(TreemapMap, TheSamePicturesForTheSameInput) {
    Scanned s;
    scan_fixture(&s);
    const ScanSizeTree& tree = *s.result.tree;
    const TreemapStyle style = treemap_style(tsl_theme_find("github-dark"), false);
    const std::vector<std::string> types = treemap_types_by_size(s.result.types);
    const TreemapPicture a = treemap_picture(tree, tree.root(), 640, 480, style, types);
    const TreemapPicture b = treemap_picture(tree, tree.root(), 640, 480, style, types);
    EXPECT_EQ(a.pixels.pixels, b.pixels.pixels);
    const std::vector<uint8_t> rgb = treemap_rgb(a.pixels);
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
    EXPECT_EQ(rgb[0], static_cast<uint8_t>(a.pixels.pixels[0] >> 16));
    EXPECT_EQ(rgb[2], static_cast<uint8_t>(a.pixels.pixels[0]));
}

// The arrows: from every tile with nothing inside it, each direction gives
// another such tile or, at the map's edge, the same one, and the tile found
// lies on that side; going back comes to a tile on the first side again.
TEST(TreemapMap, TheArrowsMoveBetweenTilesWithNothingInside) {
    Scanned s;
    scan_fixture(&s);
    const ScanSizeTree& tree = *s.result.tree;
    const TreemapPicture map = treemap_picture(tree, tree.root(), 600, 400, treemap_style(nullptr, false),
                                               treemap_types_by_size(s.result.types));
    const int start = treemap_innermost(map, 0);
    ASSERT_GT(start, 0);
    EXPECT_EQ(treemap_hit(map.tiles, map.tiles[static_cast<size_t>(start)].rect.x0, map.tiles[static_cast<size_t>(start)].rect.y0),
              start);
    const auto has_inside = [&map](int tile) {
        for (const TreemapTile& other : map.tiles)
            if (other.parent == tile) return true;
        return false;
    };
    EXPECT_FALSE(has_inside(start));
    int moved = 0;
    for (size_t i = 1; i < map.tiles.size(); ++i) {
        const int tile = static_cast<int>(i);
        if (has_inside(tile)) continue;
        const TreemapRect& r = map.tiles[i].rect;
        const struct { int dx, dy; } directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : directions) {
            const int next = treemap_neighbour(map, tile, d.dx, d.dy);
            ASSERT_GE(next, 0);
            EXPECT_FALSE(has_inside(next)) << i;
            if (next == tile) continue;
            ++moved;
            const TreemapRect& n = map.tiles[static_cast<size_t>(next)].rect;
            const bool on_that_side = d.dx > 0 ? n.x0 >= r.x1 : d.dx < 0 ? n.x1 <= r.x0 : d.dy > 0 ? n.y0 >= r.y1 : n.y1 <= r.y0;
            EXPECT_TRUE(on_that_side) << i << " to " << next;
        }
    }
    EXPECT_GT(moved, 10);
}

// The legend: a row per type in the order of the totals, its swatch in the
// type's colour of the map, as many rows as fit.
TEST(TreemapMap, TheLegendShowsTheMapsColours) {
    Scanned s;
    scan_fixture(&s);
    const TreemapStyle style = treemap_style(tsl_theme_find("nord"), false);
    const TreemapPixels legend = treemap_legend(s.result, style, 0xffffff, 0x000000, 400, 300);
    ASSERT_EQ(legend.pixels.size(), 400u * 300u);
    const TreemapTypeColors colors = treemap_type_colors(treemap_types_by_size(s.result.types), style.palette, style.neutral);
    ASSERT_EQ(s.result.types.size(), 4u);  // mp4, iso, txt, dat
    for (size_t i = 0; i < s.result.types.size(); ++i) {
        const int y = 4 + kTreemapLegendRow * static_cast<int>(i + 1) + kTreemapLegendRow / 2;
        EXPECT_EQ(legend.pixels[static_cast<size_t>(y) * 400 + 10], colors.of(s.result.types[i].type)) << i;
    }
    const TreemapPixels short_one = treemap_legend(s.result, style, 0xffffff, 0x000000, 400, 4 + 2 * kTreemapLegendRow);
    const int below = 4 + 2 * kTreemapLegendRow + kTreemapLegendRow / 2;
    EXPECT_LT(below, 4 + 3 * kTreemapLegendRow);
    EXPECT_EQ(short_one.pixels[static_cast<size_t>(4 + kTreemapLegendRow + 7) * 400 + 10], colors.of(s.result.types[0].type));
}

}  // namespace
