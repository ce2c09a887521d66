// UTF-8 text on the system's Xlib. Core fonts index their glyphs by two
// bytes; a font of the ISO 10646 registry holds the Basic Multilingual Plane
// that way, so each character becomes one XChar2b and goes through the
// 16-bit calls. A font of one row (ISO 8859-1, such as the "fixed" alias)
// reads the same XChar2b values as Latin-1, so its first 256 characters
// still show as themselves.
//
// Why core fonts and not Xft: the ISO 10646 misc-fixed fonts are the very
// faces the tool already draws with (the 13-pixel one has the same ASCII
// glyphs and metrics as its Latin-1 sibling), so every picture of ASCII text
// stays as it was, and no new library is needed. Their limit is coverage:
// a character the font lacks shows as the font's default glyph.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tslx.h"

namespace {

constexpr unsigned kReplacement = 0xFFFD;

// The characters up to the first zero byte as XChar2b; with `char_end`, the
// byte just past each character.
std::vector<XChar2b> to_char2b(const char* text, int count, std::vector<size_t>* char_end = nullptr) {
    std::vector<XChar2b> chars;
    if (!text || count <= 0) return chars;
    const size_t size = static_cast<size_t>(count);
    chars.reserve(size);
    for (size_t i = 0; i < size;) {
        const Utf8Char c = utf8_char_at(text, size, i);
        if (c.code_point == 0) break;
        unsigned cp = c.code_point;
        // Beyond the 16 bits of XChar2b, and the lone surrogates of Windows
        // names, the font has nothing to show.
        if (cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        chars.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
        i += c.length;
        if (char_end) char_end->push_back(i < size ? i : size);
    }
    return chars;
}

// The registry an XLFD leaves open is asked for as ISO 10646: a name such
// as "-misc-fixed-medium-r-normal--13-*" ends in a '*' that may stand for
// the registry and encoding fields.
bool leaves_registry_open(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || name[0] != '-' || name[length - 1] != '*') return false;
    size_t dashes = 0;
    for (size_t i = 0; i < length; ++i) dashes += name[i] == '-';
    return dashes < 14;
}

// Keysyms that carry a character: the Latin-1 ones are their code point,
// the 0x1000000 range holds any other, and a few older keysyms are listed.
struct KeysymChar {
    KeySym keysym;
    unsigned code_point;
};
constexpr KeysymChar kKeysymChars[] = {
    {0x13BC, 0x0152},  // OE
    {0x13BD, 0x0153},  // oe
    {0x13BE, 0x0178},  // Ydiaeresis
    {0x20AC, 0x20AC},  // EuroSign
};

unsigned keysym_character(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<unsigned>(keysym);
    if (keysym >= 0x1000100 && keysym <= 0x110FFFF) return static_cast<unsigned>(keysym - 0x1000000);
    for (const KeysymChar& row : kKeysymChars)
        if (row.keysym == keysym) return row.code_point;
    return 0;
}

}  // namespace

extern "C" {

XFontStruct* TSLXLoadQueryFont(Display* display, const char* name) {
    if (display && name && leaves_registry_open(name)) {
        const std::string unicode = std::string(name) + "-iso10646-1";
        if (XFontStruct* font = XLoadQueryFont(display, unicode.c_str())) return font;
    }
    return XLoadQueryFont(display, name);
}

int TSLXTextWidth(XFontStruct* font, const char* text, int count) {
    if (!font || !text || count <= 0) return 0;
    const std::vector<XChar2b> chars = to_char2b(text, count);
    return chars.empty() ? 0 : XTextWidth16(font, chars.data(), static_cast<int>(chars.size()));
}

// Core fonts have no kerning: the width of a text is the sum of its
// characters' widths, so one walk gives every prefix.
void TSLXTextPrefixWidths(XFontStruct* font, const char* text, int count, int* widths) {
    if (!widths) return;
    widths[0] = 0;
    if (count <= 0) return;
    std::vector<size_t> char_end;
    const std::vector<XChar2b> chars = font ? to_char2b(text, count, &char_end) : std::vector<XChar2b>();
    int width = 0;
    size_t byte = 1;
    for (size_t k = 0; k < chars.size(); ++k) {
        for (; byte < char_end[k]; ++byte) widths[byte] = width;
        width += XTextWidth16(font, &chars[k], 1);
        widths[byte++] = width;
    }
    for (; byte <= static_cast<size_t>(count); ++byte) widths[byte] = width;
}

int TSLXDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* text, int count) {
    if (!display || !text) return 0;
    const std::vector<XChar2b> chars = to_char2b(text, count);
    if (!chars.empty()) XDrawString16(display, drawable, gc, x, y, chars.data(), static_cast<int>(chars.size()));
    return 1;
}

int TSLXLookupString(XKeyEvent* event, char* buffer, int size, KeySym* keysym) {
    if (!event) return 0;
    char bytes[64];
    KeySym sym = 0;
    const int length = XLookupString(event, bytes, sizeof bytes, &sym, nullptr);
    if (keysym) *keysym = sym;
    // XLookupString's text follows the locale (Latin-1 in the C locale, and
    // nothing for most keysyms beyond it). Control characters (Control+A
    // gives 0x01) stay as they are; any other key with a character of its
    // own gives that character.
    std::string text;
    const bool control = length > 0 && (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7F);
    const unsigned character = control ? 0 : keysym_character(sym);
    if (character != 0) {
        utf8_append(text, character);
    } else {
        for (int i = 0; i < length; ++i) utf8_append(text, static_cast<unsigned char>(bytes[i]));
    }
    if (!buffer || size <= 0) return 0;
    const size_t copied = std::min(text.size(), static_cast<size_t>(size));
    std::memcpy(buffer, text.data(), copied);
    return static_cast<int>(copied);
}

}  // extern "C"
