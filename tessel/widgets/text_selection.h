// What the two text fields (entry and spin button) share in selecting their
// text: the count of a double or triple click, the word a double click
// takes, and the Ctrl+A that selects everything.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

// Counts the presses of one click: a press of the same button no more than
// the double-click time after the one before and a few pixels from it adds
// one, up to three (a triple click); any other press, and the one after a
// triple click, starts again at one, as GTK counts.
class TslClickCount {
public:
    // `time_ms` is the event's millisecond clock, which may wrap.
    int press(int x, int y, unsigned button, std::uint32_t time_ms, std::uint32_t limit_ms);

private:
    int count_ = 0;
    int x_ = 0, y_ = 0;
    unsigned button_ = 0;
    std::uint32_t time_ms_ = 0;
};

// The byte range [start, end) a double click on the character at byte offset
// `at` selects: the run of word characters (letters, digits, '_' and every
// non-ASCII character) it belongs to, else the run of blanks, else that one
// character. An offset at the end of the text stands for its last character.
void tsl_word_around(const std::string& text, int at, int& start, int& end);

// Ctrl+A by its text, the control character XLookupString gives it on any
// layout, or by the Control modifier with the A key. Control together with
// Alt is how Windows reports AltGr, which types characters, not commands.
bool tsl_is_select_all(KeySym keysym, const char* key_text, unsigned state);
