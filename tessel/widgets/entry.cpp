#include "tessel/widgets/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/shapes.h"
#include "tessel/widgets/text_selection.h"
#include "platform/utf.h"
#include "tslx.h"

GtkEntry::GtkEntry(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                   int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "GtkEntry", "Sample text"),
      base_color(tsl_theme_color(TslThemeRole::background, Srgb{255, 255, 255})),
      insensitive_base_color(tsl_theme_color(TslThemeRole::surface, Srgb{235, 235, 235})),
      focus_color(tsl_theme_color(TslThemeRole::accent, Srgb{60, 120, 200})),
      selection_color(tsl_theme_color(TslThemeRole::selection, Srgb{180, 205, 245})),
      placeholder_color(tsl_theme_color(TslThemeRole::muted, Srgb{150, 150, 150})),
      insensitive_text_color(tsl_theme_color(TslThemeRole::muted, Srgb{140, 140, 140})),
      cursor_color(tsl_theme_color(TslThemeRole::foreground, Srgb{20, 20, 20})) {
    cursor = anchor = static_cast<int>(text.size());
}

int GtkEntry::side_inset() const {
    if (!tsl_rounded_in_force()) return 8;
    const xf::Design& design = xf::design_ref();
    double base = std::min(std::max(design.radius, 0), 40);
    return static_cast<int>(std::lround(base * design.inset_scale));
}

int GtkEntry::prefix_width(const SStyle& style, int i) const {
    if (i <= 0) return 0;
    size_t count = std::min(static_cast<size_t>(i), text.size());
    return tsl_text_width(style, text.substr(0, count));
}

int GtkEntry::char_x(int i) const { return prefix_width(resolve_style(), i); }

int GtkEntry::text_x() const {
    int origin = x + side_inset();
    if (align > 0 && !text.empty()) {
        int free = usable_width() - char_x(static_cast<int>(text.size()));
        if (free > 0) origin += align == kAlignCentre ? free / 2 : free;
    }
    return origin;
}

void GtkEntry::ensure_cursor_visible() {
    int cx = char_x(cursor);
    int usable = usable_width();
    if (cx - scroll_x > usable) scroll_x = cx - usable;
    if (cx < scroll_x) scroll_x = cx;
    if (scroll_x < 0) scroll_x = 0;
}

