// GtkEntry: a single-line text field with a placeholder, a cursor, a byte
// range selection made by dragging, horizontal scrolling that keeps the
// cursor in view, editing keys, input filters (maximum length, digits only,
// case folding) and an optional masked mode.
//
// Text is bytes; `cursor` and `anchor` are byte indexes 0..length and the
// selection is [min, max) of the two. Only printable ASCII can be typed.
#pragma once

#include <functional>
#include <string>

#include "tessel/widgets/widget.h"

class GtkEntry : public TslWidget {
public:
    // Where a text that fits the box sits. `align` holds one of these; a
    // negative value is left too, and any other positive value right.
    enum Align : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
    // Letter case folding of typed and set text.
    enum CaseMode : int { kCaseAsTyped = 0, kCaseUpper = 1, kCaseLower = 2 };

    std::string placeholder = "Type here...";
    int cursor = 0;
    int anchor = 0;
    int scroll_x = 0;
    int max_length = 0;
    bool editable = true;
    bool masked = false;
    bool reveal = false;
    int align = kAlignLeft;
    int case_mode = kCaseAsTyped;
    bool digits_only = false;
    bool focused_selection_only = false;
    bool select_all_on_click = false;
    bool dragging = false;
    bool cursor_on = true;
    Srgb base_color;
    Srgb insensitive_base_color;
    Srgb focus_color;
    Srgb selection_color;
    Srgb placeholder_color;
    Srgb insensitive_text_color;
    Srgb cursor_color;
    std::function<void()> on_changed;
    std::function<void()> on_activate;

    GtkEntry(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
             int width, int height);

    // Filtered replacement of the text; puts the cursor at the end and does
    // not call on_changed.
    void set_text(const std::string& s);

    // `state` is the key event's modifier mask; it is needed only for
    // Ctrl+A, which is also known by its text (the control character 0x01
    // that XLookupString gives it), so callers may leave it 0.
    bool on_key(KeySym keysym, const char* key_text, unsigned state = 0);
    // `clicks` counts the presses of a double (2) or triple (3) click: the
    // second selects the word under the pointer, the third the whole text.
    bool on_button_press(int px, int py, unsigned button, int clicks = 1);
    bool on_motion(int px);
    bool on_button_release(unsigned button);
    void draw();

    // Places the box anew and brings the horizontal scroll into the new
    // width: a wider box shows more of a scrolled text rather than keep
    // empty room after its end, and the cursor stays in view.
    void set_geometry(int x, int y, int width, int height);

    // Selects the whole text, cursor at its end (what Ctrl+A does).
    void select_all();
    // The selected bytes, empty without a selection: what a copy takes.
    std::string selected_text() const;
    // Inserts a pasted text at the cursor, in place of the selection, through
    // the same filters as typing: control characters (line breaks and tabs
    // among them) and bytes that are no UTF-8 are dropped, digits_only and
    // case_mode apply, and insertion stops at max_length. The cursor ends
    // after the insertion with the selection collapsed, and on_changed runs
    // when the text changed. Declined (false, nothing changes) when the entry
    // is hidden, insensitive or not editable; focus is not needed.
    bool paste(const std::string& pasted);
    // A paste where the pointer is (the middle button of X): a point that
    // passes the hit test gives the entry focus and moves the cursor to the
    // nearest character boundary, then pastes there. False, nothing changed,
    // for a point outside or an entry that takes no paste.
    bool paste_at(int px, int py, const std::string& pasted);
    // The character boundary nearest to a window x coordinate.
    int offset_at(int px) const;

    // Window x of the text origin before scrolling.
    int text_x() const;
    // Pixel width of the first i bytes (0 for i <= 0, the whole text beyond its end).
    int char_x(int i) const;
    void ensure_cursor_visible();

    // Pixels kept free between each side of the box and the text.
    int side_inset() const;
    int usable_width() const { return width() - 2 * side_inset(); }

private:
    // What a key did: declined, taken without touching the text, or taken
    // with a change of the text.
    enum class KeyEffect { kDeclined, kConsumed, kChanged };

    int prefix_width(const SStyle& style, int i) const;
    bool has_selection() const { return cursor != anchor; }
    void delete_selection();
    // Brings cursor and anchor back into the text after the application
    // replaced `text` directly with a shorter one.
    void clamp_positions();
    // The byte after the filters, or -1 when it is filtered out.
    int filter_byte(unsigned char byte) const;
    // The steps of on_key.
    bool move_cursor(KeySym keysym);
    KeyEffect edit(KeySym keysym, const char* key_text);
    KeyEffect erase(bool before_cursor);
    KeyEffect type_text(const char* key_text);
    // The characters of `typed` that pass the filters, inserted at the cursor.
    void insert_filtered(const std::string& typed);
};
