/*
 * Helpers for selecting text with clicks and keys: counting quick presses, finding the word around
 * a byte index and recognising Ctrl+A. GtkSpinButton takes such a count as `clicks` and calls
 * tsl_word_around when it is 2. Only the click counter keeps state between calls.
 */
#include "tessel/widgets/text_selection.h"

#include <algorithm>
#include <cstdlib>

#include "platform/utf.h"

int TslClickCount::press(int x, int y, unsigned button, std::uint32_t time_ms, std::uint32_t limit_ms) {
    // A hand that clicks twice moves the pointer a little; GTK allows 5 pixels.
    const int kSlop = 5;
    // Unsigned arithmetic: the difference is right across a wrap of the clock.
    const bool again = count_ > 0 && count_ < 3 && button == button_ && time_ms - time_ms_ <= limit_ms &&
                       std::abs(x - x_) <= kSlop && std::abs(y - y_) <= kSlop;
    // A fourth quick press starts again at 1. Place and time are stored on each press, so the
    // limits apply from one press to the next, not to the whole series.
    count_ = again ? count_ + 1 : 1;
    x_ = x;
    y_ = y;
    button_ = button;
    time_ms_ = time_ms;
    return count_;
}

namespace {

enum class CharClass { word, blank, other };

CharClass class_at(const std::string& text, size_t at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    // Setting bit 0x20 folds capitals onto small letters. Bytes from 0x80 up belong to multi-byte
    // UTF-8 characters, which therefore all count as word characters.
    if (byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'))
        return CharClass::word;
    return byte == ' ' || byte == '\t' ? CharClass::blank : CharClass::other;
}

}  // namespace

void tsl_word_around(const std::string& text, int at, int& start, int& end) {
    const size_t length = text.size();
    size_t here = utf8_floor(text, static_cast<size_t>(std::min(std::max(at, 0), static_cast<int>(length))));
    // Past the last character the click was on the last one.
    if (here > 0 && here == length) here = utf8_previous(text, here);
    if (here >= length) {
        start = end = static_cast<int>(length);
        return;
    }
    const CharClass kind = class_at(text, here);
    size_t first = here;
    size_t last = std::min(utf8_next(text, here), length);
    // Words and blanks grow into runs, other characters stand alone: in "12.50" a click on the 5
    // selects [3, 5), one on the point [2, 3).
    if (kind != CharClass::other) {
        while (first > 0 && class_at(text, utf8_previous(text, first)) == kind) first = utf8_previous(text, first);
        while (last < length && class_at(text, last) == kind) last = std::min(utf8_next(text, last), length);
    }
    start = static_cast<int>(first);
    end = static_cast<int>(last);
}

bool tsl_is_select_all(KeySym keysym, const char* key_text, unsigned state) {
    // Ctrl+A usually arrives as the character 1, which is enough without `state`.
    if (key_text && key_text[0] == '\x01' && key_text[1] == '\0') return true;
    const bool control = (state & ControlMask) != 0 && (state & Mod1Mask) == 0;
    return control && (keysym == 'a' || keysym == 'A');
}
