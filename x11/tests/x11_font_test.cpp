// Fonts and text of the Win32 display layer: name rules read back from the
// GDI font that was really created, metrics, widths, and text drawn into a
// window's back buffer read back with XGetImage.
// GoogleTest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include "x11/win32/x11_internal.h"

#include <X11/Xlib.h>

#include "tslx.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using tslx::g_fonts;

// What GDI made of a loaded font: the request and the realised metrics.
struct RealisedFont {
  LOGFONTW request{};
  TEXTMETRICW metrics{};
  // The extent of one "M": its cx is the cell width that the fixed face's bounds are compared
  // with.
  SIZE m_extent{};
};

// Finds the HFONT behind the font's fid and asks GDI about it through a memory DC. An unregistered
// fid is reported with ADD_FAILURE, because ASSERT_* needs a function that returns void, and the
// caller then goes on with a zeroed record.
RealisedFont realise(const XFontStruct* font) {
  RealisedFont out;
  // Held until the return, so code that takes the same lock cannot remove the entry while GDI is
  // using its font.
  std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
  auto found = g_fonts.find(font->fid);
  if (found == g_fonts.end()) {
    ADD_FAILURE() << "fid " << font->fid << " is not registered";
    return out;
  }
  HFONT hfont = found->second.hfont;
  // For a font, GetObjectW returns the number of bytes it stored, so anything but the full
  // LOGFONTW size means the handle was not read properly.
  EXPECT_EQ(GetObjectW(hfont, sizeof out.request, &out.request), static_cast<int>(sizeof out.request));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hfont);
  GetTextMetricsW(dc, &out.metrics);
  GetTextExtentPoint32W(dc, L"M", 1, &out.m_extent);
  // The font still belongs to g_fonts, so it must be out of the DC before the DC goes; GDI does
  // not delete a font that is selected somewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

bool registered(Font fid) {
  std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
  return g_fonts.count(fid) != 0;
}

// Opens the display for each test and frees in TearDown every font obtained through load(). A test
// that calls XFreeFont itself must get the font from XLoadQueryFont directly, or it would be freed
// twice.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown, which then
    // finds no fonts to free.
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    for (XFontStruct* font : loaded) XFreeFont(display, font);
  }
  // Passes a null result on without recording it, so callers check the pointer before they use it.
  XFontStruct* load(const char* name) {
    XFontStruct* font = XLoadQueryFont(display, name);
    if (font) loaded.push_back(font);
    return font;
  }
  Display* display = nullptr;
  std::vector<XFontStruct*> loaded;
};

// One font name and what it must select: the em height in pixels, Consolas if fixed and Tahoma
// otherwise, then weight and slant.
struct NameCase {
  const char* name;
  int pixels;
  bool fixed;
  bool bold;
  bool italic;
};

// The size is the number after the double dash: "--18-120-100-100" gives 18, not 120. A size of
// "*" or 0, or none at all, falls back to 13. Plain names are matched by the words in them,
// whatever their case: "DejaVu Sans MONO" is fixed, "Helvetica Oblique" is italic. Slant "i" makes
// the times row italic, while the courier row with slant "o" stays upright. Names without a known
// word, the empty one included, get upright Tahoma at 13.
const NameCase kNameCases[] = {
    {nullptr,                                               13, true,  false, false},
    {"fixed",                                               13, true,  false, false},
    {"courier",                                             13, true,  false, false},
    {"DejaVu Sans MONO",                                    13, true,  false, false},
    {"LiberationMono",                                      13, true,  false, false},
    {"-misc-fixed-medium-r-normal--13-*",                   13, true,  false, false},
    {"-misc-fixed-bold-r-normal--18-120-100-100-c-90-iso8859-1", 18, true, true, false},
    {"-adobe-courier-medium-o-normal--11-*-*-*-*-*-*-*",    11, true,  false, false},
    {"-adobe-helvetica-bold-r-normal--14-*-*-*-*-*-*-*",    14, false, true,  false},
    {"-adobe-times-medium-i-normal--20-*-*-*-*-*-*-*",      20, false, false, true},
    {"helvetica",                                           13, false, false, false},
    {"Helvetica Oblique",                                   13, false, false, true},
    {"sans italic bold",                                    13, false, true,  true},
    {"-misc-fixed-medium-r-normal--*-*",                    13, true,  false, false},
    {"-misc-fixed-medium-r-normal--0-*",                    13, true,  false, false},
    {"-misc-fixed-medium-r-normal--25",                     25, true,  false, false},
    {"-misc-helvetica-medium-r-normal-",                    13, false, false, false},
    {"nothing-at-all-like-a-font",                          13, false, false, false},
    {"",                                                    13, false, false, false},
};

