// The types view (view_types.h): drawn in the map's own font into a pixel
// buffer, so that its legend is the map's colours exactly in either build.
// The picture is made again only when the result or the size change.
#include "app/view_types.h"

#include <X11/Xutil.h>

#include <cstdlib>

#include "scan/export.h"
#include "tslx.h"

namespace {

struct Legend {
    const ScanResult* result = nullptr;
    size_t types = 0;
    TreemapPixels pixels;
};

uint32_t rgb_of(TslColor color) {
    return static_cast<uint32_t>(color.r) << 16 | static_cast<uint32_t>(color.g) << 8 | color.b;
}

void draw_legend(WindowState& state, const LayoutBox& area) {
    static Legend legend;
    const ScanResult& result = state.result.last;
    if (legend.result != &result || legend.types != result.types.size() || legend.pixels.width != area.width ||
        legend.pixels.height != area.height || legend.pixels.pixels.empty()) {
        const bool plain = treemap_plain_design(std::getenv("TESSEL_ROUNDED"));
        const uint32_t text = g_theme != nullptr ? rgb_of(g_theme->fg) : 0x000000;
        const uint32_t background = g_theme != nullptr ? rgb_of(g_theme->surface) : 0xffffff;
        legend.pixels = treemap_legend(result, treemap_style(g_theme, plain), text, background, area.width, area.height);
        legend.result = &result;
        legend.types = result.types.size();
    }
    const TreemapPixels& pixels = legend.pixels;
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const int screen = TSLXDefaultScreen(g_display);
    XImage* image = XCreateImage(g_display, TSLXDefaultVisual(g_display, screen),
                                 static_cast<unsigned>(TSLXDefaultDepth(g_display, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.pixels.data() == nullptr ? nullptr
                                                         : const_cast<uint32_t*>(pixels.pixels.data())),
                                 static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height), 32,
                                 pixels.width * 4);
    if (image == nullptr) return;
    if (image->bits_per_pixel == 32) {
        image->byte_order = LSBFirst;
        XPutImage(g_display, g_window, g_gc, image, 0, 0, area.x, area.y, static_cast<unsigned>(pixels.width),
                  static_cast<unsigned>(pixels.height));
    }
    image->data = nullptr;  // the pixels stay the legend's
    XDestroyImage(image);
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
