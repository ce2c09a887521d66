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
// the 13-pixel face has no CJK, so a font loaded here gets a fallback face of
// the same pixel size (xfonts-base has a Japanese one), which measures and
// draws the characters the font itself has no glyph for.
//
// Sections: characters as XChar2b; the fallback face; a font the server has;
// keysyms; the calls.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// XESetCloseDisplay, to forget a display's fonts as it closes. This header
// also defines min and max as macros, which nothing here wants.
#include <X11/Xlibint.h>
#undef min
#undef max

#include "platform/utf.h"
#include "tslx.h"

namespace {

constexpr unsigned kReplacement = 0xFFFD;

// ---- Characters as XChar2b ---------------------------------------------------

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

// ---- The fallback face ----------------------------------------------------

// Whether the font has a glyph of its own for the character: inside its rows
// and columns, and, when the glyphs differ, with a metrics entry that is not
// all zero (the mark core fonts leave for a missing glyph).
bool has_glyph(const XFontStruct* font, XChar2b c) {
    if (c.byte1 < font->min_byte1 || c.byte1 > font->max_byte1) return false;
    if (c.byte2 < font->min_char_or_byte2 || c.byte2 > font->max_char_or_byte2) return false;
    if (!font->per_char) return true;
    const unsigned columns = font->max_char_or_byte2 - font->min_char_or_byte2 + 1;
    const XCharStruct& glyph =
        font->per_char[(c.byte1 - font->min_byte1) * columns + (c.byte2 - font->min_char_or_byte2)];
    return glyph.width != 0 || glyph.lbearing != 0 || glyph.rbearing != 0 || glyph.ascent != 0 ||
           glyph.descent != 0 || glyph.attributes != 0;
}

bool lacks_any_glyph(const XFontStruct* font, const std::vector<XChar2b>& chars) {
    for (const XChar2b& c : chars)
        if (!has_glyph(font, c)) return true;
    return false;
}

// The face that shows a character: the font's own glyph first; the fallback
// only for what it has and the font lacks, so that a character neither has
// still shows as the font's default glyph.
const XFontStruct* face_of(const XFontStruct* font, const XFontStruct* fallback, XChar2b c) {
    return fallback && !has_glyph(font, c) && has_glyph(fallback, c) ? fallback : font;
}

// Fonts loaded through TSLXLoadQueryFont, by their record (the measuring
// calls get only that) and by their id (drawing gets only the GC, whose font
// XGetGCValues tells without a round trip). The fallback of a pixel size is
// looked for once per display, on the first character that needs it, and
// kept with each font that asked; a null one means none was found. A
// display's fonts are forgotten as it closes, so a later connection at the
// same address starts afresh.
struct TsltLoaded {
    Display* display;
    Font id;
    bool fallback_known;
    const XFontStruct* fallback;
};
struct TsltDisplayFonts {
    std::map<Font, XFontStruct*> by_id;
    std::map<int, XFontStruct*> fallback_by_size;
};
struct TsltFonts {
    std::mutex mutex;
    std::map<const XFontStruct*, TsltLoaded> loaded;
    std::map<Display*, TsltDisplayFonts> displays;
};

TsltFonts& tslt_fonts() {
    static TsltFonts* fonts = new TsltFonts;  // never destroyed: a display may close during exit
    return *fonts;
}

int tslt_forget_display(Display* display, XExtCodes*) {
    TsltFonts& fonts = tslt_fonts();
    std::lock_guard<std::mutex> lock(fonts.mutex);
    auto found = fonts.displays.find(display);
    if (found == fonts.displays.end()) return 0;
    for (const auto& size_font : found->second.fallback_by_size)
        if (size_font.second) XFreeFont(display, size_font.second);
    for (auto entry = fonts.loaded.begin(); entry != fonts.loaded.end();)
        entry = entry->second.display == display ? fonts.loaded.erase(entry) : std::next(entry);
    fonts.displays.erase(found);
    return 0;
}

void tslt_remember(Display* display, XFontStruct* font) {
    TsltFonts& fonts = tslt_fonts();
    std::lock_guard<std::mutex> lock(fonts.mutex);
    if (fonts.displays.find(display) == fonts.displays.end()) {
        XExtCodes* codes = XAddExtension(display);
        if (!codes) return;
        XESetCloseDisplay(display, codes->extension, &tslt_forget_display);
    }
    fonts.displays[display].by_id[font->fid] = font;
    fonts.loaded[font] = TsltLoaded{display, font->fid, false, nullptr};
}

int tslt_pixel_size(Display* display, const XFontStruct* font) {
    unsigned long value = 0;
    const Atom pixel_size = XInternAtom(display, "PIXEL_SIZE", False);
    if (pixel_size != None && XGetFontProperty(const_cast<XFontStruct*>(font), pixel_size, &value) && value > 0)
        return static_cast<int>(value);
    return font->ascent + font->descent;
}

// A face of the ISO 10646 registry at the font's pixel size made for the
// wide scripts: the Japanese and Korean misc-fixed ones hold the CJK
// ideographs, kana and hangul at twice the narrow width.
XFontStruct* tslt_load_fallback(Display* display, int pixel_size) {
    for (const char* style : {"ja", "ko"}) {
        char name[128];
        std::snprintf(name, sizeof name, "-*-*-*-*-*-%s-%d-*-*-*-*-*-iso10646-1", style, pixel_size);
        if (XFontStruct* fallback = XLoadQueryFont(display, name)) return fallback;
    }
    return nullptr;
}

// The fallback face of a font loaded through TSLXLoadQueryFont, or null.
const XFontStruct* tslt_fallback_for(const XFontStruct* font) {
    TsltFonts& fonts = tslt_fonts();
    std::lock_guard<std::mutex> lock(fonts.mutex);
    auto loaded = fonts.loaded.find(font);
    if (loaded == fonts.loaded.end() || loaded->second.id != font->fid) return nullptr;
    TsltLoaded& entry = loaded->second;
    if (!entry.fallback_known) {
        const int size = tslt_pixel_size(entry.display, font);
        std::map<int, XFontStruct*>& fallbacks = fonts.displays[entry.display].fallback_by_size;
        auto found = fallbacks.find(size);
        if (found == fallbacks.end()) found = fallbacks.emplace(size, tslt_load_fallback(entry.display, size)).first;
        entry.fallback = found->second;
        entry.fallback_known = true;
    }
    return entry.fallback;
}

// The font a GC draws with, when it was loaded through TSLXLoadQueryFont.
const XFontStruct* tslt_font_of(Display* display, GC gc) {
    XGCValues values;
    if (!XGetGCValues(display, gc, GCFont, &values)) return nullptr;
    TsltFonts& fonts = tslt_fonts();
    std::lock_guard<std::mutex> lock(fonts.mutex);
    auto found = fonts.displays.find(display);
    if (found == fonts.displays.end()) return nullptr;
    auto font = found->second.by_id.find(values.font);
    return font == found->second.by_id.end() ? nullptr : font->second;
}

// ---- A font the server has ------------------------------------------------

// The pixel size an XLFD asks for (its seventh field), or 0 when it names
// none ("*", a scalable 0, or a name that is no XLFD such as "fixed").
int requested_pixel_size(const char* name) {
    if (name[0] != '-') return 0;
    int dashes = 0;
    const char* at = name;
    for (; *at && dashes < 7; ++at) dashes += *at == '-';
    int size = 0;
    for (; *at >= '0' && *at <= '9'; ++at) size = size * 10 + (*at - '0');
    return *at == '-' || *at == '\0' ? size : 0;
}

// Implementation note: an X font can come from a font server or a font path
// that lacks the misc-fixed faces (an Xvfb with only its built-in fonts has
// a semicondensed 6x13 and the "fixed" alias). A font that is not there is
// then replaced by one the server lists, as near to it as the names tell:
// a character-cell face of the same pixel size, in the ISO 10646 registry
// first, then any face of that size, then "fixed", then whatever comes
// first. The choice is said once per name on standard error, so that a
// window drawn in another face than it asked for does not pass unnoticed.
XFontStruct* tslt_load_replacement(Display* display, const char* name) {
    const int size = requested_pixel_size(name);
    std::vector<std::string> patterns;
    if (size > 0) {
        const std::string pixels = std::to_string(size);
        for (const char* registry : {"iso10646-1", "iso8859-1"})
            patterns.push_back("-*-*-medium-r-*--" + pixels + "-*-*-*-c-*-" + registry);
        patterns.push_back("-*-*-*-*-*--" + pixels + "-*");
    }
    patterns.insert(patterns.end(), {"fixed", "*"});
    for (const std::string& pattern : patterns) {
        int count = 0;
        char** names = XListFonts(display, pattern.c_str(), 16, &count);
        XFontStruct* font = nullptr;
        std::string chosen;
        for (int i = 0; names && i < count && !font; ++i) {
            font = XLoadQueryFont(display, names[i]);
            if (font) chosen = names[i];
        }
        if (names) XFreeFontNames(names);
        if (font) {
            std::fprintf(stderr, "warning: the X server has no font %s; drawing with %s instead\n", name,
                         chosen.c_str());
            std::fflush(stderr);
            return font;
        }
    }
    return nullptr;
}

// ---- Keysyms ----------------------------------------------------------------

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
    XFontStruct* font = nullptr;
    if (display && name && leaves_registry_open(name)) {
        const std::string unicode = std::string(name) + "-iso10646-1";
        font = XLoadQueryFont(display, unicode.c_str());
    }
    if (!font && display && name) font = XLoadQueryFont(display, name);
    if (!font && display && name) font = tslt_load_replacement(display, name);
    if (font) tslt_remember(display, font);
    return font;
}

