// Drawables, graphics contexts, drawing primitives and image transfer of the
// Win32 display layer, checked pixel by pixel in the back buffers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "x11/tests/x11_test_support.h"

using namespace x11test;

namespace {

// The three bytes all differ, so a swap of red and blue on the way to or from GDI would read back
// as 0xC04020 and no pixel would count as inked.
constexpr unsigned long kInk = 0x2040C0;

// Every test gets its own display, window and GC, so a clip, function or line width set in one
// test cannot change the pixel counts of the next.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to draw
    // through a null display.
    ASSERT_NE(display, nullptr);
    window = make_window(display, 160, 100);
    ASSERT_NE(window, 0u) << "CreateWindowExW failed: no X display for wine?";
    gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, kInk);
  }
  void TearDown() override { XCloseDisplay(display); }

  void clear() { XClearWindow(display, window); }
  // The size must match the window made in SetUp, because several tests expect a count of exactly
  // 160 * 100 after a full fill.
  Pixels all() { return read_pixels(display, window, 0, 0, 160, 100); }
  // Compares with kInk exactly, so this answers false for anything drawn after a test sets another
  // foreground.
  bool inked(int x, int y) { return pixel_at(display, window, x, y) == kInk; }

  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
};

TEST_F(DrawTest, RectanglesCoverExactlyTheirPixels) {
  struct Case {
    const char* what;
    bool fill;
    int x, y, width, height;
    int expected_inked;
  };
  // A fill covers width * height pixels, but an outline runs along a box one pixel larger each
  // way: 10x5 gives two rows of 11 plus two sides of 4 between them, 30 in all. The clipped fill
  // keeps columns 150 to 159 and rows 95 to 99, which is 10 * 5.
  const Case cases[] = {
      {"fill 10x5", true, 3, 4, 10, 5, 50},
      {"outline of 10x5 is 11x6", false, 3, 4, 10, 5, 2 * 11 + 2 * 4},
      {"fill clipped at the edge", true, 150, 95, 20, 20, 10 * 5},
      {"fill of zero width", true, 3, 4, 0, 5, 0},
      {"outline of 0x0 is one pixel", false, 3, 4, 0, 0, 1},
      {"outline of 0x5 is a line of 6", false, 3, 4, 0, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    const int drawn = c.fill ? XFillRectangle(display, window, gc, c.x, c.y, c.width, c.height)
                             : XDrawRectangle(display, window, gc, c.x, c.y, c.width, c.height);
    // The call reports 1 even when nothing is painted, as in the zero width row.
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(all().count(kInk), c.expected_inked);
  }
  // The count alone does not show where the outline lies. Starting at (3, 4), it ends at (3 + 10,
  // 4 + 5), so (13, 9) is the opposite corner and (8, 6) is untouched interior.
  clear();
  XDrawRectangle(display, window, gc, 3, 4, 10, 5);
  EXPECT_TRUE(inked(3, 4));
  EXPECT_TRUE(inked(13, 9));
  EXPECT_FALSE(inked(8, 6));

  // The two rectangles do not overlap, so their areas simply add up: 2 * 2 and 3 * 1.
  XRectangle rects[] = {{0, 0, 2, 2}, {10, 10, 3, 1}};
  clear();
  EXPECT_EQ(XFillRectangles(display, window, gc, rects, 2), 1);
  EXPECT_EQ(all().count(kInk), 4 + 3);
  // A negative count is not treated as an error: the call still answers 1.
  EXPECT_EQ(XFillRectangles(display, window, gc, rects, -1), 1);
}

TEST_F(DrawTest, LinesAndTheirWidths) {
  // Both end points are drawn.
  XDrawLine(display, window, gc, 0, 0, 5, 0);
  // Pixels x = 0 to 5 make six. GDI's LineTo leaves out its end point and would give five by
  // itself.
  EXPECT_EQ(all().count(kInk), 6);

  struct Case {
    int line_width, cap_style;
    int rows;  // rows covered in the middle of a horizontal line
  };
  // Width 0 is X's thin line and must come out as one row, just like width 1. The even width 6
  // cannot be centred on row 50, which is why the rows are counted rather than located.
  const Case cases[] = {{0, CapButt, 1}, {1, CapButt, 1}, {3, CapButt, 3}, {3, CapRound, 3},
                        {6, CapButt, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.line_width << " cap " << c.cap_style);
    clear();
    XSetLineAttributes(display, gc, unsigned(c.line_width), LineSolid, c.cap_style, JoinMiter);
    XDrawLine(display, window, gc, 20, 50, 120, 50);
    // Column 70 is halfway along the line, far from both caps, and it spans the full window
    // height, so the count is the line's thickness wherever its rows fall.
    Pixels column = read_pixels(display, window, 70, 0, 1, 100);
    EXPECT_EQ(column.count(kInk), c.rows);
    // Round caps reach past the end point; butt caps stop at it.
    const bool past_end = pixel_at(display, window, 120 + c.line_width / 2, 50) == kInk;
    // For widths 0 and 1 the probe is x = 120 itself, the end point, and says nothing about caps.
    // For width 3 it is 121, which a round cap reaches and a butt cap does not.
    if (c.line_width >= 3) {
      EXPECT_EQ(past_end, c.cap_style == CapRound);
    }
  }

  clear();
  // The loop left the GC at width 6, so the path and points below need the thin line back.
  XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
  // The offsets add up to (10, 10), (20, 10) and (20, 20). Taken as absolute points, the path
  // would miss the last two, so the checks below tell the two modes apart.
  XPoint path[] = {{10, 10}, {10, 0}, {0, 10}};  // relative after the first point
  EXPECT_EQ(XDrawLines(display, window, gc, path, 3, CoordModePrevious), 1);
  EXPECT_TRUE(inked(10, 10));
  EXPECT_TRUE(inked(20, 10));
  EXPECT_TRUE(inked(20, 20));
  // One point makes no segment, and unlike an empty fill this is answered with 0.
  EXPECT_EQ(XDrawLines(display, window, gc, path, 1, CoordModeOrigin), 0);

  // The points accumulate to x = 1, 3 and 5 on row 90. The count of 3 shows that nothing was drawn
  // between them.
  XPoint points[] = {{1, 90}, {2, 0}, {2, 0}};
  clear();
  XDrawPoints(display, window, gc, points, 3, CoordModePrevious);
  EXPECT_TRUE(inked(1, 90));
  EXPECT_TRUE(inked(3, 90));
  EXPECT_TRUE(inked(5, 90));
  EXPECT_EQ(all().count(kInk), 3);
}

TEST_F(DrawTest, FunctionsApplyToStrokesButNotToTheLastPointOrFills) {
  // The shapes below use separate areas of the window, so each function meets untouched background
  // without a clear in between.
  XSetFunction(display, gc, GXxor);
  XSetForeground(display, gc, 0x00FF00);
  XDrawLine(display, window, gc, 0, 0, 5, 0);
  // White xor 0x00FF00 gives 0xFF00FF. The last point at x = 5 keeps the plain foreground, because
  // the function does not apply to it.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(display, window, x, 0), 0xFF00FFu) << x;
  EXPECT_EQ(pixel_at(display, window, 5, 0), 0x00FF00u);
  XFillRectangle(display, window, gc, 0, 10, 4, 4);
  EXPECT_EQ(pixel_at(display, window, 1, 11), 0x00FF00u);

  // A single point behaves like the last point of a line: plain foreground, no xor.
  XDrawPoint(display, window, gc, 0, 30);
  EXPECT_EQ(pixel_at(display, window, 0, 30), 0x00FF00u);

  // Rectangle outlines do go through the function, unlike fills: GXnoop leaves the background as
  // it was, and GXclear writes 0 although the foreground is 0x00FF00.
  XSetFunction(display, gc, GXnoop);
  XDrawRectangle(display, window, gc, 20, 20, 5, 5);
  EXPECT_EQ(pixel_at(display, window, 20, 20), kBackground);
  XSetFunction(display, gc, GXclear);
  XDrawRectangle(display, window, gc, 20, 20, 5, 5);
  EXPECT_EQ(pixel_at(display, window, 20, 20), 0u);
}

TEST_F(DrawTest, ArcsPiesAndChords) {
  // A 40x40 box at (20, 20): centre (40, 40).
  struct Case {
    const char* what;
    bool fill;
    int arc_mode, angle1, angle2;
    // The probes, as offsets from the centre, are (0, 0), (12, -12), (4, -4), (10, 10) and (-10,
    // 10). The quarter chord runs from (60, 40) to (40, 20), so it holds points whose two
    // distances add up to more than 20: 12 + 12 is inside, 4 + 4 and the centre are not. A quarter
    // pie holds all three.
    bool centre, upper_right_rim, near_centre_upper_right, lower_right, lower_left;
  };
  // Angles are in 1/64 degree, from three o'clock and counterclockwise when positive, so 23040 is
  // a full turn of 360 * 64. All probes lie within 17 pixels of the centre while the rim is at 20,
  // so the outline touches none of them.
  const Case cases[] = {
      {"full ellipse", true, ArcPieSlice, 0, 23040, true, true, true, true, true},
      {"full ellipse backwards", true, ArcPieSlice, 0, -23040, true, true, true, true, true},
      {"quarter pie", true, ArcPieSlice, 0, 90 * 64, true, true, true, false, false},
      {"quarter chord", true, ArcChord, 0, 90 * 64, false, true, false, false, false},
      {"negative quarter pie", true, ArcPieSlice, 0, -90 * 64, true, false, false, true, false},
      {"outline only", false, ArcPieSlice, 0, 23040, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    // The struct is left uninitialised apart from arc_mode. The mask GCArcMode has to name that
    // field alone, or garbage would enter the GC.
    XGCValues values;
    values.arc_mode = c.arc_mode;
    XChangeGC(display, gc, GCArcMode, &values);
    const int drawn = c.fill ? XFillArc(display, window, gc, 20, 20, 40, 40, c.angle1, c.angle2)
                             : XDrawArc(display, window, gc, 20, 20, 40, 40, c.angle1, c.angle2);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(inked(40, 40), c.centre);
    EXPECT_EQ(inked(52, 28), c.upper_right_rim);
    EXPECT_EQ(inked(44, 36), c.near_centre_upper_right);
    EXPECT_EQ(inked(50, 50), c.lower_right);
    EXPECT_EQ(inked(30, 50), c.lower_left);
  }
  // The outline includes the far edge of its box: x = 20 + 40 = 60 is inked. The box corner near
  // (21, 21) lies outside the ellipse.
  clear();
  XDrawArc(display, window, gc, 20, 20, 40, 40, 0, 23040);
  EXPECT_TRUE(inked(40, 20));
  EXPECT_TRUE(inked(60, 40));
  EXPECT_FALSE(inked(21, 21));
}

// A one-degree arc rounds both its ends to the same pixel almost everywhere
// on a 40x40 ellipse; it must stay a short arc (or a thin slice) wherever
// it starts and whichever way it turns, never become the whole ellipse.
TEST_F(DrawTest, ArcsOfOneDegreeStayShort) {
  // The full outline is measured first as a yardstick. Its rim is about 126 units long, so the
  // limit of 10 below clearly separates a short arc from a whole ellipse.
  const int full_outline = [&] {
    clear();
    XDrawArc(display, window, gc, 20, 20, 40, 40, 0, 23040);
    return all().count(kInk);
  }();
  ASSERT_GT(full_outline, 100);
  struct Case {
    // The two fields differ in unit: start_degrees is in whole degrees and is multiplied by 64 at
    // the call, while turn is already in 1/64 degree, so 64 means one degree.
    int start_degrees, turn;
  };
  const Case cases[] = {{0, 64},    {0, -64},   {45, 64},   {45, -64},  {90, 64},  {90, -64},
                        {135, 64},  {135, -64}, {180, 64},  {180, -64}, {225, 64}, {225, -64},
                        {270, 64},  {270, -64}, {315, 64},  {315, -64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start_degrees << " degrees by " << c.turn);
    clear();
    XDrawArc(display, window, gc, 20, 20, 40, 40, c.start_degrees * 64, c.turn);
    EXPECT_LT(all().count(kInk), 10);
    clear();
    XGCValues values;
    values.arc_mode = ArcPieSlice;
    XChangeGC(display, gc, GCArcMode, &values);
    XFillArc(display, window, gc, 20, 20, 40, 40, c.start_degrees * 64, c.turn);
    // The whole disc would be about 1250 pixels (pi * 20 * 20). A one-degree slice is little more
    // than a radius 20 pixels long.
    EXPECT_LT(all().count(kInk), 60) << "a thin slice, not the whole disc";
  }
}

TEST_F(DrawTest, PolygonFill) {
  // The slanted side is the line x + y = 60, so (15, 15) is inside and (45, 45) outside, though
  // both lie in the bounding box.
  XPoint triangle[] = {{10, 10}, {50, 10}, {10, 50}};
  EXPECT_EQ(XFillPolygon(display, window, gc, triangle, 3, Convex, CoordModeOrigin), 1);
  EXPECT_TRUE(inked(15, 15));
  EXPECT_FALSE(inked(45, 45));
  EXPECT_EQ(XFillPolygon(display, window, gc, triangle, 2, Convex, CoordModeOrigin), 0);
}

TEST_F(DrawTest, ClipRectanglesAndMasks) {
  XRectangle inside = {10, 10, 5, 5};
  // The clip origin (2, 3) shifts the rectangle at (10, 10) to (12, 13). It stays 5x5, hence 25
  // pixels, and (11, 13) is just left of it.
  XSetClipRectangles(display, gc, 2, 3, &inside, 1, Unsorted);
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  Pixels clipped = all();
  EXPECT_EQ(clipped.count(kInk), 25);
  EXPECT_EQ(clipped.at(12, 13), kInk);
  EXPECT_EQ(clipped.at(11, 13), kBackground);

  // XClearWindow takes no GC, so the clip still set from the previous step does not limit the
  // clearing.
  clear();
  XSetClipRectangles(display, gc, 0, 0, nullptr, 0, Unsorted);
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  XDrawLine(display, window, gc, 0, 0, 100, 0);
  EXPECT_EQ(all().count(kInk), 0) << "an empty list clips everything away";

  // A bitmap mask: bits 0 and 2 of each one-byte row of a 3x2 bitmap.
  const char bits[] = {0x05, static_cast<char>(0xFA)};
  const Pixmap mask = XCreateBitmapFromData(display, window, bits, 3, 2);
  ASSERT_NE(mask, 0u);
  Pixels mask_pixels = read_pixels(display, mask, 0, 0, 3, 2);
  // The lowest bit is the leftmost pixel: 0x05 gives 1, 0, 1 and 0xFA gives 0, 1, 0. Bits 3 to 7
  // of the second byte are set but lie beyond the width of 3 and must be ignored.
  EXPECT_EQ(mask_pixels.values, (std::vector<unsigned long>{1, 0, 1, 0, 1, 0}));

  clear();
  XSetClipMask(display, gc, mask);  // replaces the empty rectangle list
  // The origin moves the set bits (0, 0), (2, 0) and (1, 1) to (30, 40), (32, 40) and (31, 41).
  // Everything outside the bitmap is clipped too, so a full window fill leaves three pixels.
  XSetClipOrigin(display, gc, 30, 40);
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  Pixels masked = all();
  EXPECT_EQ(masked.count(kInk), 3);
  EXPECT_EQ(masked.at(30, 40), kInk);
  EXPECT_EQ(masked.at(32, 40), kInk);
  EXPECT_EQ(masked.at(31, 41), kInk);

  // A mask without any set bit hides all drawing, which must not be confused with having no mask.
  const char none[] = {0, 0};
  clear();
  XSetClipMask(display, gc, XCreateBitmapFromData(display, window, none, 3, 2));
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  EXPECT_EQ(all().count(kInk), 0);

  clear();
  XSetClipMask(display, gc, 4242);  // names nothing: no clipping
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  EXPECT_EQ(all().count(kInk), 160 * 100);

  clear();
  XGCValues values;
  values.clip_mask = None;
  XChangeGC(display, gc, GCClipMask, &values);
  XFillRectangle(display, window, gc, 0, 0, 2, 2);
  EXPECT_EQ(all().count(kInk), 4);
}

TEST_F(DrawTest, CopyAreaBetweenPixmapsAndWindows) {
  const Pixmap pixmap = XCreatePixmap(display, window, 30, 20, 32);
  ASSERT_NE(pixmap, 0u);
  EXPECT_EQ(pixel_at(display, pixmap, 5, 5), 0u) << "pixmaps start black";
  XSetForeground(display, gc, 0xAA5500);
  XFillRectangle(display, pixmap, gc, 0, 0, 10, 10);

  // The copy covers x = 100 to 129. Window pixel (105, 55) comes from (5, 5) in the painted
  // square, (115, 55) from the black part at (15, 5), and (131, 55) is past the copy.
  EXPECT_EQ(XCopyArea(display, pixmap, window, gc, 0, 0, 30, 20, 100, 50), 1);
  EXPECT_EQ(pixel_at(display, window, 105, 55), 0xAA5500u);
  EXPECT_EQ(pixel_at(display, window, 115, 55), 0u);
  EXPECT_EQ(pixel_at(display, window, 131, 55), kBackground);

  // Window to pixmap, and within one drawable.
  XSetForeground(display, gc, 0x00AAAA);
  XFillRectangle(display, window, gc, 0, 0, 5, 5);
  XCopyArea(display, window, pixmap, gc, 0, 0, 5, 5, 20, 10);
  EXPECT_EQ(pixel_at(display, pixmap, 22, 12), 0x00AAAAu);
  // Source and target overlap. Pixel (6, 6) belongs to the target alone, so its colour can only
  // come from this copy.
  XCopyArea(display, window, window, gc, 0, 0, 5, 5, 2, 2);
  EXPECT_EQ(pixel_at(display, window, 6, 6), 0x00AAAAu);

  EXPECT_EQ(XCopyArea(display, 999, window, gc, 0, 0, 5, 5, 0, 0), 0);
  // The refused frees come before the real one, which then still has to succeed. After it, the id
  // is refused both as a target and as a source.
  EXPECT_EQ(XFreePixmap(display, window), 0) << "a window is not a pixmap";
  EXPECT_EQ(XFreePixmap(display, 1), 0);
  EXPECT_EQ(XFreePixmap(display, pixmap), 1);
  EXPECT_EQ(XFillRectangle(display, pixmap, gc, 0, 0, 5, 5), 0);
  EXPECT_EQ(XCopyArea(display, pixmap, window, gc, 0, 0, 5, 5, 0, 0), 0);
}

TEST_F(DrawTest, ClearsUseTheWindowBackground) {
  // The window is inked first so that cleared pixels stand out. Of the 10x10 area at (-5, -5) only
  // 5x5 lies inside the window, and the count of 25 also shows that setting the background
  // repaints nothing by itself.
  XFillRectangle(display, window, gc, 0, 0, 160, 100);
  XSetWindowBackground(display, window, 0x123456);
  EXPECT_EQ(XClearArea(display, window, -5, -5, 10, 10, False), 1);
  Pixels pixels = all();
  EXPECT_EQ(pixels.count(0x123456), 25);
  // Zero does not mean "up to the window's edge" here, as it does in Xlib.
  EXPECT_EQ(XClearArea(display, window, 10, 10, 0, 10, False), 1);
  EXPECT_EQ(all().count(0x123456), 25) << "zero width clears nothing";

  // Events already queued are drained first, so the Expose found below can only come from the
  // XClearArea call that asks for one.
  while (XPending(display)) {
    XEvent skip;
    XNextEvent(display, &skip);
  }
  // The area lies wholly outside the window, yet the event reports it as given, neither clipped
  // nor dropped.
  XClearArea(display, window, 500, -20, 7, 8, True);
  XEvent event;
  ASSERT_EQ(XCheckTypedEvent(display, Expose, &event), True);
  EXPECT_EQ(event.xexpose.window, window);
  EXPECT_EQ(event.xexpose.x, 500);
  EXPECT_EQ(event.xexpose.y, -20);
  EXPECT_EQ(event.xexpose.width, 7);
  EXPECT_EQ(event.xexpose.height, 8);

  XClearWindow(display, window);
  EXPECT_EQ(all().count(0x123456), 160 * 100);
  EXPECT_EQ(XClearWindow(display, 0), 0);
}

TEST_F(DrawTest, GCValuesAndFreeingTheDefault) {
  XGCValues values{};
  values.foreground = 0x010203;
  values.line_width = 4;
  values.function = GXcopy;
  GC made = XCreateGC(display, window, GCForeground | GCLineWidth | GCFunction, &values);
  XDrawLine(display, window, made, 10, 50, 60, 50);
  // Column 30 is inside the line from 10 to 60, so its four rows confirm the width, and their
  // colour the foreground, taken from the values at creation.
  EXPECT_EQ(read_pixels(display, window, 30, 0, 1, 100).count(0x010203), 4);
  // A mask that names a field without a values struct is refused, and the GC can still be freed
  // afterwards.
  EXPECT_EQ(XChangeGC(display, made, GCForeground, nullptr), 0);
  EXPECT_EQ(XFreeGC(display, made), 1);
  EXPECT_EQ(XFreeGC(display, made), 0);

  // A null GC draws with the default GC (black ink) until that is freed.
  EXPECT_EQ(XDrawPoint(display, window, nullptr, 1, 1), 1);
  EXPECT_EQ(pixel_at(display, window, 1, 1), 0u);
  EXPECT_EQ(XFreeGC(display, DefaultGC(display, 0)), 1);
  EXPECT_EQ(DefaultGC(display, 0), nullptr);
  EXPECT_EQ(XDrawPoint(display, window, nullptr, 2, 2), 0);
  EXPECT_EQ(XFillRectangle(display, 0, gc, 0, 0, 1, 1), 0);
}

TEST_F(DrawTest, ImagesRoundTrip) {
  // Only the left 10 columns and the top 5 rows of this 20x10 area lie in the window; the rest
  // reads as 0. A row takes 20 pixels * 4 bytes = 80 bytes.
  XImage* image = XGetImage(display, window, 150, 95, 20, 10, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bytes_per_line, 80);
  EXPECT_EQ(XGetPixel(image, 0, 0), kBackground);
  EXPECT_EQ(XGetPixel(image, 10, 0), 0u) << "outside the window";
  EXPECT_EQ(XGetPixel(image, 0, 5), 0u);
  XDestroyImage(image);
  XDrawPoint(display, window, gc, 0, 0);
  // With the origin at (-2, -3), window pixel (0, 0) lands at (2, 3) of the result. Its left and
  // upper neighbours are outside the window.
  Pixels corner = read_pixels(display, window, -2, -3, 4, 5);
  EXPECT_EQ(corner.at(2, 3), kInk);
  EXPECT_EQ(corner.at(3, 4), kBackground);
  EXPECT_EQ(corner.at(1, 3), 0u);
  EXPECT_EQ(corner.at(2, 2), 0u);
  Pixels wider = read_pixels(display, window, -1, 0, 170, 1);
  EXPECT_EQ(wider.at(0, 0), 0u);
  EXPECT_EQ(wider.at(1, 0), kInk);
  EXPECT_EQ(wider.at(160, 0), kBackground);
  EXPECT_EQ(wider.at(161, 0), 0u);
  EXPECT_EQ(XGetImage(display, 77, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);

  // XDestroyImage frees the pixel data together with the image, so the buffer must come from the C
  // heap.
  char* data = static_cast<char*>(std::calloc(4 * 4, 4));
  XImage* source = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0, data, 4, 4,
                                32, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) XPutPixel(source, x, y, 0xFF000000ul | unsigned(x * 16 + y));
  // A source rectangle larger than the image writes black for the rest.
  EXPECT_EQ(XPutImage(display, window, gc, source, 1, 1, 10, 20, 5, 5), 1);
  // Each pixel holds x * 16 + y, so a value names its source: (10, 20) shows (1, 1) and (12, 22)
  // shows (3, 3). Column 13 would need source x = 4, past the image, and column 15 is past the 5
  // wide transfer. The 0xFF top byte does not come back.
  EXPECT_EQ(pixel_at(display, window, 10, 20), 0x11u);
  EXPECT_EQ(pixel_at(display, window, 12, 22), 0x33u);
  EXPECT_EQ(pixel_at(display, window, 13, 20), 0u);
  EXPECT_EQ(pixel_at(display, window, 15, 20), kBackground);

  // Through a clipping GC the same transfer is cut by the clip.
  XRectangle clip = {0, 0, 2, 1};
  XSetClipRectangles(display, gc, 40, 20, &clip, 1, Unsorted);
  EXPECT_EQ(XPutImage(display, window, gc, source, 0, 0, 40, 20, 4, 4), 1);
  EXPECT_EQ(pixel_at(display, window, 41, 20), 0x10u);
  EXPECT_EQ(pixel_at(display, window, 42, 20), kBackground);
  EXPECT_EQ(pixel_at(display, window, 40, 21), kBackground);
  XDestroyImage(source);

  XImage empty{};
  EXPECT_EQ(XPutImage(display, window, gc, &empty, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(XPutImage(display, window, gc, nullptr, 0, 0, 0, 0, 1, 1), 0);
}

// Every drawing call creates its GDI objects and must release them again.
// Implementation note: wine's GetGuiResources always answers 0, so the test
// also fills the process's GDI handle table up to a small reserve: a single
// object left behind per call would then exhaust it, and the drawing
// afterwards would fail.
TEST_F(DrawTest, NoGdiObjectsLeak) {
  const Pixmap mask = XCreatePixmap(display, window, 8, 8, 1);
  const Pixmap pixmap = XCreatePixmap(display, window, 16, 16, 32);
  XFillRectangle(display, mask, gc, 2, 2, 4, 4);
  GC clipped = XCreateGC(display, window, 0, nullptr);
  XSetClipMask(display, clipped, mask);
  GC dashed = XCreateGC(display, window, 0, nullptr);
  XSetLineAttributes(display, dashed, 3, LineOnOffDash, CapRound, JoinRound);
  char* data = static_cast<char*>(std::calloc(16, 4));
  XImage* image = XCreateImage(display, nullptr, 24, ZPixmap, 0, data, 4, 4, 32, 0);
  // One round mixes plain, clipped and dashed drawing with copies and image transfer. The image
  // from XGetImage is destroyed at once, so rounds do not pile up memory either.
  auto draw_round = [&](int i) {
    XFillRectangle(display, window, gc, i % 100, 3, 5, 5);
    XDrawRectangle(display, window, dashed, 3, 3, 50, 20);
    XDrawLine(display, window, clipped, 0, 0, 40, 40);
    XFillArc(display, window, gc, 10, 10, 30, 30, 0, 90 * 64);
    XDrawArc(display, window, dashed, 10, 10, 30, 30, 0, 23040);
    XCopyArea(display, pixmap, window, clipped, 0, 0, 16, 16, 5, 5);
    XPutImage(display, window, clipped, image, 0, 0, 0, 0, 4, 4);
    XDestroyImage(XGetImage(display, window, 0, 0, 10, 10, AllPlanes, ZPixmap));
  };
  draw_round(0);  // lets the system create whatever it caches on first use
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);

  const int kRounds = 1500;
  const size_t kReserve = 1000;  // fewer than kRounds: one lost object a round fills it
  std::vector<HGDIOBJ> ballast;
  // The loop normally ends when CreatePen fails because the table is full. The limit of 200000
  // only keeps it finite where that never happens.
  while (ballast.size() < 200000) {
    HGDIOBJ pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    if (!pen) break;
    ballast.push_back(pen);
  }
  // The release loop below pops kReserve pens and needs at least that many.
  ASSERT_GT(ballast.size(), kReserve);
  for (size_t i = 0; i < kReserve; ++i) {
    DeleteObject(ballast.back());
    ballast.pop_back();
  }

  for (int i = 0; i < kRounds; ++i) draw_round(i);
  XSetForeground(display, gc, 0x0A0B0C);
  XFillArc(display, window, gc, 100, 50, 20, 20, 0, 23040);
  // The pixel is read and the probe pen made while the ballast still fills the table. Deleting the
  // ballast first would free handles and hide a leak.
  const bool drew = pixel_at(display, window, 110, 60) == 0x0A0B0Cu;
  HGDIOBJ probe = CreatePen(PS_SOLID, 1, 0);
  // The ballast has to go before GetGuiResources is asked again, or its pens would count as leaked
  // objects.
  for (HGDIOBJ pen : ballast) DeleteObject(pen);
  if (probe) DeleteObject(probe);

  EXPECT_TRUE(drew) << "drawing failed once the handle table was nearly full";
  EXPECT_NE(probe, nullptr) << "GDI objects left behind by " << kRounds << " rounds";
  const DWORD after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  EXPECT_LE(after, before) << "GDI objects before " << before << ", after " << after;
  XDestroyImage(image);
}

}  // namespace
