// Colours, atoms, keysym names and image records of the Win32 display layer.
// None of these needs a window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Runs first in this program (gtest keeps declaration order), so the atom
// counter is still at its start.
TEST(Atoms, InternedFromOneHundredAndNeverReused) {
  EXPECT_EQ(XInternAtom(nullptr, "only-if-exists", True), None);
  // The failed look-up above must not use up a number, so the first name really created gets 100
  // and the next one 101.
  const Atom first = XInternAtom(nullptr, "WM_DELETE_WINDOW", False);
  EXPECT_EQ(first, 100u);
  EXPECT_EQ(XInternAtom(nullptr, "WM_PROTOCOLS", False), 101u);
  EXPECT_EQ(XInternAtom(nullptr, "WM_DELETE_WINDOW", True), first);
  EXPECT_EQ(XInternAtom(nullptr, "only-if-exists", True), None) << "lookups create nothing";
  EXPECT_EQ(XInternAtom(nullptr, nullptr, True), None);

  // The name is a copy that the caller releases with XFree. A number that was never handed out,
  // such as 4711, gives null.
  char* name = XGetAtomName(nullptr, 101);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "WM_PROTOCOLS");
  XFree(name);
  EXPECT_EQ(XGetAtomName(nullptr, 4711), nullptr);
}

// A pixel takes the high byte of each 16-bit component and drops the low one without rounding:
// 0x12FF, 0x3400, 0x56AB become 0x12, 0x34, 0x56, that is 0x123456.
TEST(Colours, AllocAndQuery) {
  struct Case {
    unsigned short red, green, blue;
    unsigned long pixel;
  };
  const Case allocs[] = {
      {0xFFFF, 0x8000, 0x00FF, 0xFF8000},
      {0x0000, 0x0000, 0x0000, 0x000000},
      {0x12FF, 0x3400, 0x56AB, 0x123456},
  };
  for (const Case& c : allocs) {
    XColor colour{};
    colour.red = c.red;
    colour.green = c.green;
    colour.blue = c.blue;
    EXPECT_EQ(XAllocColor(nullptr, 1, &colour), 1);
    EXPECT_EQ(colour.pixel, c.pixel);
    EXPECT_EQ(colour.red, c.red) << "components stay as given";
  }
  XColor query{};
  query.pixel = 0x123456;
  // Only red is flagged, yet all three components are filled in and the flags stay as they were.
  // Each byte is repeated to fill 16 bits, so 0x12 becomes 0x1212 and 0xFF becomes the full
  // 0xFFFF.
  query.flags = DoRed;
  EXPECT_EQ(XQueryColor(nullptr, 1, &query), 1);
  EXPECT_EQ(query.red, 0x1212);
  EXPECT_EQ(query.green, 0x3434);
  EXPECT_EQ(query.blue, 0x5656);
  EXPECT_EQ(query.flags, DoRed);
  query.pixel = 0xFF00FF;
  XQueryColor(nullptr, 1, &query);
  EXPECT_EQ(query.red, 0xFFFF);
  EXPECT_EQ(query.green, 0);
  EXPECT_EQ(XAllocColor(nullptr, 1, nullptr), 0);
  EXPECT_EQ(XQueryColor(nullptr, 1, nullptr), 0);
}

