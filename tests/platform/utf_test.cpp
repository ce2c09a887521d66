// The tree's one UTF-8/UTF-16 codec: known conversions both ways, and the
// round trip every Windows name must survive, lone surrogates included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace {

// Code points as this system's wide text: a surrogate pair where wchar_t has
// 16 bits (Windows), one unit where it has 32 (POSIX).
std::wstring wide_of(const std::vector<uint32_t>& code_points) {
    std::wstring out;
    for (uint32_t cp : code_points) {
        if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

struct Conversion {
    const char* what;
    std::string utf8;
    std::vector<uint32_t> code_points;
};

// Well-formed text, and the three-byte forms of lone surrogates: each
// converts to the other exactly, in both directions.
const std::vector<Conversion> kBothWays = {
    {"empty", "", {}},
    {"ASCII", "abc", {'a', 'b', 'c'}},
    {"a zero byte is text like any other", std::string("a\0b", 3), {'a', 0, 'b'}},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
    {"the last of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {0x7F, 0x7FF, 0xFFFF, 0x10FFFF}},
    {"outside the BMP", "\xF0\x9F\x98\x80", {0x1F600}},
    {"lone high surrogate", "\xED\xA0\x80", {0xD800}},
    {"lone low surrogate", "x\xED\xBF\xBFy", {'x', 0xDFFF, 'y'}},
    {"a pair in the wrong order", "\xED\xB8\x80\xED\xA0\xBD", {0xDE00, 0xD83D}},
};

TEST(Utf, ConvertsBothWays) {
    for (const Conversion& c : kBothWays) {
        EXPECT_EQ(fs_widen(c.utf8), wide_of(c.code_points)) << c.what;
        EXPECT_EQ(fs_narrow(wide_of(c.code_points)), c.utf8) << c.what;
    }
}

// Bytes that are no UTF-8: one U+FFFD for each sequence begun, covering the
// lead byte and the continuations after it up to the first that cannot
// belong, as MultiByteToWideChar has it; the text after it reads as usual.
const std::vector<Conversion> kInvalid = {
    {"a byte that starts nothing", "a\xFF" "b", {'a', 0xFFFD, 'b'}},
    {"a lone continuation byte", "\x80z", {0xFFFD, 'z'}},
    {"a two-byte overlong form: C0 starts nothing", "\xC0\xAF", {0xFFFD, 0xFFFD}},
    {"a three-byte overlong form, told at its second byte", "\xE0\x80\x80", {0xFFFD, 0xFFFD}},
    {"a four-byte overlong form, told at its second byte", "\xF0\x8F\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"beyond U+10FFFF, told at its second byte", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"cut short by the end", "x\xE2\x82", {'x', 0xFFFD}},
    {"cut short by text", "\xF0\x9F\x98y", {0xFFFD, 'y'}},
    {"a lead byte after a lead byte", "\xE3\x81\xC3\xA9", {0xFFFD, 0xE9}},
    {"continuations left over", "\xE3\x81\x82\x80\x80", {0x3042, 0xFFFD, 0xFFFD}},
    {"a surrogate cut short", "\xED\xA0x", {0xFFFD, 'x'}},
};

TEST(Utf, InvalidBytesBecomeReplacementCharacters) {
    for (const Conversion& c : kInvalid) EXPECT_EQ(fs_widen(c.utf8), wide_of(c.code_points)) << c.what;
}

// A pair written as two three-byte forms widens to its two units; where
// those are a pair again (Windows), narrowing gives the four-byte form.
TEST(Utf, AnEncodedPairWidensToItsTwoUnits) {
    EXPECT_EQ(fs_widen("\xED\xA0\xBD\xED\xB8\x80"), wide_of({0xD83D, 0xDE00}));
    if (sizeof(wchar_t) == 2) {
        EXPECT_EQ(fs_narrow(wide_of({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
    }
}

// Whatever units a Windows name holds, narrowed and widened again it is the
// same name, so every name the scan reads can be opened again.
TEST(Utf, EveryWideNameRoundTrips) {
    const std::vector<std::wstring> names = {
        L"", L"plain", std::wstring(L"nul\0in", 6), wide_of({0xD800}), wide_of({0xDBFF, 'a'}),
        wide_of({'a', 0xDC00}), wide_of({0xDC00, 0xD800}), wide_of({0xD800, 0xD800, 0xDC00}),
        wide_of({0xFFFE, 0xFFFF, 0xFFFD}), wide_of({0x1F4E6, 0xDFFF}),
    };
    for (const std::wstring& name : names) EXPECT_EQ(fs_widen(fs_narrow(name)), name);
}

}  // namespace
