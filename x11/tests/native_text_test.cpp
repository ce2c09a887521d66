// The system Xlib's text calls of the layer with a font that lacks CJK: the
// characters it has no glyph for are measured and drawn in the fallback face
// of its pixel size, the rest exactly as before. Drawn into a pixmap and read
// back with XGetImage.
#include <gtest/gtest.h>
// After gtest: Xlib's None macro would clash with a gtest type.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tslx.h"

namespace {

const char* const kFont13 = "-misc-fixed-medium-r-normal--13-*";
const char* const kFallback13 = "-*-*-*-*-*-ja-13-*-*-*-*-*-iso10646-1";

const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three CJK ideographs
const std::string kPrivate = "\xEE\x80\x80";                          // U+E000, in no face

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

// A white pixmap with a black-ink GC; each picture is drawn afresh.
struct Canvas {
    Display* display;
    Pixmap pixmap;
    GC gc;
    static constexpr int kWidth = 160, kHeight = 24;

    Canvas(Display* d, XFontStruct* font) : display(d) {
        const int screen = DefaultScreen(d);
        pixmap = XCreatePixmap(d, RootWindow(d, screen), kWidth, kHeight, DefaultDepth(d, screen));
        gc = XCreateGC(d, pixmap, 0, nullptr);
        XSetFont(d, gc, font->fid);
    }
    ~Canvas() {
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
    }
    void clear() {
        XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
        XFillRectangle(display, pixmap, gc, 0, 0, kWidth, kHeight);
        XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    }
    // One string per row of pixels, '#' for ink, from x onwards.
    std::vector<std::string> ink(int x = 0, int width = kWidth) {
        XImage* image = XGetImage(display, pixmap, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        std::vector<std::string> rows;
        if (!image) return rows;
        const unsigned long white = WhitePixel(display, DefaultScreen(display));
        for (int row = 0; row < kHeight; ++row) {
            std::string line;
            for (int column = x; column < x + width && column < kWidth; ++column)
                line += XGetPixel(image, column, row) == white ? '.' : '#';
            rows.push_back(line);
        }
        XDestroyImage(image);
        return rows;
    }
    // The columns holding ink, as [first, last]; {-1, -1} when blank.
    std::pair<int, int> ink_columns() {
        const std::vector<std::string> rows = ink();
        int first = -1, last = -1;
        for (const std::string& line : rows)
            for (int column = 0; column < static_cast<int>(line.size()); ++column)
                if (line[column] == '#') {
                    if (first < 0 || column < first) first = column;
                    last = std::max(last, column);
                }
        return {first, last};
    }
    std::vector<std::string> draw(const std::string& text, int x = 2) {
        clear();
        TSLXDrawString(display, pixmap, gc, x, 14, text.data(), static_cast<int>(text.size()));
        return ink();
    }
};

int own_width(XFontStruct* font, const std::vector<unsigned>& code_points) {
    std::vector<XChar2b> chars;
    for (unsigned cp : code_points)
        chars.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
    return XTextWidth16(font, chars.data(), static_cast<int>(chars.size()));
}

class NativeText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(c.display, nullptr) << "no X display";
        font = TSLXLoadQueryFont(c.display, kFont13);
        ASSERT_NE(font, nullptr);
        fallback = XLoadQueryFont(c.display, kFallback13);
        if (!fallback) GTEST_SKIP() << "the X server has no Japanese 13-pixel face (xfonts-base)";
    }
    void TearDown() override {
        if (fallback) XFreeFont(c.display, fallback);
        if (font) XFreeFont(c.display, font);
    }
    Connection c;
    XFontStruct* font = nullptr;
    XFontStruct* fallback = nullptr;
};