int GtkEntry::filter_byte(unsigned char byte) const {
    if (digits_only && (byte < '0' || byte > '9')) return -1;
    if (case_mode == kCaseUpper && byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
    if (case_mode == kCaseLower && byte >= 'A' && byte <= 'Z') return byte - 'A' + 'a';
    return byte;
}

void GtkEntry::set_text(const std::string& s) {
    std::string filtered;
    filtered.reserve(s.size());
    for (unsigned char byte : s) {
        int kept = filter_byte(byte);
        if (kept >= 0) filtered += static_cast<char>(kept);
    }
    // The cut keeps whole characters.
    if (max_length > 0 && filtered.size() > static_cast<size_t>(max_length))
        filtered.resize(utf8_floor(filtered, static_cast<size_t>(max_length)));
    text = filtered;
    cursor = anchor = static_cast<int>(text.size());
    scroll_x = 0;
    ensure_cursor_visible();
}

int GtkEntry::offset_at(int px) const {
    SStyle style = resolve_style();
    int target = px - text_x() + scroll_x;
    return tsl_nearest_boundary(style, text, target);
}

void GtkEntry::clamp_positions() {
    int length = static_cast<int>(text.size());
    cursor = static_cast<int>(utf8_floor(text, static_cast<size_t>(std::min(std::max(cursor, 0), length))));
    anchor = static_cast<int>(utf8_floor(text, static_cast<size_t>(std::min(std::max(anchor, 0), length))));
}

void GtkEntry::delete_selection() {
    int start = std::min(cursor, anchor);
    int end = std::max(cursor, anchor);
    text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    cursor = anchor = start;
}

bool GtkEntry::on_button_press(int px, int py, unsigned button, int clicks) {
    if (!visible || !contains(px, py) || !sensitive || button != 1) return false;
    has_focus = true;
    cursor_on = true;
    if (select_all_on_click || clicks >= 3) {
        anchor = 0;
        cursor = static_cast<int>(text.size());
    } else if (clicks == 2) {
        const int under = tsl_character_under(resolve_style(), text, px - text_x() + scroll_x);
        tsl_word_around(text, under, anchor, cursor);
    } else {
        cursor = anchor = offset_at(px);
    }
    // Only a single press drags out a selection; a drag after a double or
    // triple click would undo the one it made.
    dragging = clicks <= 1;
    ensure_cursor_visible();
    return true;
}

bool GtkEntry::on_motion(int px) {
    if (!dragging) return false;
    cursor = offset_at(px);
    ensure_cursor_visible();
    return true;
}

bool GtkEntry::on_button_release(unsigned button) {
    if (button != 1 || !dragging) return false;
    dragging = false;
    return true;
}

bool GtkEntry::on_key(KeySym keysym, const char* key_text, unsigned state) {
    // A hidden entry keeps its focus flag but takes no keys, like every handler of a hidden widget.
    if (!visible || !has_focus || !sensitive) return false;
    cursor_on = true;
    clamp_positions();
    if (keysym == tsl_key::kReturn || keysym == tsl_key::kKeypadEnter) {
        if (on_activate) on_activate();
        return true;
    }
    if (tsl_is_select_all(keysym, key_text, state)) {
        select_all();
        return true;
    }
    const KeyEffect effect = move_cursor(keysym) ? KeyEffect::kConsumed : edit(keysym, key_text);
    if (effect == KeyEffect::kDeclined) return false;
    // Movement and editing alike collapse the selection.
    anchor = cursor;
    ensure_cursor_visible();
    if (effect == KeyEffect::kChanged && on_changed) on_changed();
    return true;
}

// Left and Right step one character, or to that end of a selection; Home and End
// go to the ends of the text. False for any other key.
bool GtkEntry::move_cursor(KeySym keysym) {
    const int length = static_cast<int>(text.size());
    switch (keysym) {
        case tsl_key::kLeft:
            cursor = has_selection() ? std::min(cursor, anchor)
                                     : static_cast<int>(utf8_previous(text, static_cast<size_t>(cursor)));
            return true;
        case tsl_key::kRight:
            cursor = has_selection() ? std::max(cursor, anchor)
                     : cursor < length ? static_cast<int>(utf8_next(text, static_cast<size_t>(cursor)))
                                       : length;
            return true;
        case tsl_key::kHome:
            cursor = 0;
            return true;
        case tsl_key::kEnd:
            cursor = length;
            return true;
        default:
            return false;
    }
}

GtkEntry::KeyEffect GtkEntry::edit(KeySym keysym, const char* key_text) {
    if (!editable) return KeyEffect::kDeclined;
    if (keysym == tsl_key::kBackSpace) return erase(true);
    if (keysym == tsl_key::kDelete) return erase(false);
    return type_text(key_text);
}

// The selection when there is one, else the character before the cursor
// (BackSpace) or at it (Delete); nothing at that end of the text.
GtkEntry::KeyEffect GtkEntry::erase(bool before_cursor) {
    if (has_selection()) {
        delete_selection();
        return KeyEffect::kChanged;
    }
    const size_t at = static_cast<size_t>(cursor);
    if (before_cursor ? at == 0 : at >= text.size()) return KeyEffect::kConsumed;
    const size_t start = before_cursor ? utf8_previous(text, at) : at;
    const size_t end = before_cursor ? at : std::min(utf8_next(text, at), text.size());
    text.erase(start, end - start);
    cursor = static_cast<int>(start);
    return KeyEffect::kChanged;
}

namespace {

// Control characters (C0, DEL and C1) are never typed into the text.
bool is_control(unsigned code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

}  // namespace

// The key's characters through the filters at the cursor, in place of the
// selection, up to max_length bytes (a character that would pass it is not
// cut, insertion stops). Declined when the key has no text or its first
// byte is a control character, so that other widgets may take it. Bytes
// that are no UTF-8 are not typed: a keyboard never gives them.
GtkEntry::KeyEffect GtkEntry::type_text(const char* key_text) {
    if (!key_text) return KeyEffect::kDeclined;
    unsigned char first = static_cast<unsigned char>(key_text[0]);
    if (first < 32 || first == 127) return KeyEffect::kDeclined;
    if (has_selection()) delete_selection();
    insert_filtered(key_text);
    // Reported even when every character was filtered out: the key reached
    // the text, and a selection may have gone.
    return KeyEffect::kChanged;
}

void GtkEntry::insert_filtered(const std::string& typed) {
    std::string inserted;
    for (size_t i = 0; i < typed.size();) {
        const Utf8Char c = utf8_char_at(typed.data(), typed.size(), i);
        std::string character = typed.substr(i, c.length);
        i += c.length;
        std::string well_formed;
        utf8_append(well_formed, c.code_point);
        if (is_control(c.code_point) || well_formed != character) continue;
        if (c.code_point < 0x80) {
            int kept = filter_byte(static_cast<unsigned char>(c.code_point));
            if (kept < 0) continue;
            character = std::string(1, static_cast<char>(kept));
        } else if (digits_only) {
            continue;
        }
        if (max_length > 0 && text.size() + inserted.size() + character.size() > static_cast<size_t>(max_length))
            break;
        inserted += character;
    }
    text.insert(static_cast<size_t>(cursor), inserted);
    cursor += static_cast<int>(inserted.size());
}

void GtkEntry::select_all() {
    anchor = 0;
    cursor = static_cast<int>(text.size());
    ensure_cursor_visible();
}

std::string GtkEntry::selected_text() const {
    const size_t length = text.size();
    const size_t start = std::min(static_cast<size_t>(std::max(std::min(cursor, anchor), 0)), length);
    const size_t end = std::min(static_cast<size_t>(std::max(std::max(cursor, anchor), 0)), length);
    return text.substr(start, end - start);
}

bool GtkEntry::paste(const std::string& pasted) {
    if (!visible || !sensitive || !editable) return false;
    cursor_on = true;
    clamp_positions();
    const std::string before = text;
    if (has_selection()) delete_selection();
    insert_filtered(pasted);
    anchor = cursor;
    ensure_cursor_visible();
    if (text != before && on_changed) on_changed();
    return true;
}

bool GtkEntry::paste_at(int px, int py, const std::string& pasted) {
    if (!visible || !sensitive || !editable || !contains(px, py)) return false;
    has_focus = true;
    cursor = anchor = offset_at(px);
    return paste(pasted);
}

void GtkEntry::set_geometry(int x_, int y_, int width, int height) {
    TslWidget::set_geometry(x_, y_, width, height);
    // A text that now has room to spare after its end scrolls back by it.
    const int text_width = char_x(static_cast<int>(text.size()));
    scroll_x = std::min(scroll_x, std::max(0, text_width - usable_width()));
    ensure_cursor_visible();
}

void GtkEntry::draw() {
    if (!visible) return;
    SStyle style = resolve_style();

    // Positions past the end of a text the application shortened measure
    // as the whole text; drawing leaves them alone.
    tsl_widget_draw_field_box(*this, style, base_color, insensitive_base_color, focus_color);

    // Every position below comes from one walk over the text.
    const std::vector<int> widths = xf::text_prefix_widths(style.font, text);
    const auto width_at = [&](int i) {
        return i <= 0 ? 0 : widths[std::min(static_cast<size_t>(i), text.size())];
    };
    int origin = text_x();
    if (cursor != anchor && (has_focus || !focused_selection_only)) {
        // Cut to the box: the ends of a selection in a long scrolled text lie
        // far outside it, beyond the 16-bit coordinates of the X protocol.
        int left = std::max(origin + width_at(std::min(cursor, anchor)) - scroll_x, x);
        int right = std::min(origin + width_at(std::max(cursor, anchor)) - scroll_x, x2);
        if (right > left && height() > 8) {
            XSetForeground(display, gc, tsl_widget_pixel(*this, selection_color));
            XFillRectangle(display, window, gc, left, y + 4, static_cast<unsigned>(right - left),
                           static_cast<unsigned>(height() - 8));
        }
    }

    if (!text.empty()) {
        SStyle text_style = style;
        if (!sensitive) tsl_widget_set_color(*this, text_style, TslStyleSlot::foreground, insensitive_text_color);
        int middle = text_style.font ? text_style.font->ascent - text_style.font->descent : 10;
        int baseline = y + tsl_trunc((height() + middle) / 2.0);
        if (text_style.font) {
            XSetFont(display, gc, text_style.font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
        }
        for (size_t i = 0; i < text.size();) {
            const size_t next = std::min(utf8_next(text, i), text.size());
            int left = origin + widths[i] - scroll_x;
            int char_width = widths[next] - widths[i];
            const size_t start = i;
            i = next;
            // Characters partly inside the box are drawn whole; characters farther out are skipped.
            if (left + char_width <= x + 3 || left >= x2 - 3) continue;
            if (!text_style.font) continue;
            if (masked && !reveal)
                TSLXDrawString(display, window, gc, left, baseline, "*", 1);
            else
                TSLXDrawString(display, window, gc, left, baseline, text.data() + start, static_cast<int>(next - start));
        }
    } else if (style.font && !placeholder.empty()) {
        int baseline = y + tsl_trunc((height() + style.font->ascent - style.font->descent) / 2.0);
        XSetFont(display, gc, style.font->fid);
        XSetForeground(display, gc, tsl_widget_pixel(*this, placeholder_color));
        TSLXDrawString(display, window, gc, origin, baseline, placeholder.data(), static_cast<int>(placeholder.size()));
    }

    if (has_focus && sensitive && cursor_on) {
        int cx = origin + width_at(cursor) - scroll_x;
        XSetForeground(display, gc, tsl_widget_pixel(*this, cursor_color));
        XDrawLine(display, window, gc, cx, y + 5, cx, y2 - 5);
    }
    XFlush(display);
}
