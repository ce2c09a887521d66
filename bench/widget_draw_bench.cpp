// Prints how long one full redraw of the application's seven widgets takes,
// in the plain look and in the card look, on the display in $DISPLAY.
// Not a test: run it by hand (under wine for the Windows build).

#include <chrono>
#include <cstdio>
#include <memory>

#include "draw_support.h"
#include "tessel/draw/caches.h"
#include "tessel/draw/shapes.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"

namespace {

// Averages the wall-clock milliseconds of one full redraw under a theme; null selects the plain
// look. Theme and design are process-wide state, so they are set before the palette and widgets
// are made and put back before returning. frames is the divisor and must be above zero.
double frame_ms(TestWindow& w, const TslTheme* theme, int frames) {
    tsl_theme_active_ref() = theme;
    // Starts from the default design, so nothing an earlier theme applied carries over into this
    // run.
    xf::design_ref() = xf::Design{};
    tsl_apply_design(theme);
    Palette colors = palette_for(theme);
    // Each widget below is handed this object's address. Locals are destroyed in reverse order, so
    // declaring it first makes it outlive them.
    SStyle_Manager styles{{}, w.display, w.window, w.screen, w.gc, 0};
    styles.add_style_ex("default", colors.bg, colors.bg_active, colors.border, colors.fg, 6, 1,
                        "-misc-fixed-medium-r-normal--13-*");
    GtkLabel dir_label(w.display, w.screen, w.window, w.gc, &styles, 20, 14, 85, 30);
    GtkEntry entry(w.display, w.screen, w.window, w.gc, &styles, 110, 10, 500, 34);
    GtkLabel n_label(w.display, w.screen, w.window, w.gc, &styles, 630, 14, 60, 30);
    GtkSpinButton spin(w.display, w.screen, w.window, w.gc, &styles, 700, 10, 90, 34);
    GtkButton button(w.display, w.screen, w.window, w.gc, &styles, 810, 10, 130, 34);
    TListView list(w.display, w.screen, w.window, w.gc, &styles, 20, 78, 920, 232);
    GtkLabel status(w.display, w.screen, w.window, w.gc, &styles, 20, 326, 920, 30);
    dir_label.text = "Directory:";
    entry.set_text("/root/sandpile");
    n_label.text = "Top N:";
    status.text = "top 10 of 1234 files; tree total 5.1 GiB";
    // Leaves exactly ten rows, whatever the list was constructed with.
    list.rows.clear();
    for (int i = 0; i < 10; ++i)
        list.rows.push_back({"1.0 MiB", "2d", "dat", "file" + std::to_string(i) + ".dat", "/root/sandpile/dir"});
    w.clear(colors.window);
    // The widgets are built and their texts set by now, so the clock covers the redraws alone.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        XClearWindow(w.display, w.window);
        entry.draw();
        spin.draw();
        button.draw();
        list.draw();
        dir_label.draw();
        n_label.draw();
        status.draw();
        // Waits until the server has handled this frame's requests; without it the clock could
        // stop while drawing is still queued.
        XSync(w.display, False);
    }
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    tsl_theme_active_ref() = nullptr;
    xf::design_ref() = xf::Design{};
    return elapsed.count() / frames;
}

}  // namespace

int main() {
    TestWindow& w = TestWindow::get();
    if (!w.display) {
        std::fprintf(stderr, "error: cannot open display\n");
        return 1;
    }
    // Work done only on the first frame is spread over all of them: 50 ms of it adds 0.5 ms to the
    // printed average.
    const int frames = 100;
    std::printf("plain look:       %.3f ms per redraw of seven widgets (%d frames)\n", frame_ms(w, nullptr, frames),
                frames);
    std::printf("card look (dark): %.3f ms per redraw of seven widgets (%d frames)\n",
                frame_ms(w, tsl_theme_find("github-dark"), frames), frames);
    // A separate statement after both runs, so the counters are read once all drawing is done.
    std::printf("text width cache: %d hits, %d misses; card cache: %d hits, %d misses\n", xf::text_cache_hits(),
                xf::text_cache_misses(), xf::cache_hits(), xf::cache_misses());
    return 0;
}