TEST_F(FontTest, NamesChooseFaceSizeWeightAndSlant) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    XFontStruct* font = load(c.name);
    ASSERT_NE(font, nullptr);
    RealisedFont real = realise(font);
    EXPECT_STREQ(real.request.lfFaceName, c.fixed ? L"Consolas" : L"Tahoma");
    // A negative lfHeight asks GDI for an em height, a positive one for a cell height that
    // includes the internal leading. Size 18 must therefore be requested as -18.
    EXPECT_EQ(real.request.lfHeight, -c.pixels);
    EXPECT_EQ(real.request.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(real.request.lfItalic != 0, c.italic);
    // What Windows made of it: the em height (the rasteriser may round it by
    // a pixel), the pitch (TMPF_FIXED_PITCH set means variable pitch), the
    // weight and the slant.
    EXPECT_NEAR(real.metrics.tmHeight - real.metrics.tmInternalLeading, c.pixels, 1);
    EXPECT_EQ((real.metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed);
    // Compared with >= because the realised weight may be heavier than the FW_BOLD that was asked
    // for.
    EXPECT_EQ(real.metrics.tmWeight >= FW_BOLD, c.bold);
    EXPECT_EQ(real.metrics.tmItalic != 0, c.italic);
    // The record has to carry the realised ascent and descent, not values computed from the
    // requested size, which the rasteriser may have rounded.
    EXPECT_EQ(font->ascent, real.metrics.tmAscent);
    EXPECT_EQ(font->descent, real.metrics.tmDescent);
  }
}

TEST_F(FontTest, RecordFieldsAndWidthRulesOfTheTwoFaces) {
  XFontStruct* fixed = load("-misc-fixed-medium-r-normal--13-*");
  XFontStruct* tahoma = load("helvetica");
  ASSERT_NE(fixed, nullptr);
  ASSERT_NE(tahoma, nullptr);
  for (XFontStruct* font : {fixed, tahoma}) {
    EXPECT_EQ(font->direction, 0u);
    EXPECT_EQ(font->min_char_or_byte2, 32u);
    EXPECT_EQ(font->max_char_or_byte2, 255u);
    EXPECT_EQ(font->min_byte1, 0u);
    EXPECT_EQ(font->max_byte1, 0u);
    EXPECT_EQ(font->all_chars_exist, 0);
    EXPECT_EQ(font->n_properties, 0);
    EXPECT_EQ(font->properties, nullptr);
    // Without a per-character table, the width of a single Tahoma character cannot be read from
    // the record and has to come from XTextWidth.
    EXPECT_EQ(font->per_char, nullptr);
    // Both bounds repeat the ascent and descent of the whole font and leave the bearings at 0, so
    // they say nothing about the shape of single glyphs.
    for (const XCharStruct* bounds : {&font->min_bounds, &font->max_bounds}) {
      EXPECT_EQ(bounds->ascent, font->ascent);
      EXPECT_EQ(bounds->descent, font->descent);
      EXPECT_EQ(bounds->lbearing, 0);
      EXPECT_EQ(bounds->rbearing, 0);
      EXPECT_EQ(bounds->attributes, 0);
    }
  }
  RealisedFont fixed_real = realise(fixed);
  EXPECT_GT(fixed_real.m_extent.cx, 0);
  // Minimum and maximum are both the advance of "M", which lets other tests take max_bounds.width
  // as the cell width of the fixed face.
  EXPECT_EQ(fixed->min_bounds.width, fixed_real.m_extent.cx);
  EXPECT_EQ(fixed->max_bounds.width, fixed_real.m_extent.cx);

  RealisedFont tahoma_real = realise(tahoma);
  // For the proportional face the minimum is the average character width, not that of the
  // narrowest character, so it is no lower limit for a text's width.
  EXPECT_EQ(tahoma->min_bounds.width, tahoma_real.metrics.tmAveCharWidth);
  EXPECT_EQ(tahoma->max_bounds.width, tahoma_real.metrics.tmMaxCharWidth);
  EXPECT_LT(tahoma->min_bounds.width, tahoma->max_bounds.width);
}