int TSLXTextWidth(XFontStruct* font, const char* text, int count) {
    if (!font || !text || count <= 0) return 0;
    const std::vector<XChar2b> chars = to_char2b(text, count);
    if (chars.empty()) return 0;
    const XFontStruct* fallback = lacks_any_glyph(font, chars) ? tslt_fallback_for(font) : nullptr;
    if (!fallback) return XTextWidth16(font, chars.data(), static_cast<int>(chars.size()));
    int width = 0;
    for (const XChar2b& c : chars) width += XTextWidth16(const_cast<XFontStruct*>(face_of(font, fallback, c)), &c, 1);
    return width;
}

// Core fonts have no kerning: the width of a text is the sum of its
// characters' widths, each in the face that shows it, so one walk gives
// every prefix.
void TSLXTextPrefixWidths(XFontStruct* font, const char* text, int count, int* widths) {
    if (!widths) return;
    widths[0] = 0;
    if (count <= 0) return;
    std::vector<size_t> char_end;
    const std::vector<XChar2b> chars = font ? to_char2b(text, count, &char_end) : std::vector<XChar2b>();
    const XFontStruct* fallback = font && lacks_any_glyph(font, chars) ? tslt_fallback_for(font) : nullptr;
    int width = 0;
    size_t byte = 1;
    for (size_t k = 0; k < chars.size(); ++k) {
        for (; byte < char_end[k]; ++byte) widths[byte] = width;
        width += XTextWidth16(const_cast<XFontStruct*>(face_of(font, fallback, chars[k])), &chars[k], 1);
        widths[byte++] = width;
    }
    for (; byte <= static_cast<size_t>(count); ++byte) widths[byte] = width;
}

