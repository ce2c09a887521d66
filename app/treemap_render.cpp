// The treemap's pixels.
#include "app/treemap_render.h"

#include "app/treemap_font.h"

#include <algorithm>
#include <cmath>

namespace {

// The cushions' shape: each level's ridge is this high at the start and
// lower by this factor one level further in, so that a tile's own bulge
// stands out from its folder's.
constexpr double kRidgeHeight = 0.5;
constexpr double kRidgeFalloff = 0.75;
// Light from the upper left and in front, as on a screen lit from above:
// the shading's ambient part and the part the light adds at most.
constexpr double kLightX = -1.0;
constexpr double kLightY = -1.0;
constexpr double kLightZ = 4.0;
constexpr double kAmbient = 0.45;
constexpr double kDiffuse = 0.6;

// The parabolic surface over a tile: z = s2x x^2 + s1x x + ... along each
// axis, a ridge added per level of folders.
struct Surface {
    double s1x = 0, s2x = 0, s1y = 0, s2y = 0;
};

void add_ridge(double x0, double x1, double height, double* s1, double* s2) {
    if (x1 <= x0) return;
    *s1 += 4 * height * (x1 + x0) / (x1 - x0);
    *s2 -= 4 * height / (x1 - x0);
}

uint32_t scaled(uint32_t color, double factor) {
    auto channel = [factor](uint32_t c) {
        const double v = std::floor(static_cast<double>(c) * factor + 0.5);
        return static_cast<uint32_t>(std::min(255.0, std::max(0.0, v)));
    };
    return channel(color >> 16 & 0xFF) << 16 | channel(color >> 8 & 0xFF) << 8 | channel(color & 0xFF);
}

}  // namespace

void treemap_render(const std::vector<TreemapTile>& tiles, const std::vector<uint32_t>& colors, const TreemapLook& look,
                    TreemapPixels* out) {
    const int width = out->width;
    const int height = out->height;
    out->pixels.assign(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)), look.background);
    if (width <= 0 || height <= 0 || tiles.empty()) return;
    // 1. Which tile each pixel shows: the tiles in drawing order, inner
    //    ones over outer ones. Integers only; the shading comes once after.
    std::vector<int32_t> owner(out->pixels.size(), -1);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const TreemapRect& r = tiles[i].rect;
        const int x0 = std::max(0, r.x0), x1 = std::min(width, r.x1);
        const int y0 = std::max(0, r.y0), y1 = std::min(height, r.y1);
        for (int y = y0; y < y1; ++y) std::fill(&owner[static_cast<size_t>(y) * width + x0], &owner[static_cast<size_t>(y) * width] + x1, static_cast<int32_t>(i));
    }
    // 2. Each tile's cushion: its folder's surface with a ridge of its own.
    std::vector<Surface> surfaces(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const TreemapTile& tile = tiles[i];
        Surface s = tile.parent >= 0 ? surfaces[static_cast<size_t>(tile.parent)] : Surface();
        const double ridge = kRidgeHeight * std::pow(kRidgeFalloff, tile.depth);
        add_ridge(tile.rect.x0, tile.rect.x1, ridge, &s.s1x, &s.s2x);
        add_ridge(tile.rect.y0, tile.rect.y1, ridge, &s.s1y, &s.s2y);
        surfaces[i] = s;
    }
    const double light_length = std::sqrt(kLightX * kLightX + kLightY * kLightY + kLightZ * kLightZ);
    // 3. Every pixel once, by the tile it shows. A folder's pixels on its
    //    edge are its frame.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const int32_t index = owner[at];
            if (index < 0) continue;
            const TreemapTile& tile = tiles[static_cast<size_t>(index)];
            const uint32_t color = static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)] : 0x808080;
            const bool edge = x == tile.rect.x0 || y == tile.rect.y0 || x == tile.rect.x1 - 1 || y == tile.rect.y1 - 1;
            if (edge && (tile.folder || !look.cushions)) {
                out->pixels[at] = look.frame;
                continue;
            }
            if (!look.cushions) {
                out->pixels[at] = color;
                continue;
            }
            const Surface& s = surfaces[static_cast<size_t>(index)];
            const double px = x + 0.5, py = y + 0.5;
            const double nx = -(2 * s.s2x * px + s.s1x);
            const double ny = -(2 * s.s2y * py + s.s1y);
            const double cosine = (nx * kLightX + ny * kLightY + kLightZ) / (light_length * std::sqrt(nx * nx + ny * ny + 1));
            out->pixels[at] = scaled(color, kAmbient + kDiffuse * std::max(0.0, cosine));
        }
    }
}

TreemapRect treemap_label_place(const TreemapTile& tile, int text_width, int text_height) {
    const int inset = 2;
    TreemapRect place{tile.rect.x0 + inset, tile.rect.y0 + inset, tile.rect.x0 + inset + text_width,
                      tile.rect.y0 + inset + text_height};
    if (place.x1 > tile.rect.x1 - inset || place.y1 > tile.rect.y1 - inset) return TreemapRect{};
    return place;
}

void treemap_render_labels(const std::vector<TreemapTile>& tiles, const std::vector<std::string>& labels,
                           const std::vector<uint32_t>& colors, int header, TreemapPixels* out) {
    for (size_t i = 0; i < tiles.size() && i < labels.size(); ++i) {
        const TreemapTile& tile = tiles[i];
        if (labels[i].empty() || tile.depth == 0) continue;
        const bool banded = tile.folder && header > 0 && tile.rect.height() >= 3 * header;
        // A folder without its band has its items over its inside: its name
        // would be drawn over theirs.
        if (tile.folder && !banded) continue;
        const int room = tile.rect.width() - 4;
        const std::string text = treemap_fit_text(labels[i], room);
        if (text.empty() || tile.rect.height() < kTreemapGlyphHeight + (banded ? 1 : 4)) continue;
        const TreemapRect place = treemap_label_place(tile, treemap_text_width(text), kTreemapGlyphHeight - (banded ? 1 : 0));
        if (place.x1 <= place.x0) continue;
        const uint32_t color = i < colors.size() ? colors[i] : 0x808080;
        treemap_draw_text(out, place.x0, banded ? tile.rect.y0 + 1 : place.y0, text, treemap_label_color(color));
    }
}

uint32_t TreemapTypeColors::of(const std::string& type) const {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == type) return colors[i];
    return neutral;
}

TreemapTypeColors treemap_type_colors(const std::vector<std::string>& types_by_size, const std::vector<uint32_t>& palette,
                                      uint32_t neutral) {
    TreemapTypeColors result;
    result.neutral = neutral;
    for (size_t i = 0; i < types_by_size.size() && i < palette.size(); ++i) {
        result.types.push_back(types_by_size[i]);
        result.colors.push_back(palette[i]);
    }
    return result;
}