TEST(Colours, NamedColours) {
  struct Case {
    const char* name;
    Status found;
    unsigned long pixel;
  };
  // Names match exactly and in lower case: "Gray" fails where "gray" is found. Hex notation, an
  // empty name and null are refused as well.
  const Case cases[] = {
      {"black", 1, 0x000000},  {"white", 1, 0xFFFFFF},   {"red", 1, 0xFF0000},
      {"green", 1, 0x00FF00},  {"blue", 1, 0x0000FF},    {"yellow", 1, 0xFFFF00},
      {"cyan", 1, 0x00FFFF},   {"magenta", 1, 0xFF00FF}, {"gray", 1, 0x808080},
      {"grey", 1, 0x808080},   {"orange", 1, 0xFFA500},  {"purple", 1, 0x800080},
      {"Gray", 0, 0},          {"GREY", 0, 0},           {"light gray", 0, 0},
      {"#ff0000", 0, 0},       {"", 0, 0},               {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    XColor screen{}, exact{};
    // The preset junk shows that a failed look-up overwrites both records with black instead of
    // leaving them untouched.
    screen.pixel = exact.pixel = 0x777777;
    screen.red = 1;
    EXPECT_EQ(XAllocNamedColor(nullptr, 1, c.name, &screen, &exact), c.found);
    EXPECT_EQ(screen.pixel, c.pixel);
    EXPECT_EQ(exact.pixel, c.pixel);
    // Multiplying by 257 repeats the byte: the red of orange, 0xFF, gives 0xFFFF.
    EXPECT_EQ(screen.red, ((c.pixel >> 16) & 0xFF) * 257);
    EXPECT_EQ(exact.blue, (c.pixel & 0xFF) * 257);
  }
  // Both output records are optional.
  EXPECT_EQ(XAllocNamedColor(nullptr, 1, "red", nullptr, nullptr), 1);
}

TEST(Keysyms, NamesBothWays) {
  struct ToString {
    KeySym keysym;
    const char* name;  // null: no name
  };
  // Printable ASCII, 0x20 to 0x7E, is named by the character itself. Function keys count up from
  // 0xFFBE, so 0xFFC8 is ten further, F11, and 0xFFE0 is F35; 0xFFE1 lies just past the range and
  // has no name.
  const ToString to_string[] = {
      {0x41, "A"},         {0x20, " "},        {0x7E, "~"},          {0xFF0D, "Return"},
      {0xFF08, "BackSpace"}, {0xFF55, "Page_Up"}, {0xFFFF, "Delete"}, {0xFFBE, "F1"},
      {0xFFC8, "F11"},     {0xFFE0, "F35"},    {0xFFE1, nullptr},    {0x7F, nullptr},
      {0x1F, nullptr},     {0xFF8D, nullptr},  {0, nullptr},
  };
  for (const ToString& c : to_string) {
    SCOPED_TRACE(c.keysym);
    const char* name = XKeysymToString(c.keysym);
    if (c.name) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
  }

  struct FromString {
    const char* name;
    KeySym keysym;
  };
  // This is not the inverse of the table above: "F1" gives 0 although 0xFFBE is named F1, and the
  // blank is "space" here but " " there. A one-character name gives its byte value, taken as
  // unsigned, so "\xE9" is 0xE9 and not a negative number.
  const FromString from_string[] = {
      {"a", 0x61},        {"space", 0x20},  {"Return", 0xFF0D}, {"Escape", 0xFF1B},
      {"Page_Down", 0xFF56}, {"Insert", 0xFF63}, {"F1", 0},        {"return", 0},
      {"", 0},            {nullptr, 0},     {"\xE9", 0xE9},     {"Shift_L", 0},
  };
  for (const FromString& c : from_string) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(XStringToKeysym(c.name), c.keysym);
  }
}

TEST(Keysyms, EachThreadHasItsOwnBuffer) {
  const char* here = XKeysymToString(0xFF1B);
  std::string there;
  // The name is copied into a string inside the thread, because its buffer may not outlive the
  // thread. With one buffer for all threads, "A" would overwrite the "Escape" that `here` still
  // points to.
  std::thread other([&] { there = XKeysymToString(0x41); });
  other.join();
  EXPECT_STREQ(here, "Escape");
  EXPECT_EQ(there, "A");
}