// Loading the same name twice must give two records with two fids, so that freeing one leaves the
// other usable. The fids are consecutive as long as nothing else loads a font in between.
TEST_F(FontTest, EveryLoadGetsTheNextFid) {
  XFontStruct* first = load("fixed");
  XFontStruct* second = load("fixed");
  XFontStruct* third = load("helvetica");
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->fid, first->fid + 1);
  EXPECT_EQ(third->fid, second->fid + 1);
  EXPECT_NE(first->fid, 0u);
}

TEST_F(FontTest, TextWidthOfRegisteredFonts) {
  XFontStruct* fixed = load("fixed");
  XFontStruct* tahoma = load("helvetica");
  ASSERT_TRUE(fixed && tahoma);
  const int m = fixed->max_bounds.width;
  // The count is in bytes, the expected width in characters; the two differ for the UTF-8 and zero
  // byte rows.
  struct WidthCase {
    const char* bytes;
    int count;
    int expected_chars;  // in widths of "M" of the fixed face
  };
  const WidthCase cases[] = {
      {"abc",                 3,  3},
      {"abcdef",              3,  3},   // only the first count bytes
      {"ab\0cd",              5,  2},   // a zero byte ends the text
      {"\xC3\xA9t\xC3\xA9",   5,  3},   // UTF-8: five bytes, three characters
      {"",                    0,  0},
      {"abc",                 0,  0},
      {"abc",                -1,  0},
  };
  for (const WidthCase& c : cases) {
    // Streaming the bytes stops at a zero byte, so the count is printed too and tells the "ab" row
    // with count 5 apart.
    SCOPED_TRACE(testing::Message() << '"' << c.bytes << "\" count " << c.count);
    EXPECT_EQ(XTextWidth(fixed, c.bytes, c.count), c.expected_chars * m);
  }
  // A null text or a null font measures 0 instead of being dereferenced.
  EXPECT_EQ(XTextWidth(fixed, nullptr, 3), 0);
  EXPECT_EQ(XTextWidth(nullptr, "abc", 3), 0);

  // The proportional face measures each character on its own.
  int narrow = XTextWidth(tahoma, "iiii", 4);
  int wide = XTextWidth(tahoma, "MMMM", 4);
  EXPECT_GT(narrow, 0);
  EXPECT_LT(narrow, wide);
  // The sum is exact only while no kerning is applied between "i" and "M", so this also pins that
  // widths simply add up.
  EXPECT_EQ(XTextWidth(tahoma, "iiiiMMMM", 8), narrow + wide);
}

// With a fid that is not in g_fonts there is no HFONT to measure with, so the width is the byte
// count times max_bounds.width.
TEST_F(FontTest, TextWidthOfUnregisteredRecordsUsesTheWidestCharacter) {
  XFontStruct* tahoma = load("helvetica");
  ASSERT_NE(tahoma, nullptr);
  XFontStruct copy = *tahoma;
  copy.fid = 0x7FFF0000;
  // Narrow letters are chosen on purpose: a real measurement of "iiii" would come out below four
  // times the widest character.
  EXPECT_EQ(XTextWidth(&copy, "iiii", 4), 4 * tahoma->max_bounds.width);
  // Here bytes are counted without looking at them, so the zero byte does not end the text: 5
  // widths, where a registered font measures 2 characters.
  EXPECT_EQ(XTextWidth(&copy, "ab\0cd", 5), 5 * tahoma->max_bounds.width);

  // A record whose font was freed measures the same way.
  XFontStruct* freed = XLoadQueryFont(display, "helvetica");
  ASSERT_NE(freed, nullptr);
  // The record is copied first because XFreeFont ends the life of the one freed points to; the
  // copy keeps its fid and bounds.
  XFontStruct saved = *freed;
  EXPECT_EQ(XFreeFont(display, freed), 1);
  EXPECT_FALSE(registered(saved.fid));
  EXPECT_EQ(XTextWidth(&saved, "iii", 3), 3 * saved.max_bounds.width);
}

