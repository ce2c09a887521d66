// Prints how long the entry and the list view take with one long text: a
// path of the given length in bytes (100000 unless given as the argument)
// set into the entry, drawn, clicked into and typed at, and drawn in a
// report cell, on the display in $DISPLAY. Text of every length should cost
// in proportion to its length. Not a test: run it by hand (under wine for
// the Windows build).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "draw_support.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A path of about `length` bytes made of "/dirNN" steps with an accented
// name in every tenth, so that the text is not ASCII alone.
std::string long_path(size_t length) {
    std::string path;
    for (int step = 0; path.size() < length; ++step) path += step % 10 == 9 ? "/\xC3\xA9t\xC3\xA9" : "/dir" + std::to_string(step % 100);
    path.resize(length);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    TestWindow& w = TestWindow::get();
    if (!w.display) {
        std::fprintf(stderr, "error: cannot open display\n");
        return 1;
    }
    const size_t length = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    SStyle_Manager styles{{}, w.display, w.window, w.screen, w.gc, 0};
    styles.add_style_ex("default", Srgb{225, 225, 225}, Srgb{120, 120, 120}, Srgb{60, 60, 60}, Srgb{20, 20, 20}, 6,
                        1, "-misc-fixed-medium-r-normal--13-*");
    const std::string path = long_path(length);

    GtkEntry entry(w.display, w.screen, w.window, w.gc, &styles, 110, 10, 500, 34);
    Clock::time_point start = Clock::now();
    entry.set_text(path);
    const double set_ms = ms_since(start);

    start = Clock::now();
    entry.draw();
    XSync(w.display, False);
    const double draw_ms = ms_since(start);

    start = Clock::now();
    entry.on_button_press(300, 27, 1);
    entry.on_button_release(1);
    const double click_ms = ms_since(start);

    const int keys = 20;
    start = Clock::now();
    for (int i = 0; i < keys; ++i) {
        entry.on_key('a', "a");
        entry.draw();
    }
    XSync(w.display, False);
    const double key_ms = ms_since(start) / keys;

    TListView list(w.display, w.screen, w.window, w.gc, &styles, 20, 78, 920, 232);
    list.columns = {{"File", 200}, {"Parent dir", 400}};
    list.rows = {{"chanson.flac", path}};
    start = Clock::now();
    list.draw();
    XSync(w.display, False);
    const double list_ms = ms_since(start);

    std::printf("text of %zu bytes: set_text %.1f ms, entry draw %.1f ms, click %.1f ms, "
                "key and redraw %.1f ms each (%d keys), list view draw %.1f ms\n",
                length, set_ms, draw_ms, click_ms, key_ms, keys, list_ms);
    return 0;
}
