// The map's own font: one cell per character whatever its encoding, names
// shortened to fit, the glyphs' pixels, labels in a colour that stands out,
// and the band a folder keeps for its name.
#include "app/treemap_font.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(TreemapFont, OneCellPerCharacter) {
    struct Case { std::string text; int cells; };
    const Case cases[] = {
        {"", 0},
        {"photo.jpg", 9},
        {"\xC3\xA9t\xC3\xA9", 3},              // two-byte sequences
        {"\xE6\xBC\xA2\xE5\xAD\x97", 2},      // three-byte sequences
        {"\xF0\x9F\x98\x80!", 2},              // a four-byte sequence: one box
        {"bad\xFF\xFE", 5},                    // bytes that start nothing: a box each
        {"cut \xE6\xBC", 5},                   // a sequence cut short: one box
        {"tab\there\x01", 9},                  // control characters: a box each
    };
    for (const Case& c : cases) EXPECT_EQ(treemap_text_width(c.text), c.cells * kTreemapGlyphWidth) << c.text;
}

TEST(TreemapFont, NamesShortenedToFit) {
    struct Case { std::string text; int width; std::string fitted; };
    const Case cases[] = {
        {"report.pdf", 60, "report.pdf"},
        {"report.pdf", 59, "report..."},
        {"report.pdf", 24, "r..."},
        {"report.pdf", 23, ""},
        {"\xC3\xA9t\xC3\xA9-2024.flac", 42, "\xC3\xA9t\xC3\xA9-..."},  // never inside a sequence
    };
    for (const Case& c : cases) EXPECT_EQ(treemap_fit_text(c.text, c.width), c.fitted) << c.text << " in " << c.width;
}

TEST(TreemapFont, GlyphsDrawnAtTheirPlace) {
    TreemapPixels out;
    out.width = 20;
    out.height = 12;
    out.pixels.assign(20 * 12, 0xFFFFFF);
    treemap_draw_text(&out, 2, 1, "I\xC3\xA9", 0x123456);
    auto at = [&out](int x, int y) { return out.pixels[static_cast<size_t>(y) * out.width + x]; };
    // "I": a bar across the top and the bottom, a stem in the middle.
    for (int x = 3; x <= 5; ++x) {
        EXPECT_EQ(at(x, 2), 0x123456u);
        EXPECT_EQ(at(x, 8), 0x123456u);
    }
    EXPECT_EQ(at(4, 5), 0x123456u);
    EXPECT_EQ(at(3, 5), 0xFFFFFFu);
    // "é" as "e": its middle bar across the whole cell.
    for (int x = 8; x <= 12; ++x) EXPECT_EQ(at(x, 6), 0x123456u) << x;
    // Nothing left of the first cell or below the last line, and a text
    // partly outside the buffer is clipped rather than written past it.
    for (int y = 0; y < 12; ++y) EXPECT_EQ(at(1, y), 0xFFFFFFu);
    treemap_draw_text(&out, 17, 9, "WWW", 0);
    treemap_draw_text(&out, -4, -5, "WWW", 0);
    EXPECT_EQ(out.pixels.size(), 240u);
}

TEST(TreemapFont, LabelsStandOutFromTheirTiles) {
    struct Case { uint32_t tile; uint32_t text; };
    const Case cases[] = {{0xFFFFFF, 0x000000}, {0xE5C07B, 0x000000}, {0x000000, 0xFFFFFF}, {0x1E3A8A, 0xFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(treemap_label_color(c.tile), c.text) << std::hex << c.tile;
}

TEST(TreemapFont, AFolderKeepsABandForItsName) {
    std::map<uint64_t, std::vector<TreemapItem>> items;
    items[0] = {{700, true, 1}, {300, false, 2}};
    items[1] = {{700, false, 10}};
    TreemapOptions options;
    options.header = kTreemapGlyphHeight + 2;
    const std::vector<TreemapTile> tiles = treemap_layout(
        TreemapItem{1000, true, 0}, TreemapRect{0, 0, 300, 200},
        [&items](uint64_t id, std::vector<TreemapItem>* out) { *out = items[id]; }, options);
    ASSERT_EQ(tiles.size(), 4u);
    const TreemapTile& folder = tiles[1];
    const TreemapTile& inside = tiles[3];
    ASSERT_EQ(folder.id, 1u);
    ASSERT_EQ(inside.id, 10u);
    EXPECT_EQ(inside.rect.y0, folder.rect.y0 + 1 + options.header);
    EXPECT_EQ(tiles[2].rect.y0, 1) << "the root keeps no band";
    // Its name is written in the band, the file's at the file's corner.
    std::vector<uint32_t> colors(tiles.size(), 0xFFFFFF);
    TreemapPixels out;
    out.width = 300;
    out.height = 200;
    TreemapLook look;
    look.cushions = false;
    treemap_render(tiles, colors, look, &out);
    treemap_render_labels(tiles, {"", "music", "a.bin", "song.flac"}, colors, options.header, &out);
    auto dark_in = [&out](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) count += out.pixels[static_cast<size_t>(y) * out.width + x] == 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(dark_in(folder.rect.x0 + 2, folder.rect.y0 + 1, folder.rect.x0 + 2 + 5 * kTreemapGlyphWidth,
                      folder.rect.y0 + 1 + options.header - 1), 10);
    EXPECT_GT(dark_in(inside.rect.x0 + 2, inside.rect.y0 + 2, inside.rect.x0 + 2 + 9 * kTreemapGlyphWidth,
                      inside.rect.y0 + 2 + kTreemapGlyphHeight), 10);
}

}  // namespace
