/*
 * Keeps a number and its editable text in step, and turns presses, wheel turns and keys into
 * changes of one or the other. Stepping runs through set_value, which brings the number into the
 * range, rewrites the text and reports a change; typing alters the text alone until commit_typing
 * reads it back. sync_buffer is the way from number to text and drops uncommitted typing. A press
 * on the text starts the drag that on_motion extends and on_button_release ends.
 */
#include "tessel/widgets/spin_button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tessel/draw/shapes.h"
#include "tessel/widgets/text_selection.h"
#include "tslx.h"

GtkSpinButton::GtkSpinButton(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_,
                             int x_, int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "GtkSpinButton", ""),
      base_color(tsl_theme_color(TslThemeRole::background, Srgb{255, 255, 255})),
      insensitive_base_color(tsl_theme_color(TslThemeRole::surface, Srgb{235, 235, 235})),
      insensitive_text_color(tsl_theme_color(TslThemeRole::muted, Srgb{140, 140, 140})),
      cursor_color(tsl_theme_color(TslThemeRole::foreground, Srgb{20, 20, 20})),
      selection_color(tsl_theme_color(TslThemeRole::selection, Srgb{180, 205, 245})) {
    // The default value of 42 with no decimals gives the text "42" and the cursor at 2.
    sync_buffer();
}

std::string GtkSpinButton::format_value() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

double GtkSpinButton::apply_range(double v) const {
    // The length of the circle. An empty or reversed range fails the test for a positive turn and
    // is clamped; reversed bounds then give upper, and a NaN value gives lower, because std::max
    // keeps its first argument when the comparison fails.
    const double turn = upper - lower;
    // A value that has no place on a circle is clamped, as without wrap.
    if (!wrap || !std::isfinite(v) || !(turn > 0)) return std::min(upper, std::max(lower, v));
    // Lower and upper count as the same point of the circle. One correction
    // at each end would leave a value more than a turn out of range (1000 on
    // [1, 100] at 901); this goes round as often as it takes, and within one
    // turn gives exactly that one correction.
    if (v > upper) {
        // On [1, 100] the turn is 99: 1000 leaves 999 mod 99 = 9 and becomes 10. A step from 100
        // to 101 gives 2, not 1, since 100 and 1 are one point.
        const double past = std::fmod(v - lower, turn);
        return past == 0 ? upper : lower + past;
    }
    if (v < lower) {
        // The mirror case: 0 on [1, 100] is 1 short and becomes 99, while -98 is a whole turn
        // short and becomes lower.
        const double short_of = std::fmod(lower - v, turn);
        return short_of == 0 ? lower : upper - short_of;
    }
    return v;
}

void GtkSpinButton::sync_buffer() {
    text = format_value();
    cursor = anchor = static_cast<int>(text.size());
    // Ends a drag, because its positions belonged to the text just replaced.
    dragging = false;
}

void GtkSpinButton::set_value(double v) {
    double before = value;
    value = apply_range(v);
    sync_buffer();
    // Compares the value after the range rule, so a step up at the upper limit without wrap is
    // silent. The callback runs last and finds value and text already agreeing.
    if (value != before && on_value_changed) on_value_changed(value);
}

// Counts from the committed value, not from what is typed in the text.
void GtkSpinButton::step_by(double delta) { set_value(value + delta); }

void GtkSpinButton::set_range(double lower_, double upper_) {
    lower = lower_;
    upper = upper_;
    // Needs both new bounds in place. A value of 42 put on [50, 80] becomes 50, or 72 with wrap.
    value = apply_range(value);
    sync_buffer();
}

void GtkSpinButton::set_digits(int n) {
    digits = n;
    sync_buffer();
}

bool GtkSpinButton::commit_typing() {
    double before = value;
    // atof reads the leading number and gives 0 where there is none, so an empty text or a lone
    // "-" commits as 0 brought into the range.
    const double typed = std::atof(text.c_str());
    // A number too large for a double (309 digits) reads as infinity; it is
    // not committed, and the text shows the value again.
    if (std::isfinite(typed)) value = apply_range(typed);
    sync_buffer();
    return value != before;
}

