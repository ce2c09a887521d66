// The treemap's pixels: flat tiles in their colours inside frames, cushions
// that keep a tile's hue and light it from the upper left, labels only where
// they fit, and one colour per large type.
#include "app/treemap_render.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One small tree is laid out, rendered into a pixel buffer and read back pixel by pixel. draw does
// the layout and rendering and returns the tiles next to the pixels, so the drawing tests take
// their coordinates from each tile's own rectangle, found by id through tile_of. The label and
// type colour tests call their functions directly and draw nothing.
struct Drawn {
    std::vector<TreemapTile> tiles;
    TreemapPixels pixels;
    uint32_t at(int x, int y) const { return pixels.pixels[static_cast<size_t>(y) * pixels.width + x]; }
};

// A root folder holding a file of 600 and a folder of 400 with two files.
Drawn draw(bool cushions, int width = 200, int height = 100) {
    std::map<uint64_t, std::vector<TreemapItem>> items;
    // The children's sizes add up to their parent's at both levels: 600 + 400 = 1000 and 300 + 100
    // = 400.
    items[0] = {{600, false, 1}, {400, true, 2}};
    items[2] = {{300, false, 3}, {100, false, 4}};
    Drawn d;
    d.tiles = treemap_layout(TreemapItem{1000, true, 0}, TreemapRect{0, 0, width, height},
                             [&items](uint64_t id, std::vector<TreemapItem>* out) { *out = items[id]; });
    std::vector<uint32_t> colors;
    // Colours go by position, one per tile in the order of d.tiles, but their value comes from the
    // id: id 1 gives 0x200040, id 4 gives 0x500040. A colour given to the wrong tile therefore
    // shows.
    for (const TreemapTile& tile : d.tiles) colors.push_back(0x100000u * static_cast<uint32_t>(tile.id + 1) + 0x40);
    TreemapLook look;
    look.cushions = cushions;
    look.frame = 0x010203;
    d.pixels.width = width + 10;  // a strip right of the map, where no tile lies
    d.pixels.height = height;
    treemap_render(d.tiles, colors, look, &d.pixels);
    return d;
}

const TreemapTile& tile_of(const Drawn& d, uint64_t id) {
    for (const TreemapTile& tile : d.tiles)
        if (tile.id == id) return tile;
    // ADD_FAILURE records the failure but does not return, so the root tile is handed back to keep
    // the reference valid.
    ADD_FAILURE() << "no tile " << id;
    return d.tiles[0];
}

TEST(TreemapRender, FlatTilesInTheirColoursInsideFrames) {
    const Drawn d = draw(false);
    ASSERT_EQ(d.tiles.size(), 5u);
    for (uint64_t id : {1, 3, 4}) {
        const TreemapRect& r = tile_of(d, id).rect;
        const uint32_t color = 0x100000u * static_cast<uint32_t>(id + 1) + 0x40;
        EXPECT_EQ(d.at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2), color) << "tile " << id;
        EXPECT_EQ(d.at(r.x0, r.y0), 0x010203u) << "tile " << id << "'s frame";
        // x1 and y1 lie just past the tile, so its last pixel is one less in each direction.
        EXPECT_EQ(d.at(r.x1 - 1, r.y1 - 1), 0x010203u) << "tile " << id << "'s frame";
    }
    const TreemapRect& folder = tile_of(d, 2).rect;
    EXPECT_EQ(d.at(folder.x0, (folder.y0 + folder.y1) / 2), 0x010203u) << "the folder's frame";
    EXPECT_EQ(d.at(205, 50), 0u) << "no tile there: the background";
}

TEST(TreemapRender, CushionsKeepTheHueAndTakeTheLightFromTheUpperLeft) {
    const Drawn d = draw(true);
    const TreemapRect& r = tile_of(d, 1).rect;
    const uint32_t color = 0x100000u * 2 + 0x40;  // red 0x20, blue 0x40
    auto brightness = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    // Sampling starts and ends one pixel inside the rectangle to stay off the frame, whose colour
    // has green in it.
    for (int y = r.y0 + 1; y < r.y1 - 1; y += 7)
        for (int x = r.x0 + 1; x < r.x1 - 1; x += 7) {
            const uint32_t c = d.at(x, y);
            EXPECT_EQ(c >> 8 & 0xFF, 0u) << "no green where the colour has none";
            EXPECT_LE(c >> 16 & 0xFF, c & 0xFF) << "blue stays above red";
        }
    const uint32_t upper_left = d.at(r.x0 + (r.x1 - r.x0) / 4, r.y0 + (r.y1 - r.y0) / 4);
    const uint32_t lower_right = d.at(r.x1 - 2, r.y1 - 2);
    EXPECT_GT(brightness(upper_left), brightness(lower_right));
    // The unlit colour sums to 32 + 64 = 96, so the lit spot may reach 96 * 105 / 100 + 3 = 103 in
    // whole numbers.
    EXPECT_LE(brightness(upper_left), brightness(color) * 105 / 100 + 3);
}

TEST(TreemapRender, LabelsOnlyWhereTheyFitWhole) {
    TreemapTile tile;
    tile.rect = TreemapRect{10, 20, 110, 40};
    struct Case { int width, height; bool fits; };
    // The tile is 100 by 20 and a label keeps 2 pixels free on each side, which leaves 96 by 16.
    // The second and third cases are one pixel too wide and one too high.
    const Case cases[] = {{96, 16, true}, {97, 16, false}, {50, 17, false}, {0, 0, true}};
    for (const Case& c : cases) {
        const TreemapRect place = treemap_label_place(tile, c.width, c.height);
        // An empty label fits but has no width, so x1 > x0 cannot tell it from a refusal; its left
        // edge at 12 does.
        EXPECT_EQ(place.x1 > place.x0 || (c.width == 0 && place.x0 == 12), c.fits) << c.width << "x" << c.height;
        if (c.fits) {
            EXPECT_EQ(place.x0, 12);
            EXPECT_EQ(place.y0, 22);
        }
    }
}

TEST(TreemapRender, TheLargestTypesTakeThePaletteTheRestShareOneColour) {
    const TreemapTypeColors colors =
        treemap_type_colors({"mp4", "iso", "jpg", "(none)"}, {0xAA0000, 0x00AA00, 0x0000AA}, 0x777777);
    struct Case { const char* type; uint32_t color; };
    // "(none)" is fourth in a list with three colours, and "txt" is not in the list; both get the
    // neutral colour.
    const Case cases[] = {{"mp4", 0xAA0000}, {"iso", 0x00AA00}, {"jpg", 0x0000AA}, {"(none)", 0x777777}, {"txt", 0x777777}};
    for (const Case& c : cases) EXPECT_EQ(colors.of(c.type), c.color) << c.type;
}

}  // namespace
