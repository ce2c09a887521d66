// draw_gallery OUT.png: draws cards and plain shapes under a dark and a light
// theme side by side and saves the window as a PNG, for looking at by eye.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/shapes.h"
#include "tessel/draw/style.h"
#include "tessel/harness/png_writer.h"
#include "tessel/harness/themes.h"

namespace {

// Paints two panels of equal width next to each other in one window, then reads the window back
// from the server, unpacks the pixels to RGB bytes and writes them to the named file. A panel sets
// up its theme and three styles, then draws the same controls twice, first as cards and below them
// in the plain form. Text goes on after the shape beneath it, since later drawing covers earlier.
// The last line printed gives the card cache's misses and hits after both panels.
constexpr int kPanelWidth = 420;
constexpr int kHeight = 300;

Srgb srgb(TslColor c) { return {c.r, c.g, c.b}; }

// Here y is the baseline of the text, not its top. A style without a font draws nothing.
void text_at(Display* display, Window window, GC gc, const SStyle& style, int x, int y, const std::string& s) {
    if (style.font == nullptr) return;
    XSetFont(display, gc, style.font->fid);
    XSetForeground(display, gc, style.fg_pixel);
    XDrawString(display, window, gc, x, y, s.c_str(), static_cast<int>(s.size()));
}

void centred(Display* display, Window window, GC gc, const SStyle& style, int x1, int y1, int x2, int y2,
             const std::string& s) {
    int w = xf::text_width_cached(style.font, s);
    // The font's ascent and descent centre the line, whatever letters it holds: in a box from 60
    // to 90, an ascent of 11 and a descent of 2 give 60 + 39 / 2 = 79.
    int base = y1 + (y2 - y1 + style.font->ascent - style.font->descent) / 2;
    text_at(display, window, gc, style, x1 + (x2 - x1 - w) / 2, base, s);
}

// Every x below is counted from `left`, so the same code fills either half of the window.
void draw_panel(Display* display, Window window, GC gc, int left, const char* theme_name) {
    const TslTheme* theme = tsl_theme_find(theme_name);
    // Comes before any drawing of the panel and is repeated for the next one, because the two
    // themes differ.
    tsl_apply_design(theme);
    const int screen = DefaultScreen(display);
    SStyle_Manager styles{{}, display, window, screen, gc, 0};
    styles.add_style_ex("panel", srgb(theme->bg), srgb(theme->bg), srgb(theme->border), srgb(theme->fg), 6, 1,
                        "-misc-fixed-medium-r-normal--13-*");
    styles.add_style_ex("surface", srgb(theme->surface), srgb(theme->selection), srgb(theme->border),
                        srgb(theme->fg), 6, 1, "-misc-fixed-medium-r-normal--13-*");
    // The white text and the bold font are fixed here, while the other colours follow the theme.
    styles.add_style_ex("accent", srgb(theme->accent), srgb(theme->accent), srgb(theme->border),
                        {255, 255, 255}, 6, 1, "-misc-fixed-bold-r-normal--13-*");
    SStyle panel = styles.resolve("panel");
    SStyle surface = styles.resolve("surface");
    SStyle accent = styles.resolve("accent");

    // Covers the window's black background over this panel's 420 pixels only, leaving the other
    // half untouched.
    XSetForeground(display, gc, panel.bg_pixel);
    XFillRectangle(display, window, gc, left, 0, kPanelWidth, kHeight);
    text_at(display, window, gc, panel, left + 16, 22, std::string(theme->title) + (theme->dark ? " (dark)" : " (light)"));

    // Cards: a push button, an accent button, a raised tile and an entry box.
    text_at(display, window, gc, panel, left + 16, 50, "card");
    // The last four numbers are two corners, not a corner and a size: 16 to 116 by 60 to 90 is a
    // 100x30 button.
    xf::draw_polished_control(display, window, gc, surface, left + 16, 60, left + 116, 90);
    centred(display, window, gc, surface, left + 16, 60, left + 116, 90, "Run");
    xf::draw_polished_control(display, window, gc, accent, left + 132, 60, left + 232, 90);
    centred(display, window, gc, accent, left + 132, 60, left + 232, 90, "Accent");
    xf::draw_polished(display, window, gc, surface, left + 248, 44, left + 404, 106);
    centred(display, window, gc, surface, left + 248, 44, left + 404, 106, "tile");
    xf::fill_rounded_rect(display, window, gc, surface, left + 16, 116, left + 404, 146);
    // The outline follows the fill over the same corners, so the fill cannot paint over it.
    xf::draw_rounded_outline(display, window, gc, surface, left + 16, 116, left + 404, 146);
    // The text starts 14 pixels inside the box and is fitted to 360, so it ends by left + 390,
    // short of the box's edge at left + 404.
    text_at(display, window, gc, surface, left + 30, 135,
            xf::fit_text(surface, "/home/someone/projects/heapscout/build/native/a/very/long/path/indeed", 360));

    // The plain rendering of the same shapes: styles without their colours
    // never become cards.
    SStyle plain_surface = surface;
    plain_surface.has_rgb = false;
    SStyle plain_accent = accent;
    plain_accent.has_rgb = false;
    text_at(display, window, gc, panel, left + 16, 176, "plain");
    xf::draw_polished_control(display, window, gc, plain_surface, left + 16, 186, left + 116, 216);
    centred(display, window, gc, plain_surface, left + 16, 186, left + 116, 216, "Run");
    xf::draw_polished_control(display, window, gc, plain_accent, left + 132, 186, left + 232, 216);
    centred(display, window, gc, plain_accent, left + 132, 186, left + 232, 216, "Accent");
    xf::draw_polished(display, window, gc, plain_surface, left + 248, 170, left + 404, 232);
    centred(display, window, gc, plain_surface, left + 248, 170, left + 404, 232, "tile");
    xf::fill_rounded_rect(display, window, gc, plain_surface, left + 16, 244, left + 404, 274);
    xf::draw_rounded_outline(display, window, gc, plain_surface, left + 16, 244, left + 404, 274);
    text_at(display, window, gc, plain_surface, left + 30, 263, xf::fit_text(plain_surface, "short text", 360));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_gallery OUT.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = 2 * kPanelWidth;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, kHeight, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    XSync(display, False);
    GC gc = DefaultGC(display, screen);
    draw_panel(display, window, gc, 0, "github-dark");
    draw_panel(display, window, gc, kPanelWidth, "github-light");
    XSync(display, False);

    // XGetImage needs the window to be viewable and inside the screen; parts hidden by other
    // windows may not come back as drawn.
    XImage* image = XGetImage(display, window, 0, 0, width, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the cast
            // dropping the higher bits: 0x285078 becomes 40, 80, 120. Rows run from the top
            // without padding, 840 * 300 * 3 = 756000 bytes in all.
            rgb.push_back(static_cast<std::uint8_t>(p >> 16));
            rgb.push_back(static_cast<std::uint8_t>(p >> 8));
            rgb.push_back(static_cast<std::uint8_t>(p));
        }
    }
    // Frees the pixel data along with the image, so it has to wait until the loop has read the
    // last pixel.
    XDestroyImage(image);
    std::string error;
    if (!tsl_write_png_rgb(argv[1], width, kHeight, rgb, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("cards: %d misses, %d hits\n", xf::cache_misses(), xf::cache_hits());
    XCloseDisplay(display);
    return 0;
}
