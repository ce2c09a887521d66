// The types view (view_types.h): drawn in the map's own font into a pixel
// buffer, so that its legend is the map's colours exactly in either build.
// The picture is made again only when the result or the size change.
#include "app/view_types.h"

#include <cstdlib>

#include "app/view_map.h"
#include "scan/export.h"

namespace {

// The legend as last drawn, and what it was drawn for: each scan's result
// has a tree of its own, and its totals change with the trash.
struct Legend {
    const ScanSizeTree* tree = nullptr;
    uint64_t bytes = 0;
    long files = 0;
    size_t types = 0;
    TreemapPixels pixels;
};

uint32_t rgb_of(TslColor color) {
    return static_cast<uint32_t>(color.r) << 16 | static_cast<uint32_t>(color.g) << 8 | color.b;
}

void draw_legend(WindowState& state, const LayoutBox& area) {
    static Legend legend;
    const ScanResult& result = state.result.last;
    if (legend.tree != result.tree.get() || legend.bytes != result.total_bytes || legend.files != result.total_files ||
        legend.types != result.types.size() || legend.pixels.width != area.width || legend.pixels.height != area.height ||
        legend.pixels.pixels.empty()) {
        const bool plain = treemap_plain_design(std::getenv("TESSEL_ROUNDED"));
        const uint32_t text = g_theme != nullptr ? rgb_of(g_theme->fg) : 0x000000;
        const uint32_t background = g_theme != nullptr ? rgb_of(g_theme->surface) : 0xffffff;
        legend.pixels = treemap_legend(result, treemap_style(g_theme, plain), text, background, area.width, area.height);
        legend.tree = result.tree.get();
        legend.bytes = result.total_bytes;
        legend.files = result.total_files;
        legend.types = result.types.size();
    }
    map_put_pixels(legend.pixels, area);
}

}  // namespace

WindowView types_view() {
    WindowView view;
    view.name = "types";
    view.listing = ScanListing::files;
    view.draw = [](WindowState& state, const LayoutBox& area) { draw_legend(state, area); };
    view.status = [](const WindowState& state) {
        return state.result.last.types.empty() ? scan_status_of(state.result.last, ScanListing::files)
                                               : types_summary(state.result.last, state.result.last.types.size());
    };
    return view;
}
