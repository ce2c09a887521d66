// UTF-8 and UTF-16 conversion (utf.h).
#include "platform/utf.h"

#include <algorithm>

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Whether the bits of a lead byte and the byte after it, of a sequence of
// need continuations, can still give a code point of that length.
bool can_start(size_t need, unsigned bits) {
    if (need == 2) return bits >= 0x20;                   // E0 80..9F: overlong
    if (need == 3) return bits >= 0x10 && bits <= 0x10F;  // F0 80..8F: overlong; F4 90..: past U+10FFFF
    return true;
}

// The code point of the sequence at s[0], a byte of 0x80 or more, and its
// length. Bytes that form no code point give one U+FFFD for as many bytes as
// MultiByteToWideChar takes for one: the lead and the continuations after it
// up to the first that cannot belong. The one difference: the three-byte
// form of a surrogate is that surrogate.
unsigned decode(const unsigned char* s, size_t n, size_t* len) {
    unsigned c = s[0];
    size_t need = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    unsigned cp = c & (0x3Fu >> need);
    size_t k = 1;
    while (k <= need && k < n && is_continuation(s[k])) {
        cp = (cp << 6) | (s[k] & 0x3Fu);
        ++k;
        if (k == 2 && !can_start(need, cp)) break;
    }
    *len = k;
    return need > 0 && k > need ? cp : 0xFFFD;
}

}  // namespace

Utf8Char utf8_char_at(const char* text, size_t size, size_t i) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text) + i;
    if (s[0] < 0x80) return Utf8Char{s[0], 1};
    size_t len = 1;
    unsigned cp = decode(s, size - i, &len);
    return Utf8Char{cp, len};
}

size_t utf8_next(const std::string& text, size_t i) { return i + utf8_char_at(text.data(), text.size(), i).length; }

size_t utf8_previous(const std::string& text, size_t i) {
    if (i == 0) return 0;
    i = std::min(i, text.size());
    size_t start = i - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    // From that sure start, walk forward to the last boundary before i.
    size_t boundary = start;
    for (size_t next = utf8_next(text, start); next < i; next = utf8_next(text, next)) boundary = next;
    return boundary;
}

size_t utf8_floor(const std::string& text, size_t i) {
    if (i >= text.size()) return text.size();
    if (!is_continuation(static_cast<unsigned char>(text[i]))) return i;
    // i is inside a character when the one before reaches past it.
    const size_t before = utf8_previous(text, i);
    return utf8_next(text, before) > i ? before : i;
}

void utf8_append(std::string& out, unsigned cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::wstring fs_widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t n = text.size(), i = 0;
    while (i < n) {
        const Utf8Char c = utf8_char_at(text.data(), n, i);
        unsigned cp = c.code_point;
        i += c.length;
        if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

std::string fs_narrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned cp = static_cast<unsigned>(text[i]);
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            unsigned low = static_cast<unsigned>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        utf8_append(out, cp);
    }
    return out;
}

namespace {

struct BidiControl {
    unsigned code_point;
    const char* mark;
};

// clang-format off
constexpr BidiControl kBidiControls[] = {
    {0x061C, "<ALM>"},
    {0x200E, "<LRM>"}, {0x200F, "<RLM>"},
    {0x202A, "<LRE>"}, {0x202B, "<RLE>"}, {0x202C, "<PDF>"}, {0x202D, "<LRO>"}, {0x202E, "<RLO>"},
    {0x2066, "<LRI>"}, {0x2067, "<RLI>"}, {0x2068, "<FSI>"}, {0x2069, "<PDI>"},
};
// clang-format on

// The lead bytes of the controls' UTF-8 forms: D8 for U+061C, E2 for the rest.
bool may_start_bidi_control(char byte) { return byte == '\xD8' || byte == '\xE2'; }

}  // namespace

const char* utf8_bidi_mark(unsigned code_point) {
    for (const BidiControl& control : kBidiControls) {
        if (control.code_point == code_point) return control.mark;
    }
    return nullptr;
}

std::string utf8_visible_bidi(const std::string& text) {
    // Most texts hold no lead byte of a control and come back as they are.
    if (text.find_first_of("\xD8\xE2") == std::string::npos) return text;
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (may_start_bidi_control(text[i])) {
            const Utf8Char character = utf8_char_at(text.data(), text.size(), i);
            if (const char* mark = utf8_bidi_mark(character.code_point)) {
                shown += mark;
                i += character.length;
                continue;
            }
        }
        shown += text[i++];
    }
    return shown;
}