// Every request stays far below the server's limit: a text goes out in runs
// of one face and at most kRunChars characters, one PolyText16 item each
// (Xlib packs a whole text into one request, and a path of 300 KB made one
// past XMaxRequestSize, which libxcb aborts on). The protocol's coordinates
// are 16 bits wide, so runs wholly left of the drawable are measured and
// passed over and the text ends where x no longer fits; nothing of it could
// show there. A short text of one face is still one request, as always.
// Runs of the fallback switch the GC to it and back to its own font at the
// end, each run placed where the widths put it.
constexpr size_t kRunChars = 254;
constexpr int kLastX = 32767;
// Far enough left that no glyph of a passed-over run reaches x = 0.
constexpr int kPassedOver = -256;

int TSLXDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* text, int count) {
    if (!display || !text) return 0;
    const std::vector<XChar2b> chars = to_char2b(text, count);
    if (chars.empty()) return 1;
    const XFontStruct* font = tslt_font_of(display, gc);
    if (!font && chars.size() <= kRunChars) {
        XDrawString16(display, drawable, gc, x, y, chars.data(), static_cast<int>(chars.size()));
        return 1;
    }
    // A long text in a font loaded some other way is measured by the
    // server's account of that font, asked for once.
    XFontStruct* queried = nullptr;
    if (!font) {
        XGCValues values;
        if (XGetGCValues(display, gc, GCFont, &values)) queried = XQueryFont(display, values.font);
        if (!queried) return 0;
        font = queried;
    }
    const XFontStruct* fallback = !queried && lacks_any_glyph(font, chars) ? tslt_fallback_for(font) : nullptr;
    const XFontStruct* current = font;
    long long left = x;
    for (size_t start = 0; start < chars.size() && left <= kLastX;) {
        const XFontStruct* face = face_of(font, fallback, chars[start]);
        size_t end = start + 1;
        while (end < chars.size() && end - start < kRunChars && face_of(font, fallback, chars[end]) == face) ++end;
        const int length = static_cast<int>(end - start);
        const int width = XTextWidth16(const_cast<XFontStruct*>(face), &chars[start], length);
        if (left + width > kPassedOver) {
            if (face != current) XSetFont(display, gc, face->fid);
            current = face;
            XDrawString16(display, drawable, gc, static_cast<int>(left), y, &chars[start], length);
        }
        left += width;
        start = end;
    }
    if (current != font) XSetFont(display, gc, font->fid);
    if (queried) XFreeFontInfo(nullptr, queried, 1);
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