// Widths and every prefix width: the font's own characters as before, the
// others in the fallback's width, and where neither has a glyph the font's.
TEST_F(NativeText, WidthsTakeEachCharacterFromTheFaceThatShowsIt) {
    const int narrow = own_width(font, {'a'});
    const int wide = own_width(fallback, {0x65E5});
    const int box = own_width(font, {0xE000});
    ASSERT_GT(narrow, 0);
    ASSERT_GT(wide, narrow);
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"abc", 3 * narrow},
        {"\xC3\xA9t\xC3\xA9", 3 * narrow},
        {kNihongo, 3 * wide},
        {"a" + kNihongo + ".txt", 5 * narrow + 3 * wide},
        {kPrivate, box},
        {kPrivate + "\xE6\x97\xA5", box + wide},
    };
    for (const Case& k : cases) {
        const int count = static_cast<int>(k.text.size());
        EXPECT_EQ(TSLXTextWidth(font, k.text.data(), count), k.width) << k.text;
        std::vector<int> prefix(k.text.size() + 1, -1);
        TSLXTextPrefixWidths(font, k.text.data(), count, prefix.data());
        EXPECT_EQ(prefix[k.text.size()], k.width) << k.text;
        for (size_t end = 0; end <= k.text.size(); ++end) {
            const bool boundary = end == k.text.size() || (static_cast<unsigned char>(k.text[end]) & 0xC0) != 0x80;
            if (!boundary) continue;
            EXPECT_EQ(prefix[end], TSLXTextWidth(font, k.text.data(), static_cast<int>(end)))
                << k.text << " up to byte " << end;
        }
    }
}

// A font the layer did not load has no fallback: it measures and draws as
// the plain 16-bit calls do, box glyphs and all.
TEST_F(NativeText, AFontLoadedElsewhereKeepsItsBoxes) {
    XFontStruct* plain = XLoadQueryFont(c.display, "-misc-fixed-medium-r-normal--13-*-iso10646-1");
    ASSERT_NE(plain, nullptr);
    const std::vector<unsigned> code_points = {0x65E5, 0x672C, 0x8A9E};
    EXPECT_EQ(TSLXTextWidth(plain, kNihongo.data(), static_cast<int>(kNihongo.size())),
              own_width(plain, code_points));
    Canvas canvas(c.display, plain);
    const std::vector<std::string> drawn = canvas.draw(kNihongo);
    std::vector<XChar2b> chars;
    for (unsigned cp : code_points)
        chars.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
    canvas.clear();
    XDrawString16(c.display, canvas.pixmap, canvas.gc, 2, 14, chars.data(), static_cast<int>(chars.size()));
    EXPECT_EQ(drawn, canvas.ink());
    XFreeFont(c.display, plain);
}

// The ideographs show the fallback's ink, not the font's box; text around
// them lands where the widths put it; ASCII and Latin draw as the plain
// 16-bit call draws them; and the GC keeps its own font.
TEST_F(NativeText, DrawingShowsTheFallbacksGlyphsWhereTheWidthsPutThem) {
    Canvas canvas(c.display, font);
    const std::vector<std::string> boxes = canvas.draw(kPrivate + kPrivate + kPrivate);
    const std::vector<std::string> ideographs = canvas.draw(kNihongo);
    EXPECT_NE(ideographs, boxes) << "the ideographs are drawn as the box glyph";
    const std::pair<int, int> columns = canvas.ink_columns();
    const int narrow = own_width(font, {'a'});
    const int wide = own_width(fallback, {0x65E5});
    EXPECT_GT(columns.second, 2 + 3 * narrow) << "the ideographs take the fallback's width";
    EXPECT_LT(columns.second, 2 + 3 * wide);

    // The 'b' after an ideograph starts where the widths say, as it does when drawn alone there.
    const int b_left = 2 + narrow + wide;
    canvas.draw("a\xE6\x97\xA5" "b");
    const std::vector<std::string> after = canvas.ink(b_left, narrow);
    canvas.draw("b", b_left);
    EXPECT_EQ(after, canvas.ink(b_left, narrow));

    struct Case {
        std::string text;
        std::vector<unsigned> code_points;
    } latin[] = {
        {"heapscout.bin", {'h', 'e', 'a', 'p', 's', 'c', 'o', 'u', 't', '.', 'b', 'i', 'n'}},
        {"\xC3\xA9t\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA", {0xE9, 't', 0xE9, ' ', 0x141, 0xF3, 'd', 0x17A}},
    };
    for (const Case& k : latin) {
        const std::vector<std::string> drawn = canvas.draw(k.text);
        std::vector<XChar2b> chars;
        for (unsigned cp : k.code_points)
            chars.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
        canvas.clear();
        XDrawString16(c.display, canvas.pixmap, canvas.gc, 2, 14, chars.data(), static_cast<int>(chars.size()));
        EXPECT_EQ(drawn, canvas.ink()) << k.text;
    }

    canvas.draw(kNihongo + "x");
    XGCValues values;
    ASSERT_TRUE(XGetGCValues(c.display, canvas.gc, GCFont, &values));
    EXPECT_EQ(values.font, font->fid) << "the GC is back on its own font";
}

}  // namespace