// Pins the return values as well: 0 for a null font, 1 for any record, even one whose fid was
// never registered.
TEST_F(FontTest, FreeFontReleasesOnlyRegisteredFonts) {
  EXPECT_EQ(XFreeFont(display, nullptr), 0);
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  ASSERT_NE(font, nullptr);
  Font fid = font->fid;
  // Counted after the load, so it includes this font: the stranger must leave the number as it is,
  // and freeing the real font must lower it by exactly one.
  size_t before = g_fonts.size();
  XFontStruct stranger{};
  stranger.fid = 0x7FFF0001;
  EXPECT_EQ(XFreeFont(display, &stranger), 1);
  EXPECT_EQ(g_fonts.size(), before);
  EXPECT_EQ(XFreeFont(display, font), 1);
  EXPECT_FALSE(registered(fid));
  EXPECT_EQ(g_fonts.size(), before - 1);
}

TEST(Widen, ConvertsUtf8ToUtf16) {
  EXPECT_EQ(tslx::widen(nullptr), L"");
  EXPECT_EQ(tslx::widen(""), L"");
  EXPECT_EQ(tslx::widen("abc"), L"abc");
  EXPECT_EQ(tslx::widen("\xC3\xA9\xE2\x82\xAC"), L"\u00E9\u20AC");
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(tslx::widen("\xF0\x9F\x98\x80"), L"\xD83D\xDE00");  // outside the BMP: a surrogate pair
  // The literal is split because "b" is a hex digit and would otherwise become part of the \xFF
  // escape. What stands between the two letters is left open here.
  std::wstring invalid = tslx::widen("a\xFF" "b");
  ASSERT_FALSE(invalid.empty());
  EXPECT_EQ(invalid.front(), L'a');
  EXPECT_EQ(invalid.back(), L'b');
  // The tree's one codec (platform/utf.h): a lone surrogate of a file name
  // is drawn as the scan read it, and a zero byte ends the text.
  EXPECT_EQ(tslx::widen("x\xED\xA0\x80y"), L"x\xD800y");
  EXPECT_EQ(tslx::widen("ab\0cd"), L"ab");
}

// Apart from encoded surrogates the codec converts what is no UTF-8 as the
// system does, so malformed text (a name cut inside a character) measures
// and draws exactly as it would through MultiByteToWideChar.
TEST(Widen, MalformedTextAsTheSystemConvertsIt) {
  // The texts cover stray continuation bytes, overlong forms, a value above U+10FFFF, and
  // characters cut off by the end or by another character. "\xED\xA0x" is a surrogate cut short,
  // so it follows the system's rule and not the codec's exception for whole encoded surrogates.
  for (const char* text : {"a\xFF" "b", "\x80z", "\xC0\xAF", "\xE0\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                           "x\xE2\x82", "x\xE2\x82y", "\xF0\x9F\x98y", "\xE3\x81\xC3\xA9", "\xE3\x81\x82\x80\x80",
                           "\xED\xA0x", "\xC3\xA9\xF0\x9F\x98\x80"}) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    ASSERT_GT(size, 0);
    std::wstring system(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &system[0], size);
    // With length -1 the returned size counts the terminating zero, which widen() does not
    // include. For three UTF-16 units the size is 4 and the string is cut to 3.
    system.resize(static_cast<size_t>(size) - 1);
    EXPECT_EQ(tslx::widen(text), system) << text;
  }
}

// ---- Drawing ---------------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;
// The three channels all differ, so a swap of red and blue on the way to the image would not go
// unnoticed.
constexpr uint32_t kInk = 0xC01020;

// The limits start out inverted so that the first pixel sets all four. In an empty box they mean
// nothing, so tests check empty() before relying on them.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom inclusive
  int count = 0;
  bool empty() const { return count == 0; }
};