void GtkSpinButton::commit() {
    // The owner hears of a changed value before the activation, which is reported for each Return,
    // changed or not.
    if (commit_typing() && on_value_changed) on_value_changed(value);
    if (on_activate) on_activate();
}

void GtkSpinButton::select_all() {
    anchor = 0;
    cursor = static_cast<int>(text.size());
}

void GtkSpinButton::clamp_positions() {
    const int length = static_cast<int>(text.size());
    cursor = std::min(std::max(cursor, 0), length);
    anchor = std::min(std::max(anchor, 0), length);
}

void GtkSpinButton::delete_selection() {
    // The cursor may lie on either side of the anchor. Both must be inside the text, as erase
    // throws for a start beyond its end; on_key clamps them first.
    const int start = std::min(cursor, anchor);
    text.erase(static_cast<size_t>(start), static_cast<size_t>(std::max(cursor, anchor) - start));
    cursor = anchor = start;
}

// The text ends 28 pixels before x2, 6 short of the arrow column, so its start moves with each
// edit and has to be worked out again.
int GtkSpinButton::text_left(const SStyle& style) const { return x2 - 28 - tsl_text_width(style, text); }

bool GtkSpinButton::on_button_press(int px, int py, unsigned button, int clicks) {
    if (!visible || !contains(px, py) || !sensitive) return false;
    has_focus = true;
    cursor_on = true;
    if (button == 4) {
        step_by(step);
        return true;
    }
    if (button == 5) {
        step_by(-step);
        return true;
    }
    if (button != 1) return false;
    // The same column and middle as draw uses. With y 10 and y2 30, a press at 19 steps up and one
    // at 20 steps down.
    if (px >= x2 - 22) {
        int middle = tsl_trunc((y + y2) / 2.0);
        step_by(py < middle ? step : -step);
        return true;
    }
    SStyle style = resolve_style();
    const int target = px - text_left(style);
    if (clicks >= 3) {
        select_all();
    } else if (clicks == 2) {
        tsl_word_around(text, tsl_character_under(style, text, target), anchor, cursor);
    } else {
        cursor = anchor = tsl_nearest_boundary(style, text, target);
    }
    // Only a single click starts a drag; otherwise a small movement after a double or triple click
    // would change the selection just made.
    dragging = clicks <= 1;
    return true;
}

bool GtkSpinButton::on_motion(int px) {
    if (!dragging) return false;
    SStyle style = resolve_style();
    // The anchor stays where the press put it, so the selection can grow to either side.
    cursor = tsl_nearest_boundary(style, text, px - text_left(style));
    return true;
}

bool GtkSpinButton::on_button_release(unsigned button) {
    if (button != 1 || !dragging) return false;
    dragging = false;
    return true;
}

bool GtkSpinButton::on_key(KeySym keysym, const char* key_text, unsigned state) {
    if (!visible || !has_focus || !sensitive) return false;
    cursor_on = true;
    clamp_positions();
    const int length = static_cast<int>(text.size());

    // Handled ahead of the editable test, so a field closed to typing can still be stepped and
    // activated.
    switch (keysym) {
        case tsl_key::kUp: step_by(step); return true;
        case tsl_key::kDown: step_by(-step); return true;
        case tsl_key::kPageUp: step_by(page); return true;
        case tsl_key::kPageDown: step_by(-page); return true;
        case tsl_key::kReturn:
        case tsl_key::kKeypadEnter: commit(); return true;
        default: break;
    }
    if (tsl_is_select_all(keysym, key_text, state)) {
        select_all();
        return true;
    }
    if (!editable) return false;
    // Movement collapses a selection, to its near end for Left and Right.
    switch (keysym) {
        case tsl_key::kLeft:
            cursor = has_selection() ? std::min(cursor, anchor) : std::max(cursor - 1, 0);
            anchor = cursor;
            return true;
        case tsl_key::kRight:
            cursor = has_selection() ? std::max(cursor, anchor) : std::min(cursor + 1, length);
            anchor = cursor;
            return true;
        case tsl_key::kHome: cursor = anchor = 0; return true;
        case tsl_key::kEnd: cursor = anchor = length; return true;
        case tsl_key::kBackSpace:
            if (has_selection()) {
                delete_selection();
            } else if (cursor > 0) {
                // One byte is one whole character for the signs, digits and point that typing lets
                // in.
                text.erase(static_cast<size_t>(cursor - 1), 1);
                cursor = anchor = cursor - 1;
            }
            return true;
        case tsl_key::kDelete:
            if (has_selection())
                delete_selection();
            else if (cursor < length)
                text.erase(static_cast<size_t>(cursor), 1);
            return true;
        default: break;
    }
    if (!key_text) return false;
    char first = key_text[0];
    // Checks the character but not its place: "1-2" can be typed, and atof reads it as 1.
    bool allowed = first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9');
    if (!allowed) return false;
    // Comes after the check, so a refused key leaves the selection alone, and before the
    // insertion, which uses the cursor it moves.
    if (has_selection()) delete_selection();
    text.insert(text.begin() + cursor, first);
    cursor = anchor = cursor + 1;
    return true;
}

