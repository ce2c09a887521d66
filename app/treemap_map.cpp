// The treemap of one folder (treemap_map.h).
#include "app/treemap_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/treemap_font.h"
#include "scan/export.h"

namespace {

// Packs the channels as 0xRRGGBB, the form the built-in palette uses: r 0x3a, g 0x6f, b 0xd8 give
// 0x3a6fd8.
uint32_t rgb_of(TslColor color) {
    return static_cast<uint32_t>(color.r) << 16 | static_cast<uint32_t>(color.g) << 8 | color.b;
}

// The built-in colours' palette: strong hues that stay apart under the
// cushions' light.
const uint32_t kBuiltInPalette[8] = {0x3a6fd8, 0xd84a3a, 0x3aa655, 0xd8a23a,
                                     0x8a4ad8, 0x2fb5b5, 0xd84aa0, 0x8a8a2f};

// id must be the entry's index in picture.entries, since the layout hands it back in the tile as
// the only way to find the entry again.
TreemapItem item_of(const TreemapEntry& entry, uint64_t id) {
    return TreemapItem{entry.size, entry.kind == ScanTreeEntry::Kind::folder, id};
}

}  // namespace

// Without a theme, neutral and folder keep the defaults of TreemapStyle; with one, every colour
// comes from the theme. plain_design turns the cushions off either way.
TreemapStyle treemap_style(const TslTheme* theme, bool plain_design) {
    TreemapStyle style;
    if (theme == nullptr) {
        style.palette.assign(kBuiltInPalette, kBuiltInPalette + 8);
        style.look.cushions = !plain_design;
        style.look.frame = 0x404040;
        style.look.background = 0xffffff;
        return style;
    }
    for (const TslColor& color : theme->palette) style.palette.push_back(rgb_of(color));
    const std::string name = theme->name;
    // Compares just the first 10 characters, the length of the prefix, so any theme name starting
    // with it is drawn flat; a shorter name never matches.
    style.look.cushions = !plain_design && name.compare(0, 10, "solarized-") != 0;
    style.look.frame = rgb_of(theme->border);
    style.look.background = rgb_of(theme->bg);
    style.neutral = rgb_of(theme->muted);
    style.folder = rgb_of(theme->surface);
    return style;
}

// Only the exact strings "0" and "off" ask for the plain design; null, an empty string or "OFF" do
// not.
bool treemap_plain_design(const char* rounded) {
    return rounded != nullptr && (std::strcmp(rounded, "0") == 0 || std::strcmp(rounded, "off") == 0);
}

// Keeps the order it is given and does not sort, so the names are by size only if the totals
// already are.
std::vector<std::string> treemap_types_by_size(const std::vector<ScanTypeTotal>& types) {
    std::vector<std::string> names;
    names.reserve(types.size());
    for (const ScanTypeTotal& total : types) names.push_back(total.type);
    return names;
}

