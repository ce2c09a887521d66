// GtkSpinButton: a floating-point value inside [lower, upper], shown as text
// right-aligned against a column of two arrow buttons. Arrows, the wheel and
// Up/Down step it, Page Up/Page Down page it, and typed text is committed by
// Return (or by its owner through commit_typing, when the focus leaves or the
// value is about to be used). `text` is the edit buffer and may hold
// uncommitted typing, never a number beyond the range.
#pragma once

#include <functional>
#include <string>

#include "tessel/widgets/widget.h"

class GtkSpinButton : public TslWidget {
public:
    double value = 42.0;
    double lower = 0.0;
    double upper = 100.0;
    double step = 1.0;
    double page = 10.0;
    int digits = 0;
    bool wrap = false;
    bool editable = true;
    int cursor = 0;
    bool cursor_on = true;
    Srgb base_color;
    Srgb insensitive_base_color;
    Srgb focus_color = {60, 120, 200};
    Srgb insensitive_text_color;
    Srgb insensitive_arrow_color = {150, 150, 150};
    Srgb cursor_color;
    std::function<void(double)> on_value_changed;
    std::function<void()> on_activate;

    GtkSpinButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
                  int width, int height);

    // text = the formatted value, cursor at its end.
    void sync_buffer();
    void set_value(double v);
    void step_by(double delta);
    // Stores the bounds and brings the value into them without notifying.
    void set_range(double lower, double upper);
    void set_digits(int n);

    bool on_button_press(int px, int py, unsigned button);
    bool on_key(KeySym keysym, const char* key_text);
    void draw();

    // The value printed with `digits` decimals, at most 63 characters.
    std::string format_value() const;
    // Commits typed text without notifying: the value becomes what the text
    // says, brought into the range, and the text shows it. Returns whether
    // the value changed.
    bool commit_typing();
    // The range rule: clamp, or with `wrap` go round the circle on which
    // lower and upper are one point.
    double apply_range(double v) const;

private:
    void commit();
};
