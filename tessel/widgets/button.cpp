/*
 * Draws a push button and turns mouse and key events into clicks. The event handlers change state
 * and return whether they took the event, but do not call draw() themselves. Mouse and keyboard
 * both end in click(), so they share one effect.
 */
#include "tessel/widgets/button.h"

#include <algorithm>
#include <string>

#include "tessel/draw/shapes.h"
#include "tslx.h"

GtkButton::GtkButton(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                     int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "GtkButton", "Button") {}

void GtkButton::draw() {
    if (!visible) return;
    SStyle style = resolve_style();
    if (!sensitive) tsl_widget_set_color(*this, style, TslStyleSlot::foreground, insensitive_color);
    if (pressed) {
        // Pixel and colour both change, before the control is drawn from this local style.
        std::swap(style.bg_pixel, style.bg_active_pixel);
        style.bg = style.bg_active;
    }

    xf::draw_polished_control(display, window, gc, style, x, y, x2, y2);

    if (outlined) {
        // Clamped before the unsigned cast, where a negative size would become huge.
        int w = width() < 3 ? 0 : width() - 2;
        int h = height() < 3 ? 0 : height() - 2;
        XSetForeground(display, gc, style.border_pixel);
        XDrawRectangle(display, window, gc, x + 1, y + 1, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    if (style.font && !text.empty()) {
        int inset = tsl_text_inset(style);
        std::string caption = xf::fit_text(style, text, width() - 2 * inset);
        if (!caption.empty()) {
            XSetFont(display, gc, style.font->fid);
            XSetForeground(display, gc, style.fg_pixel);
            int text_width = tsl_text_width(style, caption);
            int tx = x + std::max(inset, (width() - text_width) / 2);
            // Keep the caption off the right inset when centring would push it there.
            int right_aligned = x2 - inset - text_width;
            // If the caption cannot keep both insets, the left one wins.
            if (right_aligned >= x + inset && right_aligned < tx) tx = right_aligned;
            // Centres the glyph box: height 30, ascent 12 and descent 4 give 19, so text spans 7
            // to 23.
            int baseline = y + tsl_floor_div(height() + style.font->ascent - style.font->descent, 2);
            TSLXDrawString(display, window, gc, tx, baseline, caption.data(), static_cast<int>(caption.size()));
        }
    }

    if (has_focus) {
        XSetForeground(display, gc, style.border_pixel);
        XDrawRectangle(display, window, gc, x + 3, y + 3, static_cast<unsigned>(std::max(0, width() - 6)),
                       static_cast<unsigned>(std::max(0, height() - 6)));
    }
    // Sends the buffered requests now, without waiting for the server.
    XFlush(display);
}

bool GtkButton::on_button_press(int px, int py, unsigned button) {
    if (!visible || !contains(px, py) || !sensitive || button != 1) return false;
    has_focus = true;
    pressed = true;
    return true;
}

bool GtkButton::on_button_release(int px, int py, unsigned button) {
    if (!pressed || button != 1) return false;
    // Disarmed before click(), so on_click already sees the button released.
    pressed = false;
    if (visible && contains(px, py)) click();
    return true;
}

bool GtkButton::on_key(KeySym keysym, const char* /*key_text*/) {
    if (!visible || !has_focus || !sensitive) return false;
    if (keysym != tsl_key::kReturn && keysym != tsl_key::kKeypadEnter && keysym != tsl_key::kSpace) return false;
    click();
    return true;
}

// An id of 0 means no response is recorded. The response is stored first so that on_click can read
// it.
void GtkButton::click() {
    if (response_id != 0) {
        responded = true;
        response = response_id;
    }
    if (on_click) on_click();
}
