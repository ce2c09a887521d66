// The window screenshot on a real display: a window counts as ready only once
// it shows a pixel that is not black, is captured again 300 ms later while it
// is still black, and is given up after three black captures.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tessel/harness/png_writer.h"
#include "tessel/harness/screenshot.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 120;

// The service thread may share the display with the GUI, so the display is
// opened after XInitThreads, as heapscout does.
Display* test_display() {
    static Display* display = [] {
        XInitThreads();
        return XOpenDisplay(nullptr);
    }();
    return display;
}

// Asking for the attributes of an id that names no window is an X error
// on the system's Xlib, which by default ends the process; the display layer
// of the Windows build raises no X errors at all.
void ignore_x_errors(bool on) {
#ifdef _WIN32
    (void)on;
#else
    const XErrorHandler quiet = [](Display*, XErrorEvent*) { return 0; };
    XSetErrorHandler(on ? quiet : nullptr);
#endif
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void fill(Display* display, Window window, unsigned long pixel) {
    GC gc = DefaultGC(display, DefaultScreen(display));
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, window, gc, 0, 0, kWidth, kHeight);
    XFlush(display);
}

}  // namespace

TEST(Screenshot, WaitsForAFrameThatIsNotBlack) {
    Display* display = test_display();
    ASSERT_NE(display, nullptr) << "no X display";
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    ASSERT_NE(window, 0u);
    XMapWindow(display, window);
    XSync(display, False);
    ignore_x_errors(true);

    const tsltest::TempDir temp("tsl-shot");
    const fs::path dir = temp.fs();

    std::vector<std::uint8_t> red_rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    for (std::size_t i = 0; i < red_rgb.size(); i += 3) red_rgb[i] = 255;

    struct Case {
        const char* label;
        bool real_window;  // false: an id that names no window, 0 x 0 given
        int draw_after_ms;  // -1: never drawn; 0: drawn before the capture
        bool ok;
        const char* error;
        int min_ms;  // the captures, 300 ms apart, that must have been made
    };
    const Case cases[] = {
        {"drawn before the capture", true, 0, true, "", 300},
        {"black at the first capture, drawn by the second", true, 450, true, "", 600},
        {"black throughout", true, -1, false, "screenshot is solid black after retries", 900},
        {"attributes unreadable: an empty capture", false, -1, false, "screenshot is solid black after retries",
         900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(display, window, BlackPixel(display, screen));
        if (c.draw_after_ms == 0) fill(display, window, 0xFF0000);
        std::thread drawer;
        if (c.draw_after_ms > 0) {
            drawer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.draw_after_ms));
                fill(display, window, 0xFF0000);
            });
        }
        // Only '/' separates directories for the writer, also on Windows.
        const fs::path path = dir / "sub" / "shot.png";
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok =
            tsl_screenshot_window(display, c.real_window ? window : Window(0x7FFFFF0), 0, 0, path.generic_string(),
                                  error);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (drawer.joinable()) drawer.join();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_GE(took, c.min_ms);
        if (c.ok) {
            EXPECT_EQ(read_all(path), tsl_png_encode_rgb(kWidth, kHeight, red_rgb));
        } else {
            EXPECT_FALSE(fs::exists(path)) << "a failed capture must not leave a file";
        }
        fs::remove_all(dir / "sub");
    }
    ignore_x_errors(false);
    XDestroyWindow(display, window);
    XSync(display, False);
}