TreemapPicture treemap_picture(const ScanSizeTree& tree, ScanFolderId folder, int width, int height,
                               const TreemapStyle& style, const std::vector<std::string>& types_by_size) {
    TreemapPicture picture;
    picture.folder = folder;
    picture.pixels.width = width;
    picture.pixels.height = height;
    // The count is checked first because tree.folder may only be asked for an id in range. The
    // picture returned here has no tiles and no entries.
    if (folder >= tree.folder_count() || tree.folder(folder).removed || width <= 0 || height <= 0) {
        treemap_render(picture.tiles, picture.colors, style.look, &picture.pixels);
        return picture;
    }
    TreemapEntry root;
    root.folder = folder;
    root.size = tree.measure(tree.folder(folder));
    // Has to be the first entry: the layout gets the root under id 0, and treemap_tile_status
    // takes entries[0] as the whole.
    picture.entries.push_back(root);
    // 1. The layout asks for the items of each folder it opens; each item
    //    becomes an entry, which its tile names by index.
    //    An item smaller than the smallest tile would be at the whole
    //    map's scale can have no tile in any folder: such items become no
    //    entries, only the room they take.
    TreemapOptions options;
    options.header = kTreemapHeader;
    options.max_depth = kTreemapDepth;
    // The size that would fill min_side x min_side pixels at the map's scale. With min_side 3, a
    // 300 x 200 map and a root of 60,000,000, that is 9 * 60,000,000 / 60,000 = 9,000. Frames and
    // name bands only shrink the room inside nested folders, so the limit drops nothing that could
    // still get a tile.
    const double smallest = static_cast<double>(options.min_side) * options.min_side * static_cast<double>(root.size) /
                            (static_cast<double>(width) * static_cast<double>(height));
    const TreemapChildren children = [&tree, &picture, smallest](uint64_t id, std::vector<TreemapItem>* items) {
        // Copied out rather than held as a reference to the entry, because the push_back below can
        // reallocate picture.entries.
        const ScanFolderId opened = picture.entries[id].folder;
        uint64_t rest = 0;
        for (const ScanTreeEntry& child : tree.children(opened)) {
            if (static_cast<double>(tree.measure(child)) < smallest) {
                rest += tree.measure(child);
                continue;
            }
            TreemapEntry entry;
            entry.kind = child.kind;
            // A folder's entry names the folder itself, any other entry the folder it lies in;
            // treemap_tile_path and treemap_tile_of rely on this.
            entry.folder = child.kind == ScanTreeEntry::Kind::folder ? child.folder : opened;
            if (child.kind != ScanTreeEntry::Kind::folder) entry.name = child.name;
            entry.size = tree.measure(child);
            // The id is the index the entry is about to get, so the item must be made before the
            // entry is pushed, and also before it is moved from.
            items->push_back(item_of(entry, picture.entries.size()));
            picture.entries.push_back(std::move(entry));
        }
        // Marked room_only, so the layout counts it in the folder's total and then removes it; its
        // id 0 therefore never reaches a tile. Without it the remaining items would be stretched
        // over the whole folder.
        if (rest > 0) items->push_back(TreemapItem{rest, false, 0, true});
    };
    picture.tiles = treemap_layout(item_of(root, 0), TreemapRect{0, 0, width, height}, children, options);
    // 2. The colours: a file's by its type, a folder's and the smaller
    //    files' their own.
    picture.types = treemap_type_colors(types_by_size, style.palette, style.neutral);
    picture.colors.reserve(picture.tiles.size());
    std::vector<std::string> labels;
    labels.reserve(picture.tiles.size());
    // colors and labels run parallel to tiles: each case pushes exactly one of both, or every
    // later tile would take its neighbour's colour and name.
    for (size_t i = 0; i < picture.tiles.size(); ++i) {
        const TreemapEntry& entry = picture.entry(static_cast<int>(i));
        switch (entry.kind) {
            case ScanTreeEntry::Kind::folder:
                picture.colors.push_back(style.folder);
                labels.push_back(tree.name(entry.folder));
                break;
            case ScanTreeEntry::Kind::file:
                picture.colors.push_back(picture.types.of(scan_type_of_name(entry.name.data(), entry.name.size())));
                labels.push_back(entry.name);
                break;
            case ScanTreeEntry::Kind::smaller:
                picture.colors.push_back(style.neutral);
                // Keeps the part before the first comma; a name without one is kept whole, as find
                // then returns npos.
                labels.push_back(entry.name.substr(0, entry.name.find(',')));
                break;
        }
    }
    // 3. The pixels, then the names where they fit.
    treemap_render(picture.tiles, picture.colors, style.look, &picture.pixels);
    treemap_render_labels(picture.tiles, labels, picture.colors, kTreemapHeader, &picture.pixels);
    return picture;
}

