// UTF-8 and UTF-16 conversion (utf.h).
#include "platform/utf.h"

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

std::wstring fs_widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        size_t len = 1;
        unsigned cp = s[i] < 0x80 ? s[i] : decode(s + i, n - i, &len);
        i += len;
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
    return out;
}