void GtkSpinButton::draw() {
    if (!visible) return;
    SStyle style = resolve_style();

    tsl_widget_draw_field_box(*this, style, base_color, insensitive_base_color, focus_color);

    // A copy, so that the insensitive text colour does not reach the style used for the arrow
    // column.
    SStyle text_style = style;
    if (!sensitive) tsl_widget_set_color(*this, text_style, TslStyleSlot::foreground, insensitive_text_color);
    const int left = text_left(text_style);
    int middle = text_style.font ? text_style.font->ascent - text_style.font->descent : 10;
    const auto x_at = [&](int i) {
        // Clamped here because draw does not call clamp_positions, and cursor or anchor may lie
        // outside a replaced text.
        const size_t count = static_cast<size_t>(std::min(std::max(i, 0), static_cast<int>(text.size())));
        return left + tsl_text_width(text_style, text.substr(0, count));
    };
    // Painted before the text so the characters stay on top. The height test keeps the unsigned
    // height below from wrapping to a huge number.
    if (has_selection() && height() > 8) {
        const int from = x_at(std::min(cursor, anchor)), to = x_at(std::max(cursor, anchor));
        XSetForeground(display, gc, tsl_widget_pixel(*this, selection_color));
        if (to > from) XFillRectangle(display, window, gc, from, y + 4, static_cast<unsigned>(to - from),
                                      static_cast<unsigned>(height() - 8));
    }
    if (text_style.font && !text.empty()) {
        XSetFont(display, gc, text_style.font->fid);
        XSetForeground(display, gc, text_style.fg_pixel);
        TSLXDrawString(display, window, gc, left, y + tsl_trunc((height() + middle) / 2.0), text.data(),
                    static_cast<int>(text.size()));
    }

    int column = x2 - 22;
    int mid = tsl_trunc((y + y2) / 2.0);
    XSetForeground(display, gc, style.bg_active_pixel);
    if (height() > 4) XFillRectangle(display, window, gc, column, y + 2, 20, static_cast<unsigned>(height() - 4));
    XSetForeground(display, gc, style.border_pixel);
    XDrawLine(display, window, gc, column, y + 2, column, y2 - 2);
    XDrawLine(display, window, gc, column, mid, x2 - 2, mid);

    XSetForeground(display, gc, sensitive ? style.fg_pixel : tsl_widget_pixel(*this, insensitive_arrow_color));
    int up_base = y + tsl_trunc(height() / 4.0) - 2;
    int down_base = y + tsl_trunc(3 * height() / 4.0) + 2;
    // Builds both triangles from lines reaching n pixels to each side: the up arrow widens
    // downwards from its tip, the down arrow mirrors it.
    for (int n = 5; n >= 1; --n) {
        XDrawLine(display, window, gc, x2 - 12 - n, up_base + n, x2 - 12 + n, up_base + n);
        XDrawLine(display, window, gc, x2 - 12 - n, down_base - n, x2 - 12 + n, down_base - n);
    }

    if (has_focus && sensitive && cursor_on) {
        int cx = x_at(cursor);
        XSetForeground(display, gc, tsl_widget_pixel(*this, cursor_color));
        XDrawLine(display, window, gc, cx, y + 5, cx, y2 - 5);
    }
    XFlush(display);
}