// Empty for folders and for the entries of smaller files, which have no single type.
std::string treemap_tile_type(const TreemapPicture& picture, int tile) {
    const TreemapEntry& entry = picture.entry(tile);
    if (entry.kind != ScanTreeEntry::Kind::file) return std::string();
    return scan_type_of_name(entry.name.data(), entry.name.size());
}

std::string treemap_tile_path(const ScanSizeTree& tree, const TreemapPicture& picture, int tile) {
    const TreemapEntry& entry = picture.entry(tile);
    if (entry.kind == ScanTreeEntry::Kind::folder) return tree.path(entry.folder);
    return tree.path(entry.folder) + "/" + entry.name;
}

std::string treemap_tile_status(const ScanSizeTree& tree, const TreemapPicture& picture, int tile) {
    const TreemapEntry& entry = picture.entry(tile);
    const uint64_t whole = picture.entries.empty() ? 0 : picture.entries[0].size;
    // The share is of the folder the map shows, not of the whole scan: 250 in a map of 1,000 reads
    // ", 25.0%". An empty folder gives 0.0 instead of a division by zero.
    const double share = whole > 0 ? 100.0 * static_cast<double>(entry.size) / static_cast<double>(whole) : 0.0;
    char figures[32];
    std::snprintf(figures, sizeof figures, ", %.1f%%", share);
    return treemap_tile_path(tree, picture, tile) + ": " + human_total(entry.size) + figures;
}