// Adds a window of 200 by 80 pixels and a GC to the font fixture. The window is never mapped;
// tests clear it, draw, read it back with pixels() and compare whole images or the boxes around
// their ink.
class DrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // The white background is what XClearWindow fills with, and ink() counts every other colour as
    // drawn.
    window = XCreateSimpleWindow(display, TSLXRootWindow(display, 0), 10, 10, kWidth, kHeight, 0, 0, kWhite);
    ASSERT_NE(window, 0u);
    gc = XCreateGC(display, window, 0, nullptr);
    ASSERT_NE(gc, nullptr);
    XSetForeground(display, gc, kInk);
    XSetBackground(display, gc, 0x0000FF);
  }
  // The GC goes first, then the window, and the base class frees the fonts last, after the GC that
  // may still refer to one.
  void TearDown() override {
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    FontTest::TearDown();
  }
  void clear() { XClearWindow(display, window); }
  // Rows follow one another from the top, so the pixel at (30, 50) is element 50 * 200 + 30 =
  // 10030.
  std::vector<uint32_t> pixels() {
    XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, ~0ul, ZPixmap);
    std::vector<uint32_t> out;
    if (!image) {
      ADD_FAILURE() << "XGetImage failed";
      return out;
    }
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
  }
  // Bounding box of the pixels that pass the test.
  template <typename Pred>
  static Box box_of(const std::vector<uint32_t>& image, Pred pred) {
    Box box;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (pred(image[y * kWidth + x])) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
          ++box.count;
        }
    return box;
  }
  // Takes in the blended edge pixels of antialiased glyphs, whereas exact_ink() sees just the
  // solid ones.
  static Box ink(const std::vector<uint32_t>& image) {
    return box_of(image, [](uint32_t p) { return p != kWhite; });
  }
  static Box exact_ink(const std::vector<uint32_t>& image) {
    return box_of(image, [](uint32_t p) { return p == kInk; });
  }
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 80;
  Window window = 0;
  GC gc = nullptr;
};

TEST_F(DrawTest, TextSitsOnTheBaselineInTheForegroundColour) {
  XFontStruct* font = load("-adobe-helvetica-medium-r-normal--20-*");
  ASSERT_NE(font, nullptr);
  XSetFont(display, gc, font->fid);
  const int x = 30, baseline = 50;
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, x, baseline, "HIH", 3), 1);
  std::vector<uint32_t> image = pixels();
  Box all = ink(image);
  Box solid = exact_ink(image);
  ASSERT_FALSE(solid.empty()) << "no pixel in the foreground colour";
  // The stems of H and I end exactly on the row above the baseline.
  EXPECT_EQ(solid.bottom, baseline - 1);
  EXPECT_LE(all.bottom, baseline - 1);
  EXPECT_GE(all.top, baseline - font->ascent);
  // The solid part has to reach above half the ascent; together with the bottom row this shows
  // that the text stands on y and does not hang from it.
  EXPECT_LT(solid.top, baseline - font->ascent / 2);
  EXPECT_GE(all.left, x);
  // Leaves up to three pixels for the side bearing of the first "H".
  EXPECT_LE(all.left, x + 3);
  EXPECT_LT(all.right, x + XTextWidth(font, "HIH", 3));
  // Transparent background: the GC's blue background never shows.
  EXPECT_TRUE(box_of(image, [](uint32_t p) { return p == 0x0000FF; }).empty());
}

// Core X fills the cell behind XDrawImageString with the GC's background. This layer paints glyphs
// alone, so both calls must give identical pictures; a filled cell would show up in the fixture's
// blue.
TEST_F(DrawTest, ImageStringLeavesTheBackgroundAlone) {
  XFontStruct* font = load("fixed");
  ASSERT_NE(font, nullptr);
  XSetFont(display, gc, font->fid);
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, 20, 40, "Hello", 5), 1);
  std::vector<uint32_t> plain = pixels();
  clear();
  ASSERT_EQ(XDrawImageString(display, window, gc, 20, 40, "Hello", 5), 1);
  std::vector<uint32_t> image = pixels();
  // Without this, two blank pictures would pass as equal.
  EXPECT_FALSE(ink(image).empty());
  EXPECT_EQ(plain, image);
}

TEST_F(DrawTest, ZeroByteEndsTheText) {
  XFontStruct* font = load("fixed");
  ASSERT_NE(font, nullptr);
  XSetFont(display, gc, font->fid);
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, 20, 40, "HH", 2), 1);
  std::vector<uint32_t> two = pixels();
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, 20, 40, "HH\0HHHH", 7), 1);
  std::vector<uint32_t> cut = pixels();
  EXPECT_FALSE(ink(two).empty());
  EXPECT_EQ(two, cut);
  // Seven bytes are passed but two cells may be used: a text that ran on past the zero byte would
  // reach further right.
  EXPECT_LT(ink(cut).right, 20 + 2 * font->max_bounds.width);
}

