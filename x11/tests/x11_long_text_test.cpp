// Texts far longer than any window, in both builds: a path of 300 KB drawn
// through TSLXDrawString leaves the connection alive (the system Xlib once
// sent it as one request past the server's limit, which libxcb aborts on),
// and what shows of a long text is what its own characters there show,
// wherever its start lies, far left of the drawable too.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "tslx.h"
#include "x11_test_support.h"

namespace {

const char* const kFont = "-misc-fixed-medium-r-normal--13-*";
constexpr int kWidth = 320, kHeight = 20, kBaseline = 14;

// A path as a chain of 100,000 directories names it: "d/" 150,000 times.
std::string long_path() {
  std::string path;
  for (int i = 0; i < 150000; ++i) path += i % 3 == 0 ? "x/" : "d/";
  return path;
}

class LongText : public ::testing::Test {
protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    font = TSLXLoadQueryFont(display, kFont);
    ASSERT_NE(font, nullptr);
    const int screen = DefaultScreen(display);
    pixmap = XCreatePixmap(display, RootWindow(display, screen), kWidth, kHeight, DefaultDepth(display, screen));
    gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetFont(display, gc, font->fid);
  }
  void TearDown() override {
    if (!display) return;
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XCloseDisplay(display);
  }
  // The pixmap after drawing `text` at x on a white ground, read back.
  x11test::Pixels draw(const std::string& text, int x) {
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, pixmap, gc, 0, 0, kWidth, kHeight);
    XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    EXPECT_EQ(TSLXDrawString(display, pixmap, gc, x, kBaseline, text.data(), static_cast<int>(text.size())), 1);
    XSync(display, False);
    return x11test::read_pixels(display, pixmap, 0, 0, kWidth, kHeight);
  }
  Display* display = nullptr;
  XFontStruct* font = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
};

TEST_F(LongText, AThreeHundredKilobytePathDrawsItsStart) {
  const std::string path = long_path();
  ASSERT_EQ(path.size(), 300000u);
  const x11test::Pixels whole = draw(path, 3);
  ASSERT_EQ(whole.values.size(), size_t(kWidth) * kHeight) << "the connection did not survive";
  const x11test::Pixels start = draw(path.substr(0, 200), 3);
  EXPECT_EQ(whole.values, start.values);
  EXPECT_GT(start.count(BlackPixel(display, DefaultScreen(display))), 100) << "nothing was drawn";
}

// The start far left of the drawable, beyond the 16 bits of the protocol's
// coordinates: the characters that land on the pixmap are those a short
// text of them shows there.
TEST_F(LongText, AStartFarLeftShowsTheCharactersThatLandThere) {
  const std::string path = long_path();
  struct Case {
    const char* name;
    size_t first_shown;  // the character drawn at x = 3
  };
  const Case cases[] = {{"a few runs left", 1000}, {"past the 16 bits", 20000}, {"near the end", 299900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int left = TSLXTextWidth(font, path.data(), static_cast<int>(c.first_shown));
    ASSERT_GT(left, 0);
    const x11test::Pixels shifted = draw(path, 3 - left);
    const x11test::Pixels plain = draw(path.substr(c.first_shown, 60), 3);
    // From x = 3 on: left of it the character before may show its end.
    int first_difference = -1;
    for (size_t i = 0; i < shifted.values.size() && first_difference < 0; ++i)
      if (int(i % kWidth) >= 3 && shifted.values[i] != plain.values[i]) first_difference = int(i % kWidth);
    EXPECT_EQ(first_difference, -1) << "the first column that differs";
    EXPECT_GT(plain.count(BlackPixel(display, DefaultScreen(display))), 100) << "nothing was drawn";
  }
}

// Drawn further right than any drawable reaches, a long text draws nothing
// there and wraps round to nothing on the left.
TEST_F(LongText, AStartFarRightDrawsNothing) {
  const x11test::Pixels far = draw(long_path(), 70000);
  EXPECT_EQ(far.count(WhitePixel(display, DefaultScreen(display))), kWidth * kHeight);
}

}  // namespace
