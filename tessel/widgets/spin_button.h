// GtkSpinButton: a floating-point value inside [lower, upper], shown as text
// right-aligned against a column of two arrow buttons. Arrows, the wheel and
// Up/Down step it, Page Up/Page Down page it, and typed text is committed by
// Return (or by its owner through commit_typing, when the focus leaves or the
// value is about to be used). `text` is the edit buffer and may hold
// uncommitted typing, a number beyond the range too: as in GTK the range
// applies when the text is committed, so that typing 25 over a selected 10
// is not cut short at its first digit.
//
// The text is selected as an entry's is: Ctrl+A, a double click (the word
// under the pointer), a triple click (all), a drag; typing and erasing
// replace the selection. `cursor` and `anchor` are byte indexes and the
// selection is [min, max) of the two.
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
    int anchor = 0;
    bool dragging = false;
    bool cursor_on = true;
    Srgb base_color;
    Srgb insensitive_base_color;
    Srgb focus_color = {60, 120, 200};
    Srgb insensitive_text_color;
    Srgb insensitive_arrow_color = {150, 150, 150};
    Srgb cursor_color;
    Srgb selection_color;
    std::function<void(double)> on_value_changed;
    std::function<void()> on_activate;

    GtkSpinButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
                  int width, int height);

    // text = the formatted value, cursor at its end, nothing selected.
    void sync_buffer();
    void set_value(double v);
    void step_by(double delta);
    // Stores the bounds and brings the value into them without notifying.
    void set_range(double lower, double upper);
    void set_digits(int n);

    // `clicks` counts the presses of a double (2) or triple (3) click on the
    // text; on the arrows every press steps.
    bool on_button_press(int px, int py, unsigned button, int clicks = 1);
    // Extends a selection being dragged out with the first button.
    bool on_motion(int px);
    bool on_button_release(unsigned button);
    // `state` is the key event's modifier mask, needed only for Ctrl+A
    // (see tsl_is_select_all).
    bool on_key(KeySym keysym, const char* key_text, unsigned state = 0);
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

    // Selects the whole text, cursor at its end.
    void select_all();
    bool has_selection() const { return cursor != anchor; }

private:
    void commit();
    void delete_selection();
    // Brings cursor and anchor into the text, which the application may
    // have replaced directly.
    void clamp_positions();
    // Window x where the text starts.
    int text_left(const SStyle& style) const;
};