namespace {

// The first tile drawn inside tile, -1 for none.
int first_inside(const TreemapPicture& picture, int tile) {
    // The search can start after tile because the layout appends a folder's items behind it. They
    // are appended largest first, so the first found is also the largest drawn.
    for (size_t i = static_cast<size_t>(tile) + 1; i < picture.tiles.size(); ++i)
        if (picture.tiles[i].parent == tile) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Follows the largest drawn item at each level down to a tile with nothing inside. It ends because
// every step moves to a higher index; an index out of range gives -1.
int treemap_innermost(const TreemapPicture& picture, int tile) {
    if (tile < 0 || static_cast<size_t>(tile) >= picture.tiles.size()) return -1;
    for (int inner = first_inside(picture, tile); inner >= 0; inner = first_inside(picture, tile)) tile = inner;
    return tile;
}

// Walks outward pixel by pixel from the middle of the tile's edge, in the direction given by the
// signs of dx and dy. Returns tile itself when there is nothing to move to, so the caller's
// selection stays put.
int treemap_neighbour(const TreemapPicture& picture, int tile, int dx, int dy) {
    if (tile < 0 || static_cast<size_t>(tile) >= picture.tiles.size()) return tile;
    const TreemapRect& r = picture.tiles[static_cast<size_t>(tile)].rect;
    // True for tile itself and for every folder around it, found by climbing the parent links up
    // to the root's -1.
    const auto holds_tile = [&picture, tile](int other) {
        for (int at = tile; at >= 0; at = picture.tiles[static_cast<size_t>(at)].parent)
            if (at == other) return true;
        return false;
    };
    // Beyond the edge lie first the frames and name bands of folders, which
    // are passed over, then the next tile with nothing drawn inside it.
    const int reach = std::max(r.width(), r.height()) + 2 * (kTreemapHeader + 2) + 4;
    for (int step = 0; step < reach; ++step) {
        // Step 0 is the first pixel outside, as x1 is already exclusive and x0 is not: for a tile
        // from x 10 to 30, going right starts at 30 and going left at 9.
        const int x = dx > 0 ? r.x1 + step : dx < 0 ? r.x0 - 1 - step : (r.x0 + r.x1) / 2;
        const int y = dy > 0 ? r.y1 + step : dy < 0 ? r.y0 - 1 - step : (r.y0 + r.y1) / 2;
        const int hit = treemap_hit(picture.tiles, x, y);
        // The root's tile covers the whole map, so a miss means the walk has left the picture.
        if (hit < 0) return tile;
        // A hit on a folder with tiles inside is its frame, band or uncovered rest, so the walk
        // goes on. A folder with nothing drawn inside counts as a neighbour.
        if (holds_tile(hit) || first_inside(picture, hit) >= 0) continue;
        return hit;
    }
    return tile;
}

// Finds the tile by a linear search over the entries. The result is -1 also for a path the tree
// knows but the map has no tile for, such as a file too small to be drawn.
int treemap_tile_of(const ScanSizeTree& tree, const TreemapPicture& picture, const std::string& path) {
    std::string file_name;
    const ScanFolderId folder = tree.locate(path, &file_name);
    if (folder == kNoFolder) return -1;
    for (size_t i = 0; i < picture.tiles.size(); ++i) {
        const TreemapEntry& entry = picture.entry(static_cast<int>(i));
        if (entry.folder != folder) continue;
        // An empty file_name means the path is the folder itself. The kind has to be checked too,
        // since files share the folder id of the folder they lie in.
        if (file_name.empty() ? entry.kind == ScanTreeEntry::Kind::folder
                              : entry.kind == ScanTreeEntry::Kind::file && entry.name == file_name)
            return static_cast<int>(i);
    }
    return -1;
}

TreemapPixels treemap_legend(const ScanResult& result, const TreemapStyle& style, uint32_t text, uint32_t background,
                             int width, int height) {
    TreemapPixels out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), background);
    // The columns, from the left: swatch, Size, Files, Share, Type.
    const int columns[] = {24, 24 + 12 * kTreemapGlyphWidth, 24 + 29 * kTreemapGlyphWidth, 24 + 37 * kTreemapGlyphWidth};
    const char* titles[] = {"Size", "Files", "Share", "Type"};
    // The offset from a row's top to the top of its text, not to the letters' feet, as
    // treemap_draw_text takes the top-left corner.
    const int baseline = (kTreemapLegendRow - kTreemapGlyphHeight) / 2 + 1;
    for (int c = 0; c < 4; ++c) treemap_draw_text(&out, columns[c], 4 + baseline, titles[c], text);
    // Made from the same palette and neutral colour as the map's; swatches and tiles agree as long
    // as treemap_picture is given this same list of types.
    const TreemapTypeColors colors =
        treemap_type_colors(treemap_types_by_size(result.types), style.palette, style.neutral);
    for (size_t i = 0; i < result.types.size(); ++i) {
        const int top = 4 + kTreemapLegendRow * static_cast<int>(i + 1);
        // Draws whole rows only. This also keeps the swatch below, which writes pixels without
        // clipping, inside the buffer's height.
        if (top + kTreemapLegendRow > out.height) break;
        const uint32_t swatch = colors.of(result.types[i].type);
        for (int y = top + 2; y < top + kTreemapLegendRow - 2; ++y)
            for (int x = 6; x < 16 && x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = swatch;
        const std::vector<std::string> cells = types_row(result, result.types[i]);
        for (int c = 0; c < 4; ++c) {
            // Leaves one blank glyph before the next column: with glyphs 6 wide, Size starts at 24
            // and Files at 96, so 66 pixels or 11 characters remain. The last column runs to the
            // right edge; where the room is too small, treemap_fit_text gives an empty string.
            const int room = (c < 3 ? columns[c + 1] : out.width) - columns[c] - kTreemapGlyphWidth;
            treemap_draw_text(&out, columns[c], top + baseline, treemap_fit_text(cells[static_cast<size_t>(c)], room), text);
        }
    }
    return out;
}

// Three bytes a pixel in the order red, green, blue, row after row without padding; the casts keep
// the low 8 bits, so 0x3a6fd8 becomes 0x3a, 0x6f, 0xd8.
std::vector<uint8_t> treemap_rgb(const TreemapPixels& pixels) {
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.pixels.size() * 3);
    for (uint32_t pixel : pixels.pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}