TEST_F(DrawTest, FontOfTheGcSetsTheSizeAndNonAsciiDraws) {
  XFontStruct* small = load("-misc-fixed-medium-r-normal--10-*");
  XFontStruct* large = load("-misc-fixed-medium-r-normal--30-*");
  ASSERT_TRUE(small && large);
  EXPECT_EQ(XSetFont(display, gc, small->fid), 1);
  clear();
  XDrawString(display, window, gc, 10, 60, "H", 1);
  Box small_box = ink(pixels());
  XSetFont(display, gc, large->fid);
  clear();
  XDrawString(display, window, gc, 10, 60, "H", 1);
  Box large_box = ink(pixels());
  ASSERT_FALSE(small_box.empty());
  ASSERT_FALSE(large_box.empty());
  // The sizes are 10 and 30 pixels; a factor of two leaves room for rounding and still fails if
  // both were drawn in the same font.
  EXPECT_GT(large_box.bottom - large_box.top, 2 * (small_box.bottom - small_box.top));

  // Two-byte UTF-8 characters draw as one character each.
  clear();
  XDrawString(display, window, gc, 10, 60, "\xC3\x9C\xC3\x9C", 4);  // two U with diaeresis
  Box umlauts = ink(pixels());
  ASSERT_FALSE(umlauts.empty());
  // Four bytes taken as four characters would run past two cells.
  EXPECT_LT(umlauts.right, 10 + 2 * large->max_bounds.width);
  EXPECT_LT(umlauts.top, large_box.top);  // the dots stand above the capital
}

// A null text or a drawable that does not exist returns 0. A count of 0 is no error: it returns 1
// and draws nothing.
TEST_F(DrawTest, RefusalsAndEmptyText) {
  XFontStruct* font = load("fixed");
  ASSERT_NE(font, nullptr);
  XSetFont(display, gc, font->fid);
  clear();
  EXPECT_EQ(XDrawString(display, window, gc, 10, 40, nullptr, 3), 0);
  EXPECT_EQ(XDrawString(display, 0, gc, 10, 40, "H", 1), 0);
  EXPECT_EQ(XDrawString(display, 0x7FFF, gc, 10, 40, "H", 1), 0);
  EXPECT_EQ(XDrawImageString(display, 0, gc, 10, 40, "H", 1), 0);
  EXPECT_EQ(XDrawString(display, window, gc, 10, 40, "H", 0), 1);
  // Checked after all the calls above, so neither a refused call nor the empty text may have left
  // a mark on the window.
  EXPECT_TRUE(ink(pixels()).empty());
  // A null GC draws with the default GC (black) in the context's own font.
  EXPECT_EQ(XDrawString(display, window, nullptr, 10, 40, "H", 1), 1);
  EXPECT_FALSE(box_of(pixels(), [](uint32_t p) { return p == 0x000000; }).empty());
}

// ---- Characters the font lacks ---------------------------------------------

const char kGrinning[] = "\xF0\x9F\x98\x80";  // U+1F600, beyond the BMP: two UTF-16 units
const char kHan[] = "\xE6\xBC\xA2";            // U+6F22, a CJK ideograph

// GDI's measures of one face of a loaded font: the font's own, or its fallback.
int gdi_width(HFONT face, const wchar_t* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, face);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  return extent.cx;
}

// Measures glyph index 0, which TrueType fonts reserve for the missing character, usually an empty
// box. GetTextExtentPointI takes glyph indices, so no character has to be found that the face
// lacks.
int box_width(HFONT face) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, face);
  WORD glyph = 0;
  SIZE extent{};
  GetTextExtentPointI(dc, &glyph, 1, &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  return extent.cx;
}

