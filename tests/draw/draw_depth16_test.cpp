// On a 16-bit display the card renderer declines every request and the
// shapes fall back to their plain rendering, even with the design on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <vector>

#include "tessel/draw/caches.h"
#include "tessel/draw/card.h"
#include "tessel/draw/design.h"
#include "tessel/draw/shapes.h"
#include "tessel/draw/style.h"
#include "tests/draw/draw_test_support.h"

using drawtest::ScopedEnv;
using drawtest::TestWindow;

// A refusal has to leave the window and the card cache untouched, so that the plain rendering
// which follows starts from the same pixels.
TEST(Depth16, EveryCardRequestDeclinesAndShapesDrawPlain) {
    TestWindow& win = TestWindow::shared();
    ASSERT_TRUE(win.open(320, 200)) << "no X display";
    // A screen of another depth fails the test here, since the expectations below hold for 16 bits
    // alone.
    ASSERT_EQ(DefaultDepth(win.display, win.screen), 16) << "this test needs a 16-bit screen";
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    xf::design_ref().active = true;
    win.clear(0);
    std::vector<unsigned long> blank = win.snapshot();

    // An ordinary box, the smallest size a card may have (3 x 3), one hanging over the top left
    // corner and one wholly outside the 320 x 200 window.
    struct Box { int x1, y1, x2, y2; } boxes[] = {
        {10, 10, 110, 40}, {10, 10, 13, 13}, {-30, -10, 70, 20}, {500, 500, 600, 530},
    };
    for (const Box& b : boxes) {
        EXPECT_FALSE(xf::draw_card(win.display, win.window, win.gc, b.x1, b.y1, b.x2, b.y2, 8, {200, 200, 200},
                                   {150, 150, 150}, {90, 90, 90}, 1.0, nullptr));
    }
    // The depth is refused before anything is rendered or stored, so no card is left behind.
    EXPECT_TRUE(xf::card_cache().empty());
    EXPECT_EQ(win.snapshot(), blank);

    SStyle_Manager manager{{}, win.display, win.window, win.screen, win.gc, 0};
    manager.add_style_ex("s", {200, 100, 50}, {200, 100, 50}, {255, 255, 0}, {250, 250, 250}, 8, 1, "fixed");
    SStyle style = manager.resolve("s");
    ASSERT_TRUE(style.has_rgb);
    ASSERT_NE(style.bg_pixel, style.border_pixel);

    xf::fill_rounded_rect(win.display, win.window, win.gc, style, 20, 20, 120, 80);
    // With by_card at 0 the outline drawn below is not taken for one the card already has.
    EXPECT_EQ(xf::rounded_fill_rect().by_card, 0);
    EXPECT_EQ(win.pixel(70, 50), style.bg_pixel);
    EXPECT_EQ(win.pixel(20, 50), style.bg_pixel);
    EXPECT_EQ(win.pixel(20, 20), 0ul);  // plain rounded corners
    EXPECT_EQ(win.pixel(119, 79), 0ul);
    xf::draw_rounded_outline(win.display, win.window, win.gc, style, 20, 20, 120, 80);
    EXPECT_EQ(win.pixel(70, 20), style.border_pixel);

    xf::draw_polished(win.display, win.window, win.gc, style, 150, 20, 300, 80);
    xf::draw_polished_control(win.display, win.window, win.gc, style, 150, 100, 300, 130);
    // Column 225 is the middle of 150 to 300; rows 50 and 115 are inside the two shapes, and row
    // 100 is the top edge of the control, where its outline runs.
    EXPECT_EQ(win.pixel(225, 50), style.bg_pixel);
    EXPECT_EQ(win.pixel(225, 115), style.bg_pixel);
    EXPECT_EQ(win.pixel(225, 100), style.border_pixel);
    EXPECT_TRUE(xf::card_cache().empty());
}
