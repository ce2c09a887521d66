// UTF-8 and UTF-16 conversion, the one codec of the tree: every text that
// crosses into a wide Win32 call or back (file names, display text, key
// text, the command line) goes through it, so a name reads the same in the
// scan, on the screen and in a screenshot's path.
#pragma once

#include <cstddef>
#include <string>

// Unpaired surrogates (legal in Windows names) travel through UTF-8 as their
// three-byte forms so that every name read can be opened again. Otherwise
// the conversion is the system's (MultiByteToWideChar, WideCharToMultiByte):
// bytes that are no UTF-8 become U+FFFD, one for each sequence begun, so
// text is measured and drawn as the system would. The "fs" in the names says
// why the codec is the tree's own: file names must survive the round trip.
// Where wchar_t is 32 bits wide (POSIX) a code point is one unit.
std::wstring fs_widen(const std::string& text);
std::string fs_narrow(const std::wstring& text);

// The characters of a UTF-8 text, one at a time, exactly as fs_widen reads
// them, so that whatever steps through a text (drawing, measuring,
// shortening, a cursor) stops where the conversion does and never inside a
// character. An ill-formed sequence is one character, U+FFFD, as long as the
// bytes fs_widen takes for it.
struct Utf8Char {
    unsigned code_point;
    size_t length;  // at least 1
};
// The character that starts at byte i (i < size).
Utf8Char utf8_char_at(const char* text, size_t size, size_t i);
// The boundary after the character at i (i < size), and the boundary of the
// character before i (i > 0), for i on a boundary. Bytes that are not
// continuation bytes always start a character, so a step back needs to look
// only at the run of continuation bytes before i.
size_t utf8_next(const std::string& text, size_t i);
size_t utf8_previous(const std::string& text, size_t i);
// The last boundary at or before byte i (the text's length past its end).
size_t utf8_floor(const std::string& text, size_t i);
// Appends the UTF-8 form of a code point (U+FFFD past U+10FFFF).
void utf8_append(std::string& out, unsigned code_point);

// The mark a bidirectional control character is shown as ("<RLO>" for
// U+202E), or null for every other code point. The controls are U+061C,
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069: drawn or printed as
// they are, they reorder what follows them, and a name such as
// "invoice<RLO>gnp.exe" would read "invoice" "exe.png". The window and the
// terminal both show the marks, so a name reads the same in either.
const char* utf8_bidi_mark(unsigned code_point);
// The text with every bidirectional control replaced by its mark.
std::string utf8_visible_bidi(const std::string& text);