// A character neither the font nor its fallback shows is one box, whatever
// its number of UTF-16 units; widths, prefixes and the picture agree.
TEST_F(DrawTest, ACharacterNoFaceShowsIsOneBox) {
  XFontStruct* font = load("-adobe-helvetica-medium-r-normal--20-*");
  ASSERT_NE(font, nullptr);
  HFONT hfont = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    // The handle is used after the lock is released; it stays valid because load() keeps the font
    // until TearDown.
    hfont = g_fonts[font->fid].hfont;
  }
  const int box = box_width(hfont);
  ASSERT_GT(box, 0);
  const int a = XTextWidth(font, "a", 1), b = XTextWidth(font, "b", 1);
  EXPECT_EQ(XTextWidth(font, kGrinning, 4), box);
  EXPECT_EQ(XTextWidth(font, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8), 2 * box);
  const std::string mixed = std::string("a") + kGrinning + "b";
  // The six bytes are 1 for "a", 4 for the emoji and 1 for "b".
  EXPECT_EQ(XTextWidth(font, mixed.data(), 6), a + box + b);
  // One entry more than there are bytes, since widths[i] is the width of the first i bytes and
  // widths[0] is 0.
  int widths[7] = {};
  TSLXTextPrefixWidths(font, mixed.data(), 6, widths);
  // A prefix that ends inside a character counts whole characters only: lengths 2, 3 and 4 cut the
  // emoji and stay at a, and length 5 completes it.
  const int want[7] = {0, a, a, a, a, a + box, a + box + b};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(widths[i], want[i]) << "prefix " << i;

  XSetFont(display, gc, font->fid);
  const int x = 30, baseline = 50;
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, x, baseline, kGrinning, 4), 1);
  const Box drawn = ink(pixels());
  ASSERT_FALSE(drawn.empty()) << "the box shows";
  EXPECT_LT(drawn.right, x + box) << "one box, not one for each half";
}

// A CJK character the font lacks comes from a fallback face of the system
// (in the test prefix, Microsoft YaHei mapped to WenQuanYi Micro Hei), in
// the widths and in the picture.
TEST_F(DrawTest, CjkComesFromTheFallbackFace) {
  XFontStruct* font = load("-adobe-helvetica-medium-r-normal--20-*");
  ASSERT_NE(font, nullptr);
  const int han = XTextWidth(font, kHan, 3);
  HFONT hfont = nullptr, fallback = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    hfont = g_fonts[font->fid].hfont;
    fallback = g_fonts[font->fid].fallback;
  }
  ASSERT_NE(fallback, nullptr) << "no face with CJK glyphs (fonts-wqy-microhei, the prefix's mapping)";
  EXPECT_EQ(han, gdi_width(fallback, L"\u6F22"));
  // Tells a real fallback glyph from the box of the font's own face.
  EXPECT_NE(han, box_width(hfont));
  const std::string mixed = std::string("a") + kHan + "b";
  const int a = XTextWidth(font, "a", 1);
  // "a", three bytes of ideograph and "b" are 5 bytes, hence 6 entries. Index 3 still lies inside
  // the ideograph, index 4 is just behind it.
  int widths[6] = {};
  TSLXTextPrefixWidths(font, mixed.data(), 5, widths);
  EXPECT_EQ(widths[1], a);
  EXPECT_EQ(widths[3], a);
  EXPECT_EQ(widths[4], a + han);
  EXPECT_EQ(widths[5], XTextWidth(font, mixed.data(), 5));

  XSetFont(display, gc, font->fid);
  clear();
  ASSERT_EQ(XDrawString(display, window, gc, 30, 50, kHan, 3), 1);
  const std::vector<uint32_t> shown = pixels();
  clear();
  // The box drawn at the same place is the reference: the ideograph must differ from it and cover
  // more pixels.
  ASSERT_EQ(XDrawString(display, window, gc, 30, 50, kGrinning, 4), 1);
  const std::vector<uint32_t> boxed = pixels();
  const Box glyph = ink(shown);
  ASSERT_FALSE(glyph.empty());
  EXPECT_NE(shown, boxed) << "the ideograph is drawn as a box";
  EXPECT_GT(glyph.count, ink(boxed).count) << "an ideograph has more strokes than a box";
  // Two pixels of slack for ink that spills over the advance width.
  EXPECT_LT(glyph.right, 30 + han + 2);
}

TEST_F(DrawTest, WindowTitleTakesUtf8) {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
    // The window's id is only a key; the HWND that GetWindowTextW needs is in the drawable's
    // record, which is read under the lock.
    hwnd = tslx::find_drawable(window)->hwnd;
  }
  ASSERT_NE(hwnd, nullptr);
  // The literal is split before "e" because that letter is a hex digit and would extend the \x9F
  // escape.
  EXPECT_EQ(XStoreName(display, window, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"), 1);
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Gr\u00F6\u00DFe \u20AC");
}

}  // namespace
