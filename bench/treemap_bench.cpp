// treemap_bench DIR [RUNS]: what the map costs on a tree. Prints medians in
// milliseconds: the plain scan, the scan keeping the tree, the same with the
// totals by type, and the map's layout and drawing (with its labels) at
// 1920x1080 after the scan, with the number of tiles drawn. With a display
// in $DISPLAY also a repaint of a kept map of the default window's list
// area (XPutImage of its pixels) against a repaint of the list there.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/treemap_map.h"
#include "draw_support.h"
#include "scan/scan.h"
#include "tessel/harness/png_writer.h"
#include "tessel/widgets/list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Step>
double timed(int runs, Step&& step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        step();
        times.push_back(ms_since(start));
    }
    return median(times);
}

// The kept pixels onto the window, as the map view puts them.
void put(Display* display, Window window, GC gc, const TreemapPixels& pixels, int x, int y) {
    const int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                 ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint32_t*>(pixels.pixels.data())),
                                 static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height), 32,
                                 pixels.width * 4);
    if (image == nullptr) return;
    image->byte_order = LSBFirst;
    XPutImage(display, window, gc, image, 0, 0, x, y, static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height));
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: treemap_bench DIR [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ScanOptions plain;
    plain.directory = argv[1];
    ScanOptions tree = plain;
    tree.keep_tree = true;
    ScanOptions typed = tree;
    typed.count_types = true;
    // In turns, so that a load that comes and goes on the machine falls on
    // all three alike.
    ScanResult result;
    std::vector<double> plain_times, tree_times, typed_times;
    for (int run = 0; run < runs; ++run) {
        plain_times.push_back(timed(1, [&] { result = scan_directory(plain); }));
        tree_times.push_back(timed(1, [&] { result = scan_directory(tree); }));
        typed_times.push_back(timed(1, [&] { result = scan_directory(typed); }));
    }
    const double plain_ms = median(plain_times), tree_ms = median(tree_times), typed_ms = median(typed_times);
    if (!result.tree) {
        std::fprintf(stderr, "treemap_bench: no tree of %s\n", argv[1]);
        return 1;
    }
    const TreemapStyle style = treemap_style(tsl_theme_find("github-dark"), false);
    const std::vector<std::string> types = treemap_types_by_size(result.types);
    TreemapPicture map;
    const double map_ms =
        timed(runs, [&] { map = treemap_picture(*result.tree, result.tree->root(), 1920, 1080, style, types); });
    // The counting alone, apart from the walk's noise: a million names of
    // a dozen types through the counter the walk calls.
    const char* kinds[] = {"jpg", "mp4", "log", "txt", "iso", "zip", "c", "h", "png", "deb", "tar", "so"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000000; ++i) names.push_back("file" + std::to_string(i) + "." + kinds[i % 12]);
    const double count_ms = timed(runs, [&] {
        ScanTypeCounter counter;
        for (const std::string& name : names) counter.add(name.data(), name.size(), 1000, 4096);
    });
    std::vector<uint8_t> png;
    const double png_ms = timed(runs, [&] { png = tsl_png_encode_rgb(1920, 1080, treemap_rgb(map.pixels)); });
    std::printf("%s: %ld files, %zu types\n", argv[1], result.total_files, result.types.size());
    std::printf("scan %.1f ms, keeping the tree %.1f ms, with the types %.1f ms (types: %+.1f%%)\n", plain_ms, tree_ms,
                typed_ms, 100.0 * (typed_ms - tree_ms) / tree_ms);
    std::printf("map at 1920x1080: layout and drawing %.1f ms, %zu tiles of %zu entries read\n", map_ms,
                map.tiles.size(), map.entries.size());
    std::printf("counting a million files by type alone: %.1f ms\n", count_ms);
    std::printf("its PNG encoded in memory %.1f ms (%zu bytes)\n", png_ms, png.size());

    if (std::getenv("DISPLAY") == nullptr) return 0;
    TestWindow& w = TestWindow::get();
    if (!w.display) return 0;
    SStyle_Manager styles{{}, w.display, w.window, w.screen, w.gc, 0};
    styles.add_style_ex("default", Srgb{225, 225, 225}, Srgb{120, 120, 120}, Srgb{60, 60, 60}, Srgb{20, 20, 20}, 6, 1,
                        "-misc-fixed-medium-r-normal--13-*");
    const TreemapPicture area = treemap_picture(*result.tree, result.tree->root(), 920, 232, style, types);
    TListView list(w.display, w.screen, w.window, w.gc, &styles, 20, 78, 920, 232);
    list.columns = {{"Size", 90}, {"Age", 60}, {"Type", 60}, {"File", 300}, {"Parent dir", 400}};
    for (const std::vector<std::string>& row : result.rows) list.rows.push_back(row);
    const int repaints = 50;
    const double map_repaint = timed(repaints, [&] {
        put(w.display, w.window, w.gc, area.pixels, 20, 78);
        XSync(w.display, False);
    });
    const double list_repaint = timed(repaints, [&] {
        list.draw();
        XSync(w.display, False);
    });
    std::printf("repaint of 920x232: the kept map %.2f ms, the list of %zu rows %.2f ms\n", map_repaint, list.rows.size(),
                list_repaint);
    return 0;
}