TEST(Images, LayoutOfCreatedImages) {
  struct Case {
    unsigned depth;
    unsigned width;
    int bytes_per_line_in;
    int bitmap_pad_in;
    int bits_per_pixel, bytes_per_line, bitmap_pad;
  };
  // A line length of 0 is worked out from the width: 10 pixels of 1 bit take 2 bytes, with no
  // rounding up to the pad, and 10 of 32 bits take 40. A given length is kept, as 16 for three
  // 32-bit pixels. Pad 0 becomes 32, and depth 0 is laid out like depth 1.
  const Case cases[] = {
      {1, 10, 0, 0, 1, 2, 32},   {1, 16, 4, 8, 1, 4, 8},    {24, 10, 0, 0, 32, 40, 32},
      {32, 3, 16, 32, 32, 16, 32}, {0, 9, 0, 0, 1, 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.width);
    XImage* image = XCreateImage(nullptr, nullptr, c.depth, ZPixmap, 0, nullptr, c.width, 2,
                                 c.bitmap_pad_in, c.bytes_per_line_in);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bits_per_pixel, c.bits_per_pixel);
    EXPECT_EQ(image->bytes_per_line, c.bytes_per_line);
    EXPECT_EQ(image->bitmap_pad, c.bitmap_pad);
    EXPECT_EQ(image->byte_order, LSBFirst);
    EXPECT_EQ(image->red_mask, 0xFF0000u);
    // The record's function pointers stay null, so pixels must be reached through XGetPixel and
    // XPutPixel, not through the record.
    EXPECT_EQ(image->f.get_pixel, nullptr);
    EXPECT_EQ(XDestroyImage(image), 1);
  }
  EXPECT_EQ(XDestroyImage(nullptr), 0);
}

TEST(Images, PixelsOfBothDepths) {
  // The bits come from calloc because XDestroyImage frees them together with the record; a stack
  // array must not be passed here.
  char* bits = static_cast<char*>(std::calloc(2 * 2, 1));
  XImage* bitmap = XCreateImage(nullptr, nullptr, 1, XYBitmap, 0, bits, 10, 2, 8, 0);
  // A row of 10 pixels takes 2 bytes, so pixel (9, 1) lies in byte 1 * 2 + 9 / 8 = 3, at bit 9 % 8
  // = 1 counted from the lowest. The value 7 is kept as one set bit and reads back as 1.
  EXPECT_EQ(XPutPixel(bitmap, 9, 1, 7), 1);
  EXPECT_EQ(static_cast<unsigned char>(bits[3]), 0x02) << "bit 1 of the second byte of row 1";
  EXPECT_EQ(XGetPixel(bitmap, 9, 1), 1u);
  EXPECT_EQ(XGetPixel(bitmap, 8, 1), 0u);
  XPutPixel(bitmap, 9, 1, 0);
  EXPECT_EQ(bits[3], 0);
  // Column 10 is one past the last; the write is refused with 0.
  EXPECT_EQ(XPutPixel(bitmap, 10, 0, 1), 0);
  XDestroyImage(bitmap);

  char* words = static_cast<char*>(std::calloc(3 * 2, 4));
  XImage* image = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, words, 3, 2, 32, 0);
  EXPECT_EQ(XPutPixel(image, 2, 1, 0xAB123456), 1);
  unsigned int stored;
  // Row 1 starts at byte 12, three pixels of 4 bytes, and pixel 2 lies 8 bytes further.
  std::memcpy(&stored, words + 1 * 12 + 2 * 4, 4);
  EXPECT_EQ(stored, 0xAB123456u) << "the top byte is stored";
  EXPECT_EQ(XGetPixel(image, 2, 1), 0x123456u) << "and masked off on reading";
  // Reads outside the image give 0, which a caller cannot tell from a black pixel.
  EXPECT_EQ(XGetPixel(image, -1, 0), 0u);
  EXPECT_EQ(XGetPixel(image, 0, 2), 0u);
  EXPECT_EQ(XPutPixel(image, 3, 0, 1), 0);
  EXPECT_EQ(XGetPixel(nullptr, 0, 0), 0u);
  XDestroyImage(image);
}

}  // namespace
