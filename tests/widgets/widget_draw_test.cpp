// Drawing of the five widgets on a real window, read back with XGetImage at
// the positions that show each rule. Every check runs in three looks: plain,
// and a dark and a light theme, whose design record switches the card look on.
//
// Expected positions are computed from the font the style actually loaded, so
// the same checks hold for the X server's misc-fixed font and for the Windows
// font our display layer maps it to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "draw_support.h"
#include "tessel/draw/shapes.h"
#include "tessel/harness/png_writer.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/confirm_dialog.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"
#include "widget_test_support.h"

namespace {

// Puts widgets on one shared X window and judges them by the pixels read back. For the
// parameterised tests SetUp installs a look in the process-wide theme and design records, builds a
// style registry from the matching palette and clears the window; the test then makes a widget,
// sets its fields, calls draw() and takes a Snapshot with snap(). A Snapshot is a copy, so two
// drawings can be compared after the window has changed, but the window keeps old ink until
// clear() is called between them. Expected positions come from font metrics and the widgets' own
// layout numbers. The picture tests at the end use no fixture, so they set and reset the same
// records themselves and also save a PNG.
const char* const kFont = "-misc-fixed-medium-r-normal--13-*";

// Holds what one test in one look needs: borrowed handles of the shared window, the expected
// colours, and a style registry of its own. Widgets made in a test body are destroyed before the
// fixture, so the registry outlives the raw pointers they are given.
class WidgetDraw : public ::testing::TestWithParam<Look> {
protected:
    // The order matters: window handles first, then the theme and design records, then the
    // registry built from that theme's colours, and the cleared window last. A fatal assertion
    // here makes GoogleTest skip the test body, while TearDown still runs and resets the records.
    void SetUp() override {
        TestWindow& w = TestWindow::get();
        ASSERT_NE(w.display, nullptr) << "no X display";
        ASSERT_NE(w.window, 0u);
        display = w.display;
        window = w.window;
        screen = w.screen;
        gc = w.gc;

        theme = GetParam().theme ? tsl_theme_find(GetParam().theme) : nullptr;
        // Both sides must be null or both non-null. A look whose theme name is not found would
        // give null beside a non-null name and fail here, instead of running quietly as a second
        // plain look.
        ASSERT_EQ(theme == nullptr, GetParam().theme == nullptr);
        set_env("TESSEL_ROUNDED", nullptr);
        // Starts from a default design record before the theme is applied, so no setting from an
        // earlier test's look can carry over into this one.
        xf::design_ref() = xf::Design{};
        tsl_theme_active_ref() = theme;
        tsl_apply_design(theme);
        // carded() looks only at the theme pointer. This assertion ties that shortcut to the real
        // drawing state: rounded drawing is on exactly when a theme is set.
        ASSERT_EQ(xf::rounded_active(), theme != nullptr);

        colors = palette_for(theme);
        // Built per test because the colours differ between looks. The handles are passed by
        // position, so their order has to follow the registry's own fields.
        styles.reset(new SStyle_Manager{{}, display, window, screen, gc, 0});
        styles->add_style_ex("default", colors.bg, colors.bg_active, colors.border, colors.fg, 6, 1, kFont);
        // Checked before the style is resolved, so that a font which did not load stops the test
        // here and not later, when width_of() and ascent() read through style.font.
        ASSERT_EQ(styles->styles.size(), 1u) << "font " << kFont << " did not load";
        style = styles->resolve("");
        ASSERT_NE(style.font, nullptr);
        // Drawing leaves the shared GC's line width changed; start each test from the default.
        XGCValues values;
        values.line_width = 0;
        XChangeGC(display, gc, GCLineWidth, &values);
        // Comes last because the ink searches treat colors.window as the empty background;
        // leftovers of the previous test would otherwise count as ink.
        w.clear(colors.window);
    }

    // The theme and design records are shared by the whole process, so they go back to null and
    // default values. Otherwise tests outside this fixture would start in the look that happened
    // to run last.
    void TearDown() override {
        tsl_theme_active_ref() = nullptr;
        xf::design_ref() = xf::Design{};
    }

    // Tells the card look from the plain one. It is valid after SetUp, which has asserted that a
    // theme and rounded drawing go together.
    bool carded() const { return theme != nullptr; }

    // Passes the fixture's handles in the order the widget constructors take them, followed by the
    // rectangle in window coordinates. The caller owns the widget; the registry is lent as a raw
    // pointer.
    template <class W>
    std::unique_ptr<W> make(int x, int y, int width, int height) {
        return std::make_unique<W>(display, screen, window, gc, styles.get(), x, y, width, height);
    }

    // Syncs first so that the drawing requests have been carried out before the pixels are
    // fetched. A failed read is reported with EXPECT_TRUE because GoogleTest's fatal assertions
    // need a function returning void, and this one returns the snapshot.
    Snapshot snap(int x, int y, int width, int height) {
        TestWindow::get().sync();
        Snapshot s(display, window, x, y, width, height);
        EXPECT_TRUE(s.ok());
        return s;
    }

    // Repaints the whole window in the look's own background. Call it before drawing a second
    // state at the same place, or ink of the first state shows up in the next snapshot.
    void clear() { TestWindow::get().clear(colors.window); }

    // This is the advance width, the distance to where the next character would start, not the
    // width of the ink. Glyphs leave a pixel or so empty at their sides, which is why the tests
    // give ink edges a small range. The length passed on is a byte count.
    int width_of(const std::string& s) const { return XTextWidth(style.font, s.data(), static_cast<int>(s.size())); }
    int ascent() const { return style.font->ascent; }
    int descent() const { return style.font->descent; }

    // The colour a filled shape shows at row `row` of its `height` rows, away
    // from its rim: the style colour in the plain look, the card's gradient
    // in the card look.
    Srgb body_color(Srgb bg, int height, int row) const {
        // The plain look has a flat fill, so the row does not matter; height and row count only
        // for the gradient below.
        if (!carded()) return bg;
        Srgb top = xf::card_top_color(bg);
        Srgb bottom = xf::card_bottom_color(bg);
        // Position in the gradient, 0 at the top row and 1 at the last one. Row 17 of 34 gives
        // 17/33, about 0.515, so a channel running from 200 to 100 becomes 148. A height of one
        // row or less would divide by zero and takes the top colour; rows outside the shape are
        // clamped to its ends.
        double t = height <= 1 ? 0.0 : std::min(1.0, std::max(0.0, row / double(height - 1)));
        // Rounds to the nearest value. Comparisons with body_color() mostly allow 1 per channel,
        // which covers a gradient that rounds the other way.
        auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
        return Srgb{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
    }

    // The handles are copies of the shared window's; the fixture neither opens nor closes them.
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    // Null in the plain look, which is also how carded() recognises it.
    const TslTheme* theme = nullptr;
    // The colours the default style is registered with, and so the ones expected in the pixels.
    Palette colors{};
    // Must stay alive as long as widgets from make(), which hold its raw pointer.
    std::unique_ptr<SStyle_Manager> styles;
    // The resolved default style. Its font is the source of the expected text positions, so they
    // follow whatever font was actually loaded.
    SStyle style;
};

// Compares per channel and prints both colours on failure; a further message can be appended with
// <<. The arguments are expanded more than once, so they must have no side effects. A tolerance of
// 0 asks for the exact colour, and a point outside the snapshot fails because at() returns -1000
// channels there.
#define EXPECT_COLOR(actual, wanted, tolerance)                                                   \
    EXPECT_TRUE(near_color((actual), (wanted), (tolerance)))                                      \
        << #actual << " is " << describe(actual) << ", wanted " << describe(wanted)

// ---------------------------------------------------------------- label

TEST_P(WidgetDraw, LabelAlignment) {
    // The nine combinations cover both ends and the middle of each axis, so an error in either
    // offset cannot hide behind the other.
    const double aligns[] = {0.0, 0.5, 1.0};
    const std::string text = "Hello";
    int tw = width_of(text);
    // One text line including two rows of spacing, the height the vertical alignment is computed
    // with.
    int line_height = ascent() + descent() + 2;
    for (double xalign : aligns) {
        for (double yalign : aligns) {
            SCOPED_TRACE("xalign " + std::to_string(xalign) + " yalign " + std::to_string(yalign));
            clear();
            auto label = make<GtkLabel>(40, 40, 300, 30);
            label->text = text;
            label->xalign = xalign;
            label->yalign = yalign;
            label->draw();
            int inset = tsl_text_inset(style);
            // Pins the inset to its number in each look. The positions below are computed from the
            // same function, so a changed inset would move both sides together and go unnoticed
            // without this check.
            EXPECT_EQ(inset, carded() ? 14 : 2);
            // The spare room between the insets is shared out by xalign. With an inset of 2 and a
            // text 35 wide, 300 - 4 - 35 leaves 261; at 0.5 that is 130 after the cast, so the
            // text starts at 172.
            int tx = 40 + inset + static_cast<int>((300 - 2 * inset - tw) * xalign);
            // The same sum for the height: a 15-pixel line in 30 rows leaves 15, and 0.5 of it is
            // cut to 7, so the line starts at row 47.
            int top = 40 + static_cast<int>((30 - line_height) * yalign);

            Snapshot s = snap(0, 0, 400, 120);
            Snapshot::Box ink = s.find(0, 0, 400, 120, ink_against(colors.window));
            ASSERT_FALSE(ink.empty);
            EXPECT_GE(ink.left, tx);
            // The ink may start up to three pixels after the computed origin, since a glyph's
            // first column can be empty. The right edge gets the same allowance.
            EXPECT_LE(ink.left, tx + 3);
            EXPECT_LE(ink.right, tx + tw - 1);
            EXPECT_GE(ink.right, tx + tw - 4);
            EXPECT_GE(ink.top, top);
            // The baseline lies ascent() rows below the line's top, and the letters of this text
            // stand on it, so their last ink row is the one just above.
            EXPECT_NEAR(ink.bottom, top + ascent() - 1, 1) << "the text sits on the baseline";
        }
    }
}

// A label that shortens in its middle shows exactly what a plain label of
// the shortened text shows: whole words at both ends, the end first, the
// room left filled with characters, all inside its room. The room is given
// in characters of the fixed-width font.
TEST_P(WidgetDraw, LabelShortenedInTheMiddle) {
    // This text has 42 characters, which is the room of the first case: it fits exactly and must
    // come out whole.
    const std::string status = "top 10 of 5838 files; tree total 119.3 MiB";
    const std::string path = "/home/me/pictures/2024/summer.jpg";
    // text is a reference to one of the two strings above, so they must outlive the table. shown
    // is the full expected text, with the one-character ellipsis counted in the room.
    struct Case {
        const std::string& text;
        int room_chars;
        std::string shown;
    };
    // Each shortened result fills its room exactly. In the third case "top 1" is 5 characters, the
    // ellipsis 1 and "tree total 119.3 MiB" 20, together 26. The literals are split after the
    // ellipsis because a hex escape swallows the hex digits that follow it, such as the 1 of
    // 119.3.
    const Case cases[] = {
        {status, 42, status},
        {status, 14, "top \xE2\x80\xA6" "119.3 MiB"},
        {status, 26, "top 1\xE2\x80\xA6" "tree total 119.3 MiB"},  // room left takes characters
        {path, 20, "/hom\xE2\x80\xA6" "2024/summer.jpg"},
        {path, 12, "/\xE2\x80\xA6" "summer.jpg"},
    };
    const int char_width = width_of("x");
    // Room is counted in characters here, which works only if a pair is twice as wide as one
    // character.
    ASSERT_EQ(width_of("xx"), 2 * char_width) << "a fixed-width font";
    const int inset = tsl_text_inset(style);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.room_chars) + " characters");
        // Adds both insets so that exactly room_chars characters fit between them; one pixel less
        // would force a shorter result.
        const int width = 2 * inset + c.room_chars * char_width;
        clear();
        // The reference drawing: the expected text in a label of the same size with shortening
        // left off, so only the choice of characters can differ.
        auto plain = make<GtkLabel>(40, 40, width, 30);
        plain->text = c.shown;
        plain->draw();
        Snapshot want = snap(0, 0, 400, 120);
        clear();
        auto label = make<GtkLabel>(40, 40, width, 30);
        label->text = c.text;
        label->shorten_middle = true;
        label->draw();
        Snapshot got = snap(0, 0, 400, 120);
        // Counts differing pixels with no tolerance. Both labels use the same origin, so a single
        // shifted or different glyph shows up.
        int differing = 0;
        for (int yy = 0; yy < 120; ++yy)
            for (int xx = 0; xx < 400; ++xx) differing += !near_color(want.at(xx, yy), got.at(xx, yy), 0);
        EXPECT_EQ(differing, 0);
        Snapshot::Box ink = got.find(0, 0, 400, 120, ink_against(colors.window));
        ASSERT_FALSE(ink.empty);
        // The room ends at 40 + width - inset, exclusive. The bound lets the ink touch one pixel
        // beyond that and no more.
        EXPECT_LT(ink.right, 40 + width - inset + 1) << "the text stays inside the label";
    }
}

// With xalign 1.0 the usual sum would use a negative spare room and push the start out to the
// left. The start has to stay at the inset, with the overflow running out on the right.
TEST_P(WidgetDraw, LabelWiderThanItsRoomStartsAtTheInset) {
    auto label = make<GtkLabel>(40, 40, 60, 30);
    label->text = "A text much wider than the label";
    label->xalign = 1.0;
    label->draw();
    int inset = tsl_text_inset(style);
    Snapshot s = snap(0, 0, 400, 100);
    Snapshot::Box ink = s.find(0, 0, 400, 100, ink_against(colors.window));
    ASSERT_FALSE(ink.empty);
    EXPECT_GE(ink.left, 40 + inset);
    EXPECT_LE(ink.left, 40 + inset + 3);
    // The label covers x 40 to 99, so ink beyond 100 shows that the text runs on past its edge.
    EXPECT_GT(ink.right, 100) << "the text is not clipped";
}

// Draws the same label twice, sensitive and not, and tells the states apart by which text colour
// can be found in the pixels.
TEST_P(WidgetDraw, LabelTextColourAndInsensitive) {
    auto label = make<GtkLabel>(40, 40, 300, 30);
    label->text = "MMMM";
    label->draw();
    Snapshot s = snap(40, 40, 300, 30);
    Snapshot::Box ink = s.find(40, 40, 340, 70, exactly(colors.fg, 40));
    // The tolerance of 40 also takes in softened glyph edges; M has enough strokes to give more
    // than ten such pixels.
    EXPECT_GT(ink.count, 10) << "text in the style's foreground";

    // Without this the foreground ink of the first drawing would still be there and the zero count
    // below would fail.
    clear();
    label->sensitive = false;
    label->draw();
    Snapshot dim = snap(40, 40, 300, 30);
    // The plain look has a fixed grey for insensitive text, while a themed look takes the theme's
    // muted colour.
    Srgb muted = carded() ? to_srgb(theme->muted) : Srgb{140, 140, 140};
    EXPECT_GT(dim.find(40, 40, 340, 70, exactly(muted, 40)).count, 10) << "insensitive text in " << describe(muted);
    // A narrower tolerance than for the muted search, so that muted pixels which merely come near
    // the foreground are not counted as active text.
    EXPECT_EQ(dim.find(40, 40, 340, 70, exactly(colors.fg, 10)).count, 0);
}

// A single & marks a mnemonic and is dropped, and && stands for one &. Three labels at the same x,
// 40 rows apart, let one snapshot compare the stripped text with its literal spelling and with the
// raw one.
TEST_P(WidgetDraw, LabelMnemonicStripping) {
    auto stripped = make<GtkLabel>(40, 40, 300, 30);
    stripped->text = "S&ave && Quit";
    auto literal = make<GtkLabel>(40, 80, 300, 30);
    literal->text = "Save & Quit";
    literal->use_mnemonic = false;
    auto raw = make<GtkLabel>(40, 120, 300, 30);
    raw->text = "S&ave && Quit";
    raw->use_mnemonic = false;
    stripped->draw();
    literal->draw();
    raw->draw();

    Snapshot s = snap(0, 0, 400, 160);
    auto ink = ink_against(colors.window);
    // The masks have the same size and each starts at its own label's corner, so they are equal
    // only if the same glyphs sit at the same offsets.
    EXPECT_EQ(s.mask(40, 40, 340, 70, ink), s.mask(40, 80, 340, 110, ink)) << "'S&ave && Quit' shows 'Save & Quit'";
    Snapshot::Box shown = s.find(40, 40, 340, 70, ink);
    Snapshot::Box markers = s.find(40, 120, 340, 150, ink);
    ASSERT_FALSE(shown.empty);
    // The raw text has 13 characters against 11 after stripping, so its ink must reach farther to
    // the right.
    EXPECT_GT(markers.right, shown.right) << "without mnemonics the markers are drawn";
}

// A wrapped block is centred even when it is taller than the label. It then starts above the
// label's top, and a line that would cross the bottom is left out whole.
TEST_P(WidgetDraw, LabelBlockTallerThanTheLabel) {
    int inset = tsl_text_inset(style);
    // Room for one four-letter word and two pixels more, so each of the three words gets a line of
    // its own.
    auto label = make<GtkLabel>(40, 60, 2 * inset + width_of("HHHH") + 2, 30);
    label->text = "HHHH bbbb dddd";
    label->wrap = true;
    ASSERT_EQ(label->wrap_lines(style).size(), 3u);
    label->draw();
    int line_height = ascent() + descent() + 2;
    // With 15-pixel lines the block is 45 high in 30 rows: -15 * 0.5 is -7 after the cast, so it
    // starts at 53. The lines then start at 53, 68 and 83, and the third would end at 98, past the
    // label's bottom at 90.
    int top0 = 60 + static_cast<int>((30 - 3 * line_height) * 0.5);
    Snapshot s = snap(0, 0, 200, 140);
    Snapshot::Box ink = s.find(0, 0, 200, 140, ink_against(colors.window));
    ASSERT_FALSE(ink.empty);
    EXPECT_LT(ink.top, 60) << "the first line starts above the label";
    EXPECT_GE(ink.top, top0);
    // The ink has to end before the third line's first row, 83 in that example, and the next check
    // wants it beyond 68, where the second line begins.
    EXPECT_LT(ink.bottom, top0 + 2 * line_height) << "the third line would pass the bottom and is not drawn";
    EXPECT_GT(ink.bottom, top0 + line_height) << "the second line is drawn";
}

// The selection runs from sel_start up to but not including sel_end, so 1 and 3 cover "el". The
// highlight must match the text's advance widths to the pixel.
TEST_P(WidgetDraw, LabelSelectionHighlight) {
    auto label = make<GtkLabel>(40, 40, 300, 30);
    label->text = "Hello";
    label->selectable = true;
    label->sel_start = 1;
    label->sel_end = 3;
    label->draw();
    int inset = tsl_text_inset(style);
    int line_height = ascent() + descent() + 2;
    // Half of the spare height, as for a centred line: (30 - 15) / 2 is 7, so the line starts at
    // row 47.
    int top = 40 + (30 - line_height) / 2;
    int left = 40 + inset + width_of("H");
    int w = width_of("el");
    Snapshot s = snap(0, 0, 400, 100);
    // Looks for the highlight by its own colour. Glyphs drawn over it leave holes, but the
    // bounding box still shows the fill's outer edges.
    Snapshot::Box fill = s.find(0, 0, 400, 100, exactly(label->selection_color));
    ASSERT_FALSE(fill.empty);
    EXPECT_EQ(fill.left, left);
    EXPECT_EQ(fill.right, left + w - 1);
    // The fill leaves out the first and last row of the line. A 15-pixel line from row 47 is
    // filled from 48 to 60, which is ascent plus descent, 13 rows.
    EXPECT_EQ(fill.top, top + 1);
    EXPECT_EQ(fill.bottom, top + line_height - 2);

    // Wrapped text has no highlight.
    clear();
    label->wrap = true;
    label->text = "Hello there you";
    // Narrows the label by moving its right edge directly. Only "Hello" fits on a line now, so the
    // text wraps while sel_start and sel_end stay set.
    label->x2 = label->x + 2 * inset + width_of("Hello") + 2;
    ASSERT_GT(label->wrap_lines(style).size(), 1u);
    label->draw();
    EXPECT_TRUE(snap(0, 0, 400, 100).find(0, 0, 400, 100, exactly(label->selection_color)).empty);
}

// ---------------------------------------------------------------- button

TEST_P(WidgetDraw, ButtonPressedSwapAndFocusMark) {
    // An even height of 34 makes row 17 the middle. The points sampled there lie clear of the
    // rounded corners: x + 12 is plain body left of the short caption, x + 3 is where the focus
    // mark runs.
    const int x = 40, y = 40, w = 130, h = 34;
    auto button = make<GtkButton>(x, y, w, h);
    button->text = "Run";
    button->draw();
    Snapshot idle = snap(0, 0, 220, 120);
    EXPECT_COLOR(idle.at(x + 12, y + 17), body_color(colors.bg, h, 17), 1);
    EXPECT_COLOR(idle.at(x + 3, y + 17), body_color(colors.bg, h, 17), 1) << "no focus mark before the first press";
    EXPECT_COLOR(idle.at(x, y), colors.window, 12) << "the corner is cut off";
    if (!carded()) {
        EXPECT_COLOR(idle.at(x, y + 17), colors.border, 0) << "plain outline";
    }

    // Caption centred, in the foreground.
    int tw = width_of("Run");
    // The caption is centred by its advance width: for 21 pixels, (130 - 21) / 2 is 54, so it
    // starts at 94.
    int tx = x + (w - tw) / 2;
    // The search stays four pixels inside the button to leave out its outline. It measures against
    // the middle row's colour, and the wide ink threshold keeps the gradient's other rows from
    // counting as text.
    Snapshot::Box caption = idle.find(x + 4, y + 4, x + w - 4, y + h - 4, ink_against(body_color(colors.bg, h, 17)));
    ASSERT_FALSE(caption.empty);
    EXPECT_GE(caption.left, tx);
    EXPECT_LE(caption.right, tx + tw - 1);
    // Centres ascent and descent around the middle. With 11 and 2 the baseline is 40 + (34 + 11 -
    // 2) / 2, which is 61, and the lowest ink lies one row above it.
    int baseline = y + (h + ascent() - descent()) / 2;
    EXPECT_NEAR(caption.bottom, baseline - 1, 1);
    EXPECT_GT(idle.find(x + 4, y + 4, x + w - 4, y + h - 4, exactly(colors.fg, 40)).count, 5);

    // A press inside does two things the next picture must show: it puts the button in its pressed
    // state and gives it the focus.
    ASSERT_TRUE(button->on_button_press(x + 60, y + 17, 1));
    clear();
    button->draw();
    Snapshot pressed = snap(0, 0, 220, 120);
    EXPECT_COLOR(pressed.at(x + 12, y + 17), body_color(colors.bg_active, h, 17), 1) << "pressed swaps the background";
    // The focus mark runs three pixels inside the button. The left, top and right sides are each
    // sampled once, in the exact border colour.
    EXPECT_COLOR(pressed.at(x + 3, y + 17), colors.border, 0) << "focus mark";
    EXPECT_COLOR(pressed.at(x + 60, y + 3), colors.border, 0) << "focus mark, top edge";
    EXPECT_COLOR(pressed.at(x + w - 3, y + 17), colors.border, 0) << "focus mark, right edge";

    // The release is far to the right of the button, yet it is still accepted and must end the
    // pressed state. The focus is left as it was.
    ASSERT_TRUE(button->on_button_release(x + 500, y + 17, 1));
    clear();
    button->draw();
    Snapshot released = snap(0, 0, 220, 120);
    EXPECT_COLOR(released.at(x + 12, y + 17), body_color(colors.bg, h, 17), 1) << "released look after a release outside";
    EXPECT_COLOR(released.at(x + 3, y + 17), colors.border, 0) << "the focus mark stays";
}

// Combines two flags in one drawing: the extra outline in the border colour and the grey caption
// of a button that cannot be pressed.
TEST_P(WidgetDraw, ButtonOutlinedAndInsensitive) {
    const int x = 40, y = 40, w = 130, h = 34;
    auto button = make<GtkButton>(x, y, w, h);
    button->text = "MMM";
    button->outlined = true;
    button->sensitive = false;
    button->draw();
    Snapshot s = snap(0, 0, 220, 120);
    // The outline lies one pixel inside the edge, so both the left and the top side are sampled at
    // offset 1.
    EXPECT_COLOR(s.at(x + 1, y + 17), colors.border, 0) << "outline inset by one pixel";
    EXPECT_COLOR(s.at(x + 60, y + 1), colors.border, 0);
    EXPECT_GT(s.find(x + 4, y + 4, x + w - 4, y + h - 4, exactly(Srgb{140, 140, 140}, 30)).count, 5);
    // A tight tolerance of 8 shows that the caption was drawn in grey instead of having grey laid
    // over foreground text.
    EXPECT_EQ(s.find(x + 4, y + 4, x + w - 4, y + h - 4, exactly(colors.fg, 8)).count, 0);
}

// A caption wider than the button is shortened to the room between the insets, unlike a plain
// label, whose text may run past its edge.
TEST_P(WidgetDraw, ButtonCaptionIsFitted) {
    const int x = 40, y = 40, w = 60, h = 34;
    auto button = make<GtkButton>(x, y, w, h);
    button->text = "A caption far too long";
    button->draw();
    int inset = tsl_text_inset(style);
    // Asks the fitting function for the same room the button has: 56 pixels with an inset of 2, or
    // 32 with 14. The assertion after it makes sure the text really had to be cut.
    std::string fitted = xf::fit_text(style, button->text, w - 2 * inset);
    ASSERT_NE(fitted, button->text);
    Snapshot s = snap(0, 0, 200, 120);
    Snapshot::Box caption = s.find(x + 4, y + 4, x + w - 4, y + h - 4, ink_against(body_color(colors.bg, h, 17)));
    ASSERT_FALSE(caption.empty);
    EXPECT_GE(caption.left, x + inset);
    // The text room ends at x + w - inset, exclusive, so this is the last pixel the caption may
    // use.
    EXPECT_LE(caption.right, x + w - inset - 1);
}

// ---------------------------------------------------------------- entry

TEST_P(WidgetDraw, EntryCursorAndFocusOutline) {
    // The box spans x 40 to 339 and y 40 to 73. The short text leaves its right part empty, which
    // the click and the last cursor search rely on.
    const int x = 40, y = 40, w = 300, h = 34;
    auto entry = make<GtkEntry>(x, y, w, h);
    entry->base_color = colors.bg;
    entry->set_text("hello world");
    entry->draw();
    // The entry itself says where its text starts. Adding the advance of the whole text gives the
    // column where a cursor at the end is expected.
    int origin = entry->text_x();
    int cx = origin + width_of("hello world");
    Snapshot idle = snap(0, 0, 400, 120);
    EXPECT_COLOR(idle.at(x + 10, y + 6), body_color(colors.bg, h, 6), 1) << "box in base_color";
    EXPECT_COLOR(idle.at(cx + 1, y + 8), body_color(colors.bg, h, 8), 1) << "no cursor without focus";
    if (!carded()) {
        EXPECT_COLOR(idle.at(x, y + 17), colors.border, 0) << "plain outline without focus";
    }
    EXPECT_GT(idle.find(origin, y + 4, cx, y + h - 4, exactly(colors.fg, 40)).count, 10) << "text";

    // A click in the empty space right of the text gives the focus and puts the cursor after the
    // last of the 11 characters. The release ends the drag that the press could have begun.
    ASSERT_TRUE(entry->on_button_press(x + w - 20, y + 17, 1));
    ASSERT_TRUE(entry->on_button_release(1));
    ASSERT_EQ(entry->cursor, 11);
    clear();
    entry->draw();
    Snapshot focused = snap(0, 0, 400, 120);
    bool outline = false;
    // Any of the three columns around the left edge may hold the focus colour, since the outline
    // need not fall on the same column in each look.
    for (int dx = -1; dx <= 1; ++dx) outline |= near_color(focused.at(x + dx, y + 17), entry->focus_color, 2);
    EXPECT_TRUE(outline) << "focus outline in " << describe(entry->focus_color) << ", found "
                         << describe(focused.at(x, y + 17));
    // Searches three columns, cx - 1 to cx + 1, for the cursor's line. The two checks below want
    // it to reach at least from row 46 to row 68.
    Snapshot::Box line = focused.find(cx - 1, y, cx + 2, y + h, exactly(entry->cursor_color, 2));
    ASSERT_FALSE(line.empty) << "cursor in " << describe(entry->cursor_color);
    EXPECT_LE(line.top, y + 6);
    EXPECT_GE(line.bottom, y + h - 6);
    // Nothing in the cursor colour may appear in the rest of the box, so there is just the one
    // line at the end of the text.
    EXPECT_TRUE(focused.find(cx + 3, y + 4, x + w - 4, y + h - 4, exactly(entry->cursor_color, 2)).empty);
}

// Sets cursor and anchor directly, with the cursor before the anchor, so the selection is one made
// backwards. It must still be drawn from the lower to the higher position.
TEST_P(WidgetDraw, EntrySelection) {
    const int x = 40, y = 40, w = 300, h = 34;
    auto entry = make<GtkEntry>(x, y, w, h);
    entry->base_color = colors.bg;
    entry->set_text("hello world");
    entry->cursor = 0;
    entry->anchor = 5;
    // With this flag the selection shows only while the entry has the focus. The first drawing
    // checks that it is hidden and the second that it appears.
    entry->focused_selection_only = true;
    entry->draw();
    int origin = entry->text_x();
    // The selection covers bytes 0 to 4 of the text, so its right edge is the advance of "hello",
    // exclusive.
    int end = origin + width_of("hello");
    EXPECT_TRUE(snap(0, 0, 400, 120).find(0, 0, 400, 120, exactly(entry->selection_color, 1)).empty)
        << "focused_selection_only hides the selection without focus";

    entry->has_focus = true;
    clear();
    entry->draw();
    Snapshot s = snap(0, 0, 400, 120);
    Snapshot::Box fill = s.find(x, y, x + w, y + h, exactly(entry->selection_color, 1));
    ASSERT_FALSE(fill.empty);
    EXPECT_EQ(fill.left, origin);
    EXPECT_EQ(fill.right, end - 1);
    // The fill keeps four rows free at the top and at the bottom of the box: rows 44 to 69 of a
    // box from 40 to 73.
    EXPECT_EQ(fill.top, y + 4);
    EXPECT_EQ(fill.bottom, y + h - 5);
    EXPECT_COLOR(s.at(end + 2, y + 6), body_color(colors.bg, h, 6), 1);
    // Ink far from the selection colour inside the fill proves the order of drawing; a fill
    // painted after the text would have covered it.
    EXPECT_GT(s.find(origin, y + 4, end, y + h - 4, ink_against(entry->selection_color)).count, 10)
        << "the text is drawn over the selection";
}

// With no text the entry shows its placeholder from the same origin the text would use, and
// gaining the focus does not take it away.
TEST_P(WidgetDraw, EntryPlaceholder) {
    const int x = 40, y = 40, w = 300, h = 34;
    auto entry = make<GtkEntry>(x, y, w, h);
    entry->base_color = colors.bg;
    entry->set_text("");
    entry->draw();
    int origin = entry->text_x();
    int pw = width_of(entry->placeholder);
    Snapshot s = snap(0, 0, 400, 120);
    // Rows clear of the box's rounded corners (radius 17 at this width in the card look).
    Snapshot::Box shown = s.find(x + 4, y + 8, x + w - 4, y + h - 8, ink_against(body_color(colors.bg, h, 17)));
    ASSERT_FALSE(shown.empty) << "placeholder shown while empty";
    EXPECT_GE(shown.left, origin);
    // The placeholder must fit its own advance width from the origin, which also shows that it is
    // drawn whole and not shifted.
    EXPECT_LE(shown.right, origin + pw - 1);
    EXPECT_GT(s.find(origin, y + 4, origin + pw, y + h - 4, exactly(entry->placeholder_color, 40)).count, 10);

    // Focused and empty: the placeholder stays and the cursor sits at the origin.
    entry->has_focus = true;
    clear();
    entry->draw();
    Snapshot f = snap(0, 0, 400, 120);
    Snapshot::Box line = f.find(origin - 1, y, origin + 2, y + h, exactly(entry->cursor_color, 2));
    ASSERT_FALSE(line.empty);
    EXPECT_LE(line.top, y + 6);
    EXPECT_GE(line.bottom, y + h - 6);
    // Starts two pixels after the origin so that the cursor's line there is not searched along
    // with the placeholder.
    EXPECT_GT(f.find(origin + 2, y + 4, origin + pw, y + h - 4, exactly(entry->placeholder_color, 40)).count, 10);
}

// Covers what the entry draws in place of its text: stars while masked, the real characters once
// revealed, and the visible end of a text that is scrolled.
TEST_P(WidgetDraw, EntryMaskedAndScrolled) {
    const int x = 40, y = 40, w = 300, h = 34;
    auto masked = make<GtkEntry>(x, y, w, h);
    masked->base_color = colors.bg;
    masked->set_text("abc");
    masked->masked = true;
    auto stars = make<GtkEntry>(x, y + 50, w, h);
    stars->base_color = colors.bg;
    // The reference is an entry that really contains three stars, one for each byte of "abc",
    // placed 50 rows lower so both fit in one snapshot.
    stars->set_text("***");
    masked->draw();
    stars->draw();
    Snapshot s = snap(0, 0, 400, 160);
    auto ink = ink_against(body_color(colors.bg, h, 17));
    int origin = masked->text_x();
    // Compares equal rectangles 50 rows apart. One origin serves both because the entries share x
    // and width; eight rows are left out at the top and bottom to stay clear of the rim.
    EXPECT_EQ(s.mask(origin, y + 8, origin + 40, y + h - 8, ink), s.mask(origin, y + 58, origin + 40, y + 50 + h - 8, ink));

    // Revealed, the masked entry shows its real bytes.
    clear();
    masked->reveal = true;
    auto plain_text = make<GtkEntry>(x, y + 50, w, h);
    plain_text->base_color = colors.bg;
    plain_text->set_text("abc");
    masked->draw();
    plain_text->draw();
    Snapshot r = snap(0, 0, 400, 160);
    EXPECT_EQ(r.mask(origin, y + 8, origin + 40, y + h - 8, ink),
              r.mask(origin, y + 58, origin + 40, y + 50 + h - 8, ink));
    // The revealed text must differ from the stars seen before. Without this, two blank rectangles
    // could satisfy the equality checks above.
    EXPECT_NE(r.mask(origin, y + 8, origin + 40, y + h - 8, ink), s.mask(origin, y + 8, origin + 40, y + h - 8, ink));

    // A long text scrolled to its end: bytes left of the box are not drawn.
    clear();
    auto entry = make<GtkEntry>(x, y, 120, h);
    entry->base_color = colors.bg;
    entry->set_text(std::string(60, 'M'));
    // Sixty wide letters cannot fit in 120 pixels, so set_text must have scrolled the view to its
    // end. The checks below mean nothing for an unscrolled entry.
    ASSERT_GT(entry->scroll_x, 0);
    entry->draw();
    Snapshot l = snap(0, 0, 400, 120);
    // A byte partly inside is drawn whole, so only pixels farther out than one byte are clear.
    EXPECT_TRUE(l.find(0, y + 6, x - 10, y + h - 6, ink).empty) << "nothing left of the box";
    // Something must be drawn inside the box, or the empty area to its left would prove nothing.
    EXPECT_FALSE(l.find(x, y + 6, x + 120, y + h - 6, ink).empty);
}

// ---------------------------------------------------------------- spin button

TEST_P(WidgetDraw, SpinButtonTextAndArrows) {
    const int x = 40, y = 40, w = 90, h = 34;
    auto spin = make<GtkSpinButton>(x, y, w, h);
    spin->base_color = colors.bg;
    spin->set_range(1, 100);
    spin->set_value(10);
    spin->draw();
    // For this box x2 is 130, y2 is 74 and mid is 57, the row of the divider between the two arrow
    // halves.
    int x2 = x + w, y2 = y + h, mid = (y + y2) / 2;
    Snapshot s = snap(0, 0, 200, 120);
    // The arrow column is measured from the right edge: its separator lies 22 pixels in, and two
    // pixels further right its own background shows.
    EXPECT_COLOR(s.at(x2 - 20, y + 4), colors.bg_active, 0) << "arrow column";
    EXPECT_COLOR(s.at(x2 - 22, y + 10), colors.border, 0) << "separator";
    EXPECT_COLOR(s.at(x2 - 4, mid), colors.border, 0) << "divider";
    // Each arrow is centred 12 pixels from the right edge and a quarter of the height from its end
    // of the box. With h 34, h / 4 is 8, so the up arrow has its tip on row 47 and its base on row
    // 51; for the down arrow 3 * h / 4 is 25, with the base on row 62 and the tip on row 66.
    EXPECT_COLOR(s.at(x2 - 12, y + h / 4 + 3), colors.fg, 0) << "base of the up arrow";
    EXPECT_COLOR(s.at(x2 - 12, y + h / 4 - 1), colors.fg, 0) << "tip of the up arrow";
    EXPECT_COLOR(s.at(x2 - 16, y + h / 4 - 1), colors.bg_active, 0) << "the tip is narrow";
    EXPECT_COLOR(s.at(x2 - 12, y + 3 * h / 4 - 3), colors.fg, 0) << "base of the down arrow";
    EXPECT_COLOR(s.at(x2 - 12, y + 3 * h / 4 + 1), colors.fg, 0) << "tip of the down arrow";
    // The number is aligned to the right and ends 28 pixels from the box's edge, six short of the
    // separator.
    int text_right = x2 - 28;
    // Ends at x2 - 23, just before the separator, whose colour would otherwise count as text.
    Snapshot::Box text = s.find(x + 2, y + 4, x2 - 23, y2 - 4, ink_against(body_color(colors.bg, h, 17)));
    ASSERT_FALSE(text.empty);
    EXPECT_LE(text.right, text_right - 1);
    EXPECT_GE(text.right, text_right - 3);
    EXPECT_GE(text.left, text_right - width_of("10"));

    // A click left of the number puts the cursor at position 0, so the line is expected in front
    // of the digits and not at the edge of the box.
    ASSERT_TRUE(spin->on_button_press(x + 10, y + 17, 1));
    EXPECT_EQ(spin->cursor, 0);
    clear();
    spin->draw();
    Snapshot focused = snap(0, 0, 200, 120);
    int cx = text_right - width_of("10");
    Snapshot::Box line = focused.find(cx - 1, y, cx + 2, y2, exactly(spin->cursor_color, 2));
    ASSERT_FALSE(line.empty) << "cursor before the text";
    EXPECT_LE(line.top, y + 6);
    EXPECT_GE(line.bottom, y2 - 6);
    bool outline = false;
    for (int dx = -1; dx <= 1; ++dx) outline |= near_color(focused.at(x + dx, y + 17), spin->focus_color, 2);
    EXPECT_TRUE(outline) << "focus outline";

    // The base of the up arrow is sampled once more, at the same point, so the only thing that
    // changed is the sensitive flag.
    spin->sensitive = false;
    clear();
    spin->draw();
    Snapshot dim = snap(0, 0, 200, 120);
    EXPECT_COLOR(dim.at(x2 - 12, y + h / 4 + 3), spin->insensitive_arrow_color, 0);
}

// ---------------------------------------------------------------- list view

TEST_P(WidgetDraw, ListReportHeaderRowsAndGrid) {
    // The default list has six rows. With 18 pixels each they end well above the bottom at h 200,
    // which leaves bare background to sample below them.
    const int x = 20, y = 40, w = 600, h = 200;
    auto list = make<TListView>(x, y, w, h);
    if (theme) list->selection_color = to_srgb(theme->selection);
    list->columns.clear();
    list->add_column("Name", 130);
    list->add_column("Size", 70);
    list->add_column("Tiny", 15);
    list->add_column("Type", 110);
    // Gives each row a cell for the new third column, so that the cells after it stay under
    // "Type". A row needs at least two cells already for this position to exist.
    for (auto& row : list->rows) row.insert(row.begin() + 2, "tiny cell");
    // Far wider than the 70-pixel column, to show the cut at the cell's end.
    list->rows[0][1] = "a size text far too long";
    list->selected = 1;
    list->draw();
    Snapshot s = snap(0, 0, 700, 300);
    const int x2 = x + w;
    // The top of a row: the header takes 20 pixels, two more follow, and the rows are 18 apart.
    // Row 1 of this list starts at 40 + 22 + 18, which is 80.
    auto row_top = [&](int i) { return y + 20 + 2 + i * 18; };

    // Widget background and outline.
    EXPECT_COLOR(s.at(x2 - 10, row_top(7)), list->background_color, 0);
    EXPECT_COLOR(s.at(x, y + 100), colors.border, 0);
    EXPECT_COLOR(s.at(x2 - 1, y + 100), colors.border, 0);
    EXPECT_COLOR(s.at(x + 300, y + h - 1), colors.border, 0);

    // Header cell: polished surface, title inside it.
    int left = x + 2;
    // The header's surface is 19 rows high and starts one below the list's top, so y + 5 is its
    // row 4. The point 100 pixels in is right of the short title.
    EXPECT_COLOR(s.at(left + 100, y + 5), body_color(colors.bg, 19, 4), 1) << "header surface";
    Snapshot::Box title = s.find(left + 3, y + 4, left + 127, y + 18, exactly(colors.fg, 25));
    ASSERT_FALSE(title.empty);
    // Titles and cells both start five pixels after the left edge of their column.
    EXPECT_GE(title.left, left + 5);
    EXPECT_LE(title.right, left + 5 + width_of("Name") - 1);

    // The selected row is filled across the widget, the others are not.
    EXPECT_COLOR(s.at(x2 - 10, row_top(1) + 2), list->selection_color, 0);
    // Sampled at the left end as well, in front of the cell text, to show that the fill spans the
    // row and not just one cell.
    EXPECT_COLOR(s.at(x + 2, row_top(1) + 9), list->selection_color, 0);
    EXPECT_COLOR(s.at(x2 - 10, row_top(2) + 2), list->background_color, 0);
    EXPECT_COLOR(s.at(x2 - 10, row_top(3) + 2), list->background_color, 0);

    // A grid line under each row, not past the last one.
    for (int i = 1; i < 6; ++i) EXPECT_COLOR(s.at(x2 - 10, row_top(i) + 18), list->grid_color, 0) << "row " << i;
    EXPECT_COLOR(s.at(x + 2, row_top(2) + 18), list->grid_color, 0);
    // Row 6 does not exist, so no line may follow where it would have ended.
    EXPECT_COLOR(s.at(x2 - 10, row_top(6) + 18), list->background_color, 0);

    // Cells: the 15-pixel column stays empty; a long cell is cut to its room.
    auto ink = [&](Srgb c) {
        // Text is what lies far from both row backgrounds and from the grid colour. Otherwise the
        // selected row's fill or a grid line would count as ink.
        return color_distance(c, list->background_color) > 150 && color_distance(c, list->selection_color) > 150 &&
               color_distance(c, list->grid_color) > 60;
    };
    int tiny_left = x + 2 + 130 + 70;
    // A column of 15 pixels has too little room, so none of its six cells may show any text, not
    // even a fragment.
    EXPECT_TRUE(s.find(tiny_left, row_top(0), tiny_left + 15, row_top(6), ink).empty);
    int size_left = x + 2 + 130;
    Snapshot::Box size_cell = s.find(size_left, row_top(0), size_left + 70, row_top(0) + 17, ink);
    ASSERT_FALSE(size_cell.empty);
    // The text starts 5 pixels in and may use the column's width less 8, so 62 of the 70 pixels;
    // this is the last of them.
    EXPECT_LE(size_cell.right, size_left + 5 + 62 - 1);
    Snapshot::Box name_cell = s.find(left, row_top(2), left + 130, row_top(2) + 17, ink);
    ASSERT_FALSE(name_cell.empty);
    EXPECT_GE(name_cell.left, left + 5);
    EXPECT_LE(name_cell.right, left + 5 + width_of("gamma.cpp") - 1);
}

// Names are drawn as their characters: accents, CJK, an emoji and bytes
// that are no UTF-8, in the File column of the report, at known rows.
TEST_P(WidgetDraw, ListCellsShowCharacters) {
    // Twenty-two rows have to be visible at once: 22 + 22 * 18 is 418, which just fits in a height
    // of 420.
    const int x = 20, y = 20, w = 600, h = 420;
    auto list = make<TListView>(x, y, w, h);
    list->columns.clear();
    list->add_column("File", 278);
    list->add_column("Short", 60);
    const std::string e_acute = "\xC3\xA9";
    const std::string replacement = "\xEF\xBF\xBD";
    // Twelve two-byte characters, too wide for the 60-pixel column. A cut made by bytes could fall
    // inside one of them.
    const std::string many_e_acute = e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute +
                                     e_acute + e_acute + e_acute + e_acute;
    list->rows = {
        {"eee.bin"},
        {"\xC3\xA9t\xC3\xA9.bin"},
        {replacement + ".bin"},
        {"\xFF.bin"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
        {"smile\xF0\x9F\x98\x80.png"},
        {"smile" + replacement + ".png"},
        {"", many_e_acute},
    };
    // The shortened cell is compared with each candidate drawn whole.
    for (int kept = 0; kept <= 12; ++kept) {
        // Builds the strings a correct cut could give, from none to twelve characters plus the two
        // dots. The candidate with kept characters ends up in row 8 + kept.
        std::string candidate;
        for (int i = 0; i < kept; ++i) candidate += e_acute;
        list->rows.push_back({candidate + ".."});
    }
    // Three characters of the Private Use Area, which no face has: the box glyph.
    const int boxes_row = static_cast<int>(list->rows.size());
    list->rows.push_back({"\xEE\x80\x80\xEE\x80\x80\xEE\x80\x80.txt"});
    // No row is selected, so the cells have the same background and their masks can be compared.
    list->selected = -1;
    list->draw();
    Snapshot s = snap(0, 0, 700, 600);
    auto row_top = [&](int i) { return y + 20 + 2 + i * 18; };
    auto ink = [&](Srgb c) { return color_distance(c, list->background_color) > 150; };
    const int file_left = x + 2, short_left = x + 2 + 278;
    // The ink pattern of one cell, 17 rows high to leave out the grid line below it. Masks of
    // equal width can be compared across rows and columns.
    auto cell = [&](int row, int left, int width) {
        return s.mask(left, row_top(row), left + width, row_top(row) + 17, ink);
    };
    auto box = [&](int row) { return s.find(file_left, row_top(row), file_left + 278, row_top(row) + 17, ink); };

    const Snapshot::Box eee = box(0), ete = box(1);
    ASSERT_FALSE(eee.empty);
    ASSERT_FALSE(ete.empty);
    EXPECT_EQ(ete.left, eee.left);
    // An accented e is as wide as a plain one in this fixed-width font. Drawing the two UTF-8
    // bytes as two characters would make the text wider.
    EXPECT_EQ(ete.right, eee.right) << "the ink of \"été.bin\" is as wide as that of \"eee.bin\"";
    EXPECT_NE(cell(1, file_left, 278), cell(0, file_left, 278)) << "the accents are drawn";
    // Row 3 holds a lone invalid byte and row 2 the replacement character itself; the two must
    // look the same.
    EXPECT_EQ(cell(3, file_left, 278), cell(2, file_left, 278)) << "a byte that is no UTF-8 shows as U+FFFD";
    EXPECT_FALSE(box(4).empty) << "CJK";
    EXPECT_FALSE(box(5).empty) << "emoji";
    EXPECT_FALSE(box(boxes_row).empty) << "characters no face has";
#ifndef _WIN32
    // Core fonts index 16 bits: a character beyond them is drawn as U+FFFD.
    EXPECT_EQ(cell(5, file_left, 278), cell(6, file_left, 278));
    // The misc-fixed face has no CJK; its fallback face draws the ideographs,
    // twice as wide, and ".txt" follows them.
    EXPECT_NE(cell(4, file_left, 278), cell(boxes_row, file_left, 278)) << "CJK drawn as the box glyph";
    const Snapshot::Box cjk = box(4), boxes = box(boxes_row);
    // Measures UTF-8 text by its byte length, with the call that knows the fallback faces' widths.
    const auto text_width = [&](const char* text) {
        return TSLXTextWidth(style.font, text, static_cast<int>(std::string(text).size()));
    };
    EXPECT_GT(text_width("\xE6\x97\xA5"), text_width("x"));
    // Both texts are three special characters followed by ".txt", so their right ends differ by
    // three times the difference in width. With 12 pixels against 6, that is 18.
    EXPECT_EQ(cjk.right - boxes.right, 3 * (text_width("\xE6\x97\xA5") - text_width("\xEE\x80\x80")));
#endif
    // The shortened cell ends in ".." after whole characters only.
    const std::vector<std::string> shortened = cell(7, short_left, 60);
    // Stays -1 if no candidate looks like the shortened cell, which is what half a character at
    // the cut would lead to. A match with at least one character kept is required.
    int matches = -1;
    for (int kept = 0; kept <= 12; ++kept)
        if (cell(8 + kept, file_left, 60) == shortened) matches = kept;
    EXPECT_GE(matches, 1) << "the shortened cell is some whole characters and \"..\"";
}

// Bidirectional controls in a name are shown as marks, so that a name
// cannot pose as another by reordering its own end: each row is drawn as the
// row below it, whose text spells the marks out.
TEST_P(WidgetDraw, ListCellsShowBidiControlsAsMarks) {
    const int x = 20, y = 20, w = 600, h = 240;
    auto list = make<TListView>(x, y, w, h);
    list->columns.clear();
    list->add_column("File", 560);
    // Rows come in pairs: the raw controls, then the same text with the marks written out. The
    // second pair holds eleven more controls, and ends in a dash and a zero-width joiner. Their
    // bytes begin like those of several controls, yet they must pass unchanged.
    list->rows = {
        {"invoice\xE2\x80\xAEgnp.exe"},
        {"invoice<RLO>gnp.exe"},
        {"a\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9z \xE2\x80\x94\xE2\x80\x8D"},
        {"a<ALM><LRM><RLM><LRE><RLE><PDF><LRO><LRI><RLI><FSI><PDI>z \xE2\x80\x94\xE2\x80\x8D"},
    };
    list->selected = -1;
    list->draw();
    Snapshot s = snap(0, 0, 700, 300);
    auto ink = [&](Srgb c) { return color_distance(c, list->background_color) > 150; };
    // The whole column's ink in one row, without the grid line. It is wide enough for the longest
    // spelled-out row, so a difference at the end is seen too.
    auto cell = [&](int row) {
        const int top = y + 20 + 2 + row * 18;
        return s.mask(x + 2, top, x + 2 + 560, top + 17, ink);
    };
    EXPECT_EQ(cell(0), cell(1)) << "the right-to-left override";
    EXPECT_EQ(cell(2), cell(3)) << "every control, and the characters around them unchanged";
    // Asks the replacing function directly: text without controls comes back byte for byte the
    // same, even with a multi-byte character in it.
    EXPECT_EQ(tsl_visible_controls("plain \xE2\x80\x94 text"), "plain \xE2\x80\x94 text");
}

// A 100 KB text in the entry: scrolled to its end it shows what its last
// characters alone show there.
TEST_P(WidgetDraw, EntryLongTextShowsItsEnd) {
    std::string tail = "/music/\xC3\xA9t\xC3\xA9/chanson-\xE6\x97\xA5.flac";
    std::string long_text;
    while (long_text.size() < 100000) long_text += "/d\xC3\xA9j\xC3\xA0-vu";
    long_text += tail;
    auto whole = make<GtkEntry>(20, 20, 400, 34);
    // Same width and x as the long entry, 60 rows lower.
    auto alone = make<GtkEntry>(20, 80, 400, 34);
    whole->set_text(long_text);
    // Eighty leading characters make this entry scroll as well, so in both the text's end lies at
    // the same place in the box.
    alone->set_text(std::string(80, 'x') + tail);
    ASSERT_GT(whole->scroll_x, 0);
    ASSERT_GT(alone->scroll_x, 0);
    whole->draw();
    alone->draw();
    Snapshot s = snap(0, 0, 460, 140);
    auto ink = ink_against(colors.window);
    // The right part of the box, where the tail shows, away from the rim.
    EXPECT_EQ(s.mask(270, 28, 410, 46, ink), s.mask(270, 88, 410, 106, ink));
    EXPECT_FALSE(s.find(220, 28, 410, 46, ink).empty);

    // Typing at the end of it keeps the same picture one character further.
    whole->has_focus = alone->has_focus = true;
    // The typed character comes from the second argument, here two bytes long. Both entries still
    // have their cursor at the end, so both must scroll on by the same amount.
    whole->on_key('a', "\xC3\xA9");
    alone->on_key('a', "\xC3\xA9");
    clear();
    whole->draw();
    alone->draw();
    Snapshot typed = snap(0, 0, 460, 140);
    EXPECT_EQ(typed.mask(270, 28, 410, 46, ink), typed.mask(270, 88, 410, 106, ink));
}

// The sort marker: a small triangle of the text colour at the right end of
// the marked column's header, pointing up or down, and nowhere else.
TEST_P(WidgetDraw, ListHeaderSortMarker) {
    const int x = 20, y = 40, w = 600, h = 100;
    // Column -1 means that no column is marked; the first case then expects every header to be
    // empty at the marker's place.
    struct Case {
        const char* name;
        int column;
        bool up;
    };
    const Case cases[] = {{"none", -1, false}, {"Size, up", 1, true}, {"Size, down", 1, false}, {"Type, up", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        auto list = make<TListView>(x, y, w, h);
        list->marked_column = c.column;
        list->marker_up = c.up;
        list->draw();
        Snapshot s = snap(0, 0, 700, 200);
        int left = x + 2;
        // Looks at each header, not just the marked one, so a marker drawn in a wrong column is
        // found.
        for (int column = 0; column < static_cast<int>(list->columns.size()); ++column) {
            const int right = left + list->columns[column].width;
            // Right of the titles and away from the cell's rounded rim.
            Snapshot::Box marker = s.find(right - 16, y + 6, right - 4, y + 16, exactly(colors.fg, 0));
            if (column != c.column) {
                EXPECT_TRUE(marker.empty) << "column " << column << " is marked";
            } else {
                ASSERT_FALSE(marker.empty);
                EXPECT_EQ(marker.right - marker.left + 1, 7);
                EXPECT_EQ(marker.bottom - marker.top + 1, 4);
                // The rows of the triangle have 1, 3, 5 and 7 pixels, 16 in all. Together with the
                // 7 by 4 box this rules out a filled block or a ragged shape.
                EXPECT_EQ(marker.count, 1 + 3 + 5 + 7);
                const int middle = (marker.left + marker.right) / 2;
                // Pointing up, the single pixel is in the top row and the wide row at the bottom;
                // pointing down it is the other way round.
                const int apex = c.up ? marker.top : marker.bottom;
                const int base = c.up ? marker.bottom : marker.top;
                EXPECT_COLOR(s.at(middle, apex), colors.fg, 0);
                // The corner of the box in the apex row must be free, while the corner in the base
                // row is filled. That tells up from down.
                EXPECT_FALSE(exactly(colors.fg, 0)(s.at(marker.left, apex))) << "the apex is one pixel";
                EXPECT_COLOR(s.at(marker.left, base), colors.fg, 0);
            }
            left = right;
        }
    }
}

// Checks that a key press at the end brings the last row into view, and that an insensitive list
// keeps its selection fill while its text changes colour.
TEST_P(WidgetDraw, ListScrolledAndInsensitive) {
    const int x = 20, y = 40, w = 600, h = 100;  // four rows visible
    auto list = make<TListView>(x, y, w, h);
    // The header and the space around the rows take 24 of the 100 pixels; the remaining 76 hold
    // four whole rows of 18.
    ASSERT_EQ(list->visible_rows(), 4);
    list->selected = 5;
    list->has_focus = true;
    ASSERT_TRUE(list->on_key(tsl_key::kDown));  // stays on the last row and scrolls to it
    // Six rows with four visible: the last one, row 5, is in view when row 2 is at the top.
    EXPECT_EQ(list->top_row, 2);
    list->sensitive = false;
    list->draw();
    Snapshot s = snap(0, 0, 700, 200);
    // Row 5 is the fourth row on the screen, three row heights below the first: 40 + 22 + 54 is
    // 116.
    int last_top = y + 22 + 3 * 18;
    EXPECT_COLOR(s.at(x + w - 10, last_top + 2), list->selection_color, 0) << "row 5 is the last visible row";
    EXPECT_GT(s.find(x + 2, y + 22, x + w, y + h - 2, exactly(list->insensitive_color, 30)).count, 10);
    EXPECT_EQ(s.find(x + 2, y + 22, x + w - 2, y + h - 2, exactly(colors.fg, 8)).count, 0)
        << "no row in the sensitive colour";
}

// Goes through the other three layouts of the same list. Modes 1 and 2 have one row per line with
// small or larger icons and no header; mode 0 lays the rows out as a grid of tiles.
TEST_P(WidgetDraw, ListRowViewsAndIconGrid) {
    const int x = 20, y = 40, w = 400, h = 200;
    auto list = make<TListView>(x, y, w, h);
    list->selected = 2;
    for (int mode : {1, 2}) {
        SCOPED_TRACE("view " + std::to_string(mode));
        clear();
        list->view_mode = mode;
        list->draw();
        // Rows are 30 pixels apart in mode 2 and 20 in mode 1, starting two below the top. Row 2
        // therefore starts at 102 or at 82.
        int pitch = mode == 2 ? 30 : 20;
        int top = y + 2 + 2 * pitch;
        Snapshot s = snap(0, 0, 500, 300);
        EXPECT_COLOR(s.at(x + w - 10, top + 1), list->selection_color, 0);
        EXPECT_COLOR(s.at(x + w - 10, top + pitch), list->background_color, 0);
        // The icon is a filled square, 6 pixels from the left: 22 wide and 4 down in mode 2, 14
        // wide and 3 down in mode 1. Its middle is sampled, so the expected colour is that of row
        // icon / 2.
        int icon = mode == 2 ? 22 : 14, offset = mode == 2 ? 4 : 3;
        EXPECT_COLOR(s.at(x + 6 + icon / 2, y + 2 + offset + icon / 2), body_color(colors.bg, icon, icon / 2), 1)
            << "the first row's icon";
        int text_x = mode == 2 ? x + 34 : x + 26;
        // The search begins just after the icon, so that its outline is not taken for the name.
        Snapshot::Box name = s.find(x + 6 + icon + 1, y + 2, x + w - 4, y + 2 + pitch, exactly(colors.fg, 40));
        ASSERT_FALSE(name.empty);
        EXPECT_GE(name.left, text_x);
    }

    clear();
    list->view_mode = 0;
    list->draw();
    Snapshot g = snap(0, 0, 500, 300);
    // Five cells per line; row 2 is the third cell of the first line.
    ASSERT_EQ(list->cells_per_line(), 5);
    // Cells are 78 pixels apart and start four inside the list, so the third cell's left edge is
    // at 20 + 4 + 156, which is 180.
    int cell_left = x + 4 + 2 * 78, cell_top = y + 4;
    EXPECT_COLOR(g.at(cell_left + 2, cell_top + 2), list->selection_color, 0);
    // The far corner of the selection fill. Together with the point above it shows a cell 74 wide
    // and 62 high, smaller than the 78 by 66 pitch.
    EXPECT_COLOR(g.at(cell_left + 73, cell_top + 61), list->selection_color, 0);
    // The tile is 34 rows high and starts three below the cell's top, so this is its row 17.
    EXPECT_COLOR(g.at(cell_left + 37, cell_top + 20), body_color(colors.bg, 34, 17), 1) << "tile";
    // Row 5 opens the second line; cells that would pass the bottom are not drawn.
    EXPECT_COLOR(g.at(x + 4 + 37, y + 4 + 66 + 20), body_color(colors.bg, 34, 17), 1);
    Snapshot::Box caption = g.find(cell_left, cell_top + 40, cell_left + 74, cell_top + 62, exactly(colors.fg, 40));
    ASSERT_FALSE(caption.empty);
    int cw = width_of("gamma.cpp");
    // The name is centred under the tile: at 63 pixels wide, (74 - 63) / 2 leaves 5 at its left.
    EXPECT_GE(caption.left, cell_left + (74 - cw) / 2);
    EXPECT_LE(caption.right, cell_left + (74 - cw) / 2 + cw - 1);
}

// The rectangles do not overlap, so if one widget did draw, the pixels would show which.
TEST_P(WidgetDraw, InvisibleWidgetsDrawNothing) {
    auto label = make<GtkLabel>(20, 20, 100, 30);
    auto button = make<GtkButton>(20, 60, 100, 30);
    auto entry = make<GtkEntry>(20, 100, 100, 30);
    auto spin = make<GtkSpinButton>(20, 140, 100, 30);
    auto list = make<TListView>(150, 20, 300, 200);
    label->visible = button->visible = entry->visible = spin->visible = list->visible = false;
    label->draw();
    button->draw();
    entry->draw();
    spin->draw();
    list->draw();
    Snapshot s = snap(0, 0, 500, 260);
    // Counts every pixel that differs at all from the background, over an area that contains all
    // five widgets.
    EXPECT_EQ(s.find(0, 0, 500, 260, [&](Srgb c) { return !near_color(c, colors.window, 0); }).count, 0);
}

// ---------------------------------------------------------------- scrolling and layout

// The application's table with rows that fit: scrolling switched on, a
// stretch column that the columns already fill and a middle-shortened
// column whose cells fit change not one pixel.
TEST_P(WidgetDraw, ListThatFitsDrawsAsBefore) {
    // Eleven rows fit: 232 less 24 leaves 208 pixels, and 11 * 18 is 198.
    const int x = 20, y = 40, w = 920, h = 232;
    // Builds the same table each time, so the only differences between the two drawings are the
    // three options set later.
    auto make_table = [&] {
        auto list = make<TListView>(x, y, w, h);
        if (theme) list->selection_color = to_srgb(theme->selection);
        list->columns.clear();
        const std::pair<const char*, int> columns[] = {
            {"Size", 95}, {"Age", 60}, {"Type", 112}, {"File", 278}, {"Parent dir", 375}};
        for (auto& c : columns) list->add_column(c.first, c.second);
        list->rows.clear();
        for (int i = 0; i < 11; ++i)
            list->rows.push_back({std::to_string(i) + ".0 KiB", "3d", "bin", "file" + std::to_string(i) + ".bin",
                                  "/root/sandpile/dir" + std::to_string(i)});
        // Stands in the stretch column and is cut at its end in both drawings. That column is not
        // the one set to shorten in the middle.
        list->rows[4][4] = std::string(200, 'p');  // cut at its end in both
        list->selected = 3;
        list->marked_column = 0;
        return list;
    };
    auto plain = make_table();
    plain->draw();
    Snapshot before = snap(0, 0, 960, 300);

    clear();
    auto scrolling = make_table();
    scrolling->scrollable = true;
    // The columns add up to 920, more than the 916 pixels inside the outline, so there is no spare
    // room for this column to take.
    scrolling->stretch_column = 4;
    scrolling->columns[3].shorten_middle = true;
    // The comparison needs a list without a bar, since a bar would take room from the rows and
    // change the picture.
    ASSERT_FALSE(scrolling->scroll_bar().shown);
    scrolling->draw();
    Snapshot after = snap(0, 0, 960, 300);
    const auto any = [](Srgb) { return true; };
    int differing = 0;
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < 960; ++xx)
            if (!near_color(before.at(xx, yy), after.at(xx, yy), 0)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(before.mask(x, y, x + w, y + h, any).size(), static_cast<size_t>(h));
}

// With more rows than fit: the trough beside the rows, its grid-coloured
// edge, the thumb where the view is, rows and cells that stop at the bar.
TEST_P(WidgetDraw, ListScrollBar) {
    const int x = 20, y = 40, w = 600, h = 200;  // nine rows visible
    auto list = make<TListView>(x, y, w, h);
    if (theme) list->selection_color = to_srgb(theme->selection);
    list->scrollable = true;
    // The three default columns take 310 pixels, so this one starts inside the list and would end
    // far outside it.
    list->add_column("Wide", 400);  // from x + 2 + 310, past the bar
    list->rows.clear();
    for (int i = 0; i < 30; ++i) list->rows.push_back({"row" + std::to_string(i), "1 KB", "Data", std::string(80, 'w')});
    list->selected = 1;
    ASSERT_EQ(list->visible_rows(), 9);
    const TListView::ScrollBar bar = list->scroll_bar();
    ASSERT_TRUE(bar.shown);
    // The bar is 12 pixels wide and lies just inside the two pixels kept free at the right edge:
    // 620 - 14 is 606.
    ASSERT_EQ(bar.left, x + w - 2 - 12);
    ASSERT_EQ(bar.top, y + 22);
    ASSERT_EQ(bar.bottom, y + h - 2);
    ASSERT_EQ(bar.thumb_top, bar.top);
    // The thumb takes the visible share of the bar's 176 pixels: 176 * 9 / 30 is 52 in whole
    // numbers, so it ends at 62 + 52, row 114.
    ASSERT_EQ(bar.thumb_bottom, bar.top + 176 * 9 / 30);
    list->draw();
    Snapshot s = snap(0, 0, 700, 300);
    const Srgb background = list->background_color, selection = list->selection_color;
    // A column well inside the thumb. The trough, the rim and the fill are told apart by moving up
    // and down along it.
    const int thumb_x = bar.left + 5;
    EXPECT_COLOR(s.at(thumb_x, bar.top + 20), selection, 0) << "the thumb";
    EXPECT_COLOR(s.at(bar.left + 4, bar.top + 20), selection, 0) << "the thumb's left column";
    EXPECT_COLOR(s.at(bar.right - 4, bar.top + 20), selection, 0) << "the thumb's right column";
    // From the edge inwards there is background, then one pixel of rim in the grid colour, then
    // the fill. Both sides are checked, as are the top and bottom rims.
    EXPECT_COLOR(s.at(bar.left + 3, bar.top + 20), list->grid_color, 0) << "the thumb's rim";
    EXPECT_COLOR(s.at(bar.right - 3, bar.top + 20), list->grid_color, 0) << "the thumb's rim";
    EXPECT_COLOR(s.at(thumb_x, bar.thumb_top), list->grid_color, 0) << "the thumb's rim";
    EXPECT_COLOR(s.at(thumb_x, bar.thumb_bottom - 1), list->grid_color, 0) << "the thumb's rim";
    EXPECT_COLOR(s.at(thumb_x, bar.thumb_bottom - 2), selection, 0);
    EXPECT_COLOR(s.at(bar.left + 2, bar.top + 20), background, 0) << "room left of the thumb";
    EXPECT_COLOR(s.at(bar.right - 2, bar.top + 20), background, 0) << "room right of the thumb";
    EXPECT_COLOR(s.at(thumb_x, bar.thumb_bottom), background, 0) << "the trough below the thumb";
    EXPECT_COLOR(s.at(thumb_x, bar.bottom - 1), background, 0);
    EXPECT_COLOR(s.at(bar.left, bar.top + 100), list->grid_color, 0) << "the trough's edge";
    EXPECT_COLOR(s.at(bar.left, bar.bottom - 1), list->grid_color, 0);
    EXPECT_COLOR(s.at(x + w - 1, bar.top + 100), colors.border, 0) << "the outline stays";

    // The selected row (row 1) and the grid lines end left of the bar (a
    // line's last pixel depends on the GC's line width, so look just before it).
    const int row1_top = y + 22 + 18;
    EXPECT_COLOR(s.at(bar.left - 1, row1_top + 5), selection, 0);
    // The bar's edge keeps its colour beside the selected row, so the fill has to stop one pixel
    // before it.
    EXPECT_COLOR(s.at(bar.left, row1_top + 5), list->grid_color, 0);
    EXPECT_COLOR(s.at(bar.left - 3, row1_top + 18 + 18), list->grid_color, 0);
    EXPECT_COLOR(s.at(bar.left + 1, row1_top + 18 + 18), background, 0);

    // The wide cells are cut to the room left of the bar, and nothing but
    // the bar is drawn over it.
    auto ink = [&](Srgb c) {
        return color_distance(c, background) > 150 && color_distance(c, selection) > 150 &&
               color_distance(c, list->grid_color) > 60;
    };
    const int wide_left = x + 2 + 310;
    // The cell's room ends at the bar instead of at the column's own width: 606 - 332 - 8 is 266
    // pixels out of the 400.
    const int room = bar.left - wide_left - 8;
    Snapshot::Box wide = s.find(wide_left, y + 22, bar.left, y + h - 2, ink);
    ASSERT_FALSE(wide.empty);
    EXPECT_LE(wide.right, wide_left + 5 + room - 1);
    // The bar's area may hold only its own colours; text that ran over it would show up as ink.
    EXPECT_TRUE(s.find(bar.left, bar.top, bar.right, bar.bottom, ink).empty);

    // At the end of the rows the thumb sits at the bottom; an insensitive
    // list draws it in its insensitive colour.
    clear();
    list->scroll_to(list->max_top_row());
    list->sensitive = false;
    list->draw();
    // Asks again after scrolling, because the geometry taken earlier is a copy and still describes
    // the top position.
    const TListView::ScrollBar end = list->scroll_bar();
    ASSERT_EQ(end.thumb_bottom, end.bottom);
    Snapshot e = snap(0, 0, 700, 300);
    EXPECT_COLOR(e.at(thumb_x, end.bottom - 2), list->insensitive_color, 0);
    EXPECT_COLOR(e.at(thumb_x, end.thumb_top + 1), list->insensitive_color, 0);
    EXPECT_COLOR(e.at(thumb_x, end.thumb_top), list->grid_color, 0);
    // The rows above the thumb are empty trough now, which shows that it moved and left nothing
    // behind.
    EXPECT_COLOR(e.at(thumb_x, end.thumb_top - 1), background, 0);
    EXPECT_COLOR(e.at(thumb_x, end.top + 1), background, 0);
}

// Columns wider than the list end at its inside, left of a scroll bar: the
// header's cells, their titles and the rows' cells. Nothing is drawn on the
// outline or past it, and a title that has no room is shortened.
TEST_P(WidgetDraw, ListColumnsEndInsideTheList) {
    // width and the column widths are chosen so that the columns pass the list's inside by a
    // little, by half a title, or by a whole column.
    struct Case {
        const char* name;
        int width;
        int rows;  // 30: a scroll bar
        std::vector<std::pair<const char*, int>> columns;
    };
    const Case cases[] = {
        {"two pixels too wide", 300, 3, {{"Size", 150}, {"Parent dir", 150}}},
        {"the last title half outside", 300, 3, {{"Size", 240}, {"Parent dir", 150}}},
        {"a column starting past the edge", 300, 3, {{"Size", 200}, {"Type", 150}, {"Parent", 100}}},
        {"beside a scroll bar", 300, 30, {{"Size", 150}, {"Parent dir", 150}}},
        {"past a scroll bar", 300, 30, {{"Size", 240}, {"Parent dir", 150}}},
    };
    const int x = 20, y = 40, h = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        auto list = make<TListView>(x, y, c.width, h);
        // Switched on in each case; a bar still appears only where there are more rows than fit.
        list->scrollable = true;
        list->columns.clear();
        for (const auto& column : c.columns) list->add_column(column.first, column.second);
        list->rows.clear();
        for (int i = 0; i < c.rows; ++i) list->rows.push_back({std::string(40, 's'), std::string(40, 'p'), "t"});
        list->selected = -1;
        list->draw();
        const TListView::ScrollBar bar = list->scroll_bar();
        ASSERT_EQ(bar.shown, c.rows == 30);
        // The first column the cells may not use. With a width of 300 that is 318 without a bar,
        // and 306 with one.
        const int right = bar.shown ? bar.left : x + c.width - 2;
        Snapshot s = snap(0, 0, c.width + 120, 300);
        const int x2 = x + c.width;
        // Goes down every row of the list, because a header cell, a row's text or a grid line
        // could each break through at a different height.
        for (int yy = y; yy < y + h; ++yy) {
            EXPECT_COLOR(s.at(x2 - 1, yy), colors.border, 0) << "the outline at y " << yy;
            for (int xx = x2; xx < x2 + 80; ++xx)
                ASSERT_TRUE(near_color(s.at(xx, yy), colors.window, 0)) << "drawn past the list at " << xx << "," << yy;
        }
        // Over the scroll bar's column the header leaves the list's background.
        for (int xx = right + 1; xx < x2 - 1; ++xx)
            for (int yy = y + 1; yy < y + list->header_height; ++yy)
                ASSERT_TRUE(near_color(s.at(xx, yy), list->background_color, 0)) << "header over the bar at " << xx;
        // Every title's ink stays inside its cell's room.
        auto ink = [&](Srgb color) { return color_distance(color, colors.fg) < 60; };
        Snapshot::Box titles = s.find(x + 2, y + 1, right, y + list->header_height, ink);
        ASSERT_FALSE(titles.empty);
        // Text starts 5 pixels into its cell and has the cell's width less 8, so in a cell ending
        // at right its last possible pixel is right - 4. The same bound holds for the row cells
        // below.
        EXPECT_LE(titles.right, right - 4) << "a title runs to the edge";
        Snapshot::Box cells = s.find(x + 2, y + list->header_height + 2, right, y + h - 2, ink);
        ASSERT_FALSE(cells.empty);
        EXPECT_LE(cells.right, right - 4);
    }
}

// A list placed anew draws in its new rectangle; the stretch column's header
// and cells reach its new right edge.
TEST_P(WidgetDraw, ListResizedWithAStretchColumn) {
    auto list = make<TListView>(20, 40, 400, 150);
    list->stretch_column = 2;
    list->selected = -1;
    list->rows[0][2] = std::string(60, 't');
    // Drawn once at the old place, so that anything the widget remembers from its first rectangle
    // would show after the move.
    list->draw();
    clear();
    const int x = 30, y = 50, w = 700, h = 300;
    // The new rectangle overlaps the old one but leaves the point 25, 45 outside, which the last
    // check of this group uses.
    list->set_geometry(x, y, w, h);
    list->draw();
    Snapshot s = snap(0, 0, 800, 400);
    EXPECT_COLOR(s.at(x, y + 100), colors.border, 0);
    EXPECT_COLOR(s.at(x + w - 1, y + 200), colors.border, 0);
    EXPECT_COLOR(s.at(x + 300, y + h - 1), colors.border, 0);
    EXPECT_COLOR(s.at(x + w - 20, y + h - 20), list->background_color, 0);
    EXPECT_COLOR(s.at(x + w + 1, y + 200), colors.window, 0) << "nothing past the new right edge";
    EXPECT_COLOR(s.at(25, 45), colors.window, 0) << "the old place was cleared and not drawn again";

    const int type_left = x + 2 + 130 + 70;
    // The stretch column takes what the other two leave: 700 - 4 - 200 is 496 pixels in place of
    // its own 110.
    ASSERT_EQ(list->column_width(2), w - 4 - 200);
    EXPECT_COLOR(s.at(x + w - 40, y + 5), body_color(colors.bg, 19, 4), 1) << "the stretched header cell";
    // The long cell uses the stretched room: its ink reaches past the
    // column's own width, and stops inside the room.
    auto ink = [&](Srgb c) { return color_distance(c, list->background_color) > 150; };
    Snapshot::Box cell = s.find(type_left, y + 22, x + w - 2, y + 22 + 17, ink);
    ASSERT_FALSE(cell.empty);
    // Ink past 110 pixels shows that the cells use the stretched width and not just the header.
    EXPECT_GT(cell.right, type_left + 110);
    EXPECT_LE(cell.right, type_left + 5 + list->column_width(2) - 8 - 1);
}

// A middle-shortened cell shows what xf::shorten_middle gives for its room,
// which keeps the path's end.
TEST_P(WidgetDraw, ListMiddleShortenedCell) {
    const int x = 20, y = 40, w = 600, h = 100;
    const std::string path = "/home/me/pictures/holiday-2019/summer/trip/photos/2024";
    // Draws a list with a single cell and returns the cell's ink pattern. Each call clears first
    // and uses the same place, so the patterns of different calls can be compared directly.
    auto draw_cell = [&](const std::string& cell, bool middle) {
        clear();
        auto list = make<TListView>(x, y, w, h);
        list->columns.clear();
        list->add_column("Parent dir", 200);
        list->columns[0].shorten_middle = middle;
        list->rows = {{cell}};
        list->selected = -1;
        list->draw();
        Snapshot s = snap(0, 0, 700, 200);
        auto ink = [&](Srgb c) { return color_distance(c, list->background_color) > 150; };
        return s.mask(x + 2, y + 22, x + 2 + 200, y + 22 + 17, ink);
    };
    // The same room as in the list, the column's 200 pixels less 8. Three dots mark the gap, and
    // both slash characters count as word boundaries.
    const std::string expected = xf::shorten_middle(style, path, 200 - 8, "...", "/\\");
    ASSERT_NE(expected, path);
    // Guards the substr() in the next line, which needs at least five characters.
    ASSERT_GE(expected.size(), 10u);
    EXPECT_EQ(expected.substr(expected.size() - 5), "/2024") << expected;
    // The expected text is drawn without middle shortening. It fits its room, so it appears
    // unchanged and can serve as the reference.
    EXPECT_EQ(draw_cell(path, true), draw_cell(expected, false)) << "the cell is drawn as " << expected;
    EXPECT_NE(draw_cell(path, true), draw_cell(path, false)) << "and not cut at its end";
}

// An entry made wider shows a text it had scrolled from its start, drawn as
// an entry of that size would draw it.
TEST_P(WidgetDraw, EntryResizedShowsItsText) {
    const std::string text = "/root/sandpile/a/rather/long/directory/name";
    auto entry = make<GtkEntry>(20, 40, 150, 34);
    entry->set_text(text);
    // The text has to be scrolled before the resize, or a scroll position of 0 afterwards would
    // say nothing.
    ASSERT_GT(entry->scroll_x, 0);
    entry->set_geometry(20, 40, 600, 34);
    // The whole text fits in 600 pixels, so the old offset must be dropped; keeping it would hide
    // the beginning.
    EXPECT_EQ(entry->scroll_x, 0);
    entry->draw();
    Snapshot resized = snap(0, 0, 700, 100);
    clear();
    auto fresh = make<GtkEntry>(20, 40, 600, 34);
    fresh->set_text(text);
    fresh->draw();
    Snapshot made = snap(0, 0, 700, 100);
    const auto any = exactly(colors.fg, 40);
    EXPECT_EQ(resized.mask(0, 0, 700, 100, any), made.mask(0, 0, 700, 100, any));
    EXPECT_FALSE(made.find(20, 40, 620, 74, any).empty);
    // Far to the right of the old 150-pixel box and past the text, so only a box drawn at its new
    // width has its body colour here.
    EXPECT_COLOR(resized.at(20 + 520, 40 + 17), body_color(entry->base_color, 34, 17), 1) << "the box fills the width";
}

// ---------------------------------------------------------------- picture

// Lays out the five widgets the way the application does, at the top of a
// band of the window, and draws them.
void draw_sample_widgets(TestWindow& w, SStyle_Manager* styles, int top, const TslTheme* theme) {
    // The widgets live only for this drawing; the application keeps its own forever.
    std::vector<std::shared_ptr<void>> keep;
    // Takes over a widget made with new and hands back the typed pointer. The stored
    // shared_ptr<void> has forgotten the type, so its deleter casts back to the right one before
    // deleting; the widgets go when the vector does.
    auto put = [&](auto* widget) {
        keep.emplace_back(widget, [](void* p) { delete static_cast<decltype(widget)>(p); });
        return widget;
    };
    auto* dir_label = put(new GtkLabel(w.display, w.screen, w.window, w.gc, styles, 20, top + 14, 85, 30));
    dir_label->text = "&Directory:";
    auto* entry = put(new GtkEntry(w.display, w.screen, w.window, w.gc, styles, 110, top + 10, 500, 34));
    entry->set_text("/root/sandpile");
    entry->has_focus = true;
    // The cursor stays where set_text left it, so moving the anchor gives the picture a visible
    // selection.
    entry->anchor = 6;
    auto* n_label = put(new GtkLabel(w.display, w.screen, w.window, w.gc, styles, 630, top + 14, 60, 30));
    n_label->text = "Top N:";
    auto* spin = put(new GtkSpinButton(w.display, w.screen, w.window, w.gc, styles, 700, top + 10, 90, 34));
    spin->set_range(1, 100);
    spin->set_value(10);
    auto* button = put(new GtkButton(w.display, w.screen, w.window, w.gc, styles, 810, top + 10, 130, 34));
    button->text = "Run";
    button->has_focus = true;
    auto* list = put(new TListView(w.display, w.screen, w.window, w.gc, styles, 20, top + 60, 920, 190));
    list->columns.clear();
    const std::pair<const char*, int> columns[] = {
        {"Size", 95}, {"Age", 60}, {"Type", 112}, {"File", 278}, {"Parent dir", 375}};
    for (auto& c : columns) list->add_column(c.first, c.second);
    list->rows = {
        {"4.0 GiB", "3d", "iso", "debian-12.iso", "/root/sandpile/images"},
        {"812.5 MiB", "12h", "mkv", "a-rather-long-file-name-that-does-not-fit-in-its-column.mkv", "/root/sandpile/video"},
        {"96.0 MiB", "1y", "tar", "backup.tar", "/root/sandpile"},
        {"12.3 MiB", "5m", "log", "syslog", "/root/sandpile/var/log"},
        {"1.0 KiB", "2d", "-", "README", "/root/sandpile/docs"},
    };
    list->selected = 1;
    auto* status = put(new GtkLabel(w.display, w.screen, w.window, w.gc, styles, 20, top + 262, 920, 30));
    status->text = "top 5 of 1234 files; tree total 5.1 GiB";
    // Without a theme the widgets keep their own default colours. With one, the colours that do
    // not come from the style have to be set on each widget.
    if (theme) {
        for (GtkLabel* label : {dir_label, n_label, status}) label->selection_color = to_srgb(theme->surface);
        entry->base_color = to_srgb(theme->surface);
        spin->base_color = to_srgb(theme->surface);
        list->background_color = to_srgb(theme->surface);
        list->selection_color = to_srgb(theme->selection);
        list->grid_color = to_srgb(theme->border);
    }
    entry->draw();
    spin->draw();
    button->draw();
    list->draw();
    dir_label->draw();
    n_label->draw();
    status->draw();
    // Sends the requests off but does not wait for them. A caller that reads the pixels has to
    // sync first.
    XFlush(w.display);
}

// ---------------------------------------------------------------- confirm dialog

TEST_P(WidgetDraw, ConfirmDialogCardTitleLinesAndButtons) {
    // The dialog is given the whole window as its area and places a smaller card in it, so there
    // is untouched window on both sides to check.
    auto dialog = make<TConfirmDialog>(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    dialog->show("Delete for good?", {"/home/me/videos/big.iso", "4.0 GiB, cannot be brought back"}, "Delete",
                 TConfirmDialog::kCancel);
    dialog->draw();
    // Taken after show(), since the card's size depends on its lines and captions. Its numbers are
    // window coordinates and can be used in the snapshot as they are.
    const TConfirmDialog::Layout l = dialog->layout();
    Snapshot s = snap(0, 0, TestWindow::kWidth, TestWindow::kHeight);

    // The card over the window, which is left alone around it.
    const int middle = (l.top + l.bottom) / 2;
    EXPECT_COLOR(s.at(l.left - 20, middle), colors.window, 2);
    EXPECT_COLOR(s.at(l.right + 20, middle), colors.window, 2);
    // Four rows above the first line lies a gap with no text, where the card's own surface can be
    // sampled.
    const int gap_row = l.lines_top - 4;
    EXPECT_COLOR(s.at(l.left + 8, gap_row), body_color(dialog->card_color, l.bottom - l.top, gap_row - l.top), 8);

    // The title in the text colour, the lines in the muted one, each in its row.
    auto in_row = [&](int top, Srgb color) {
        // Searches one text row for one colour, so a line drawn in the wrong row or the wrong
        // colour is not found.
        return s.find(l.text_left, top, l.text_right, top + l.line_height, exactly(color, 40));
    };
    Snapshot::Box title = in_row(l.title_top, dialog->text_color);
    ASSERT_FALSE(title.empty);
    EXPECT_NEAR(title.left, l.text_left, 2);
    EXPECT_NEAR(title.right, l.text_left + width_of("Delete for good?") - 1, 3);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(in_row(l.lines_top + i * l.line_height, dialog->muted_color).count, 20);
    }

    // Cancel has the focus mark, the action not; Tab moves it.
    const GtkButton& cancel = dialog->cancel_button;
    const GtkButton& confirm = dialog->confirm_button;
    const int button_row = (cancel.y + cancel.y2) / 2;
    // The buttons draw their focus mark three pixels inside their edge, so this column tells which
    // of them has the focus.
    EXPECT_COLOR(s.at(cancel.x + 3, button_row), colors.border, 10);
    EXPECT_FALSE(near_color(s.at(confirm.x + 3, button_row), colors.border, 10));
    ASSERT_TRUE(dialog->on_key(tsl_key::kTab, ""));
    // Drawn over the first picture without clearing. The old focus mark must disappear because the
    // button is painted anew.
    dialog->draw();
    Snapshot moved = snap(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    EXPECT_COLOR(moved.at(confirm.x + 3, button_row), colors.border, 10);
    EXPECT_FALSE(near_color(moved.at(cancel.x + 3, button_row), colors.border, 10));
    // The captions: "Delete" and "Cancel" drawn in their buttons.
    EXPECT_GT(moved.find(confirm.x + 4, confirm.y + 4, confirm.x2 - 4, confirm.y2 - 4, exactly(colors.fg, 40)).count, 10);
    EXPECT_GT(moved.find(cancel.x + 4, cancel.y + 4, cancel.x2 - 4, cancel.y2 - 4, exactly(colors.fg, 40)).count, 10);

    // Hidden, it draws nothing.
    clear();
    dialog->hide();
    dialog->draw();
    Snapshot hidden = snap(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    EXPECT_TRUE(hidden.find(0, 0, TestWindow::kWidth, TestWindow::kHeight, ink_against(colors.window)).empty);
}

TEST_P(WidgetDraw, ConfirmDialogShowsNamesAsTheyAre) {
    // A name that would reorder what follows it shows its control as a
    // mark, and a path too long for the card keeps its start and its end.
    auto dialog = make<TConfirmDialog>(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    // The 200 letters have no separator between them, so the shortening has to cut inside a folder
    // name.
    const std::string deep = "/home/me/" + std::string(200, 'd') + "/the-end.iso";
    dialog->show("Move to trash?", {"invoice\xE2\x80\xAEgnp.exe", deep}, "Move to trash", TConfirmDialog::kConfirm);
    dialog->draw();
    const TConfirmDialog::Layout l = dialog->layout();
    auto ink = ink_against(body_color(dialog->card_color, l.bottom - l.top, l.lines_top - l.top));
    Snapshot shown = snap(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    const auto control_row = shown.mask(l.text_left, l.lines_top, l.text_right, l.lines_top + l.line_height, ink);
    // Searches beyond the text's right edge, almost to the card's, so that a path running too far
    // is seen and not cut off by the search itself.
    const Snapshot::Box path = shown.find(l.text_left, l.lines_top + l.line_height, l.right - 4,
                                          l.lines_top + 2 * l.line_height, ink);
    ASSERT_FALSE(path.empty);
    EXPECT_LE(path.right, l.text_right) << "the long path stays inside the card";

    clear();
    dialog->show("Move to trash?", {"invoice<RLO>gnp.exe", deep}, "Move to trash", TConfirmDialog::kConfirm);
    dialog->draw();
    // The two masks use the first layout's coordinates, which is valid only if the second card
    // sits at the same place.
    ASSERT_EQ(dialog->layout().left, l.left);
    Snapshot marked = snap(0, 0, TestWindow::kWidth, TestWindow::kHeight);
    EXPECT_EQ(control_row, marked.mask(l.text_left, l.lines_top, l.text_right, l.lines_top + l.line_height, ink));
}

// A picture starts from a white window and the GC's default line width.
void start_picture(TestWindow& w) {
    XGCValues values;
    values.line_width = 0;
    // The mask tells Xlib to read just the line width, so the other members of values may stay
    // unset.
    XChangeGC(w.display, w.gc, GCLineWidth, &values);
    set_env("TESSEL_ROUNDED", nullptr);
    w.clear(Srgb{255, 255, 255});
}

// Band `band` (0 the top half, 1 the bottom) of a picture in two looks:
// the theme and its design in force, the band filled with its window
// colour, and the registry with its default style.
SStyle_Manager start_band(TestWindow& w, int band, const TslTheme* theme) {
    // These records stay set when the function returns, because the caller still has to draw in
    // this look. The caller resets them after its last band.
    tsl_theme_active_ref() = theme;
    xf::design_ref() = xf::Design{};
    if (theme) tsl_apply_design(theme);
    Palette look = palette_for(theme);
    // Changes the foreground of the shared GC and leaves it changed.
    XSetForeground(w.display, w.gc, TestWindow::pack(look.window));
    // Each band is 320 rows, half of the window's 640, so band 1 starts at row 320.
    XFillRectangle(w.display, w.window, w.gc, 0, band * 320, TestWindow::kWidth, 320);
    SStyle_Manager styles{{}, w.display, w.window, w.screen, w.gc, 0};
    styles.add_style_ex("default", look.bg, look.bg_active, look.border, look.fg, 6, 1, kFont);
    // Returned by value. The caller must keep it alive for as long as the widgets of its band
    // point to it.
    return styles;
}

// Keeps the whole test window as a picture under the build tree
// (artefacts/STEM-PLATFORM.png) for a person to look at.
void save_picture(const Snapshot& s, const char* stem) {
    std::vector<std::uint8_t> rgb;
    // Three bytes for each pixel: 960 * 640 * 3 is 1,843,200.
    rgb.reserve(TestWindow::kWidth * TestWindow::kHeight * 3);
    for (int y = 0; y < TestWindow::kHeight; ++y)
        for (int x = 0; x < TestWindow::kWidth; ++x) {
            // The snapshot has to start at 0, 0 and cover the whole window; at() gives -1000
            // channels for any point outside, and those do not fit in a byte.
            Srgb c = s.at(x, y);
            rgb.push_back(static_cast<std::uint8_t>(c.r));
            rgb.push_back(static_cast<std::uint8_t>(c.g));
            rgb.push_back(static_cast<std::uint8_t>(c.b));
        }
    // Either variable may be unset, and getenv then returns null. The fallbacks give, for the stem
    // "widgets", the path ./artefacts/widgets-local.png.
    const char* build = std::getenv("TSL_BUILD_DIR");
    const char* platform = std::getenv("TSL_PLATFORM");
    std::string path =
        std::string(build ? build : ".") + "/artefacts/" + stem + "-" + (platform ? platform : "local") + ".png";
    // The folder has to exist before the file is written, and a fresh build tree may not have it.
    tsl_make_parent_dirs(path);
    std::string error;
    EXPECT_TRUE(tsl_write_png_rgb(path, TestWindow::kWidth, TestWindow::kHeight, rgb, error)) << error;
    std::printf("picture: %s\n", path.c_str());
}

// Not a rule check: a picture of every widget in both looks, kept under the
// build tree for a person to look at. It also shows that the themed band
// really differs from the plain one.
TEST(WidgetPicture, AllWidgetsPlainAndThemed) {
    TestWindow& w = TestWindow::get();
    ASSERT_NE(w.display, nullptr);
    XGCValues values;
    values.line_width = 0;
    XChangeGC(w.display, w.gc, GCLineWidth, &values);
    set_env("TESSEL_ROUNDED", nullptr);
    w.clear(Srgb{255, 255, 255});

    tsl_theme_active_ref() = nullptr;
    xf::design_ref() = xf::Design{};
    Palette plain = palette_for(nullptr);
    SStyle_Manager plain_styles{{}, w.display, w.window, w.screen, w.gc, 0};
    plain_styles.add_style_ex("default", plain.bg, plain.bg_active, plain.border, plain.fg, 6, 1, kFont);
    // The plain band is drawn completely before the theme records change, as both bands share
    // those records.
    draw_sample_widgets(w, &plain_styles, 0, nullptr);

    const TslTheme* theme = tsl_theme_find("tokyo-night");
    ASSERT_NE(theme, nullptr);
    tsl_theme_active_ref() = theme;
    tsl_apply_design(theme);
    Palette themed = palette_for(theme);
    XSetForeground(w.display, w.gc, TestWindow::pack(themed.window));
    XFillRectangle(w.display, w.window, w.gc, 0, 320, TestWindow::kWidth, 320);
    SStyle_Manager themed_styles{{}, w.display, w.window, w.screen, w.gc, 0};
    themed_styles.add_style_ex("default", themed.bg, themed.bg_active, themed.border, themed.fg, 6, 1, kFont);
    draw_sample_widgets(w, &themed_styles, 320, theme);
    // No fixture cleans up here, so the records are reset by hand. The pixels are already on their
    // way to the window and are not affected.
    tsl_theme_active_ref() = nullptr;
    xf::design_ref() = xf::Design{};

    w.sync();
    Snapshot s(w.display, w.window, 0, 0, TestWindow::kWidth, TestWindow::kHeight);
    ASSERT_TRUE(s.ok());
    int differing = 0;
    // Compares each pixel of the upper band with the one 320 rows below it, the same spot in the
    // other look. More than half, 153,600 of 307,200, have to differ by over 8 in some channel.
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < TestWindow::kWidth; ++x)
            if (!near_color(s.at(x, y), s.at(x, y + 320), 8)) ++differing;
    EXPECT_GT(differing, TestWindow::kWidth * 320 / 2);
    save_picture(s, "widgets");
}

// Not a rule check either: the application's table scrolled into a hundred
// rows with deep paths, in both looks, kept as a picture beside the other.
// It checks only that each band shows its thumb where the view is.
TEST(WidgetPicture, ScrolledTable) {
    TestWindow& w = TestWindow::get();
    ASSERT_NE(w.display, nullptr);
    start_picture(w);
    const char* const themes[] = {nullptr, "tokyo-night"};
    std::vector<Srgb> thumbs;
    // Bars and thumb colours are copied out of each band, because the lists are gone by the time
    // the one snapshot for both is taken.
    std::vector<TListView::ScrollBar> bars;
    for (int band = 0; band < 2; ++band) {
        const TslTheme* theme = themes[band] ? tsl_theme_find(themes[band]) : nullptr;
        SStyle_Manager styles = start_band(w, band, theme);
        // Lives within one pass of the loop, like the registry it points to. Band 1 has the same
        // list 320 rows lower.
        TListView list(w.display, w.screen, w.window, w.gc, &styles, 20, band * 320 + 20, 920, 280);
        if (theme) {
            list.background_color = to_srgb(theme->surface);
            list.selection_color = to_srgb(theme->selection);
            list.grid_color = to_srgb(theme->border);
        }
        list.columns.clear();
        const std::pair<const char*, int> columns[] = {
            {"Size", 95}, {"Age", 60}, {"Type", 112}, {"File", 278}, {"Parent dir", 375}};
        for (auto& c : columns) list.add_column(c.first, c.second);
        list.columns[4].shorten_middle = true;
        list.stretch_column = 4;
        list.scrollable = true;
        list.rows.clear();
        for (int i = 0; i < 100; ++i)
            list.rows.push_back({std::to_string(100 - i) + ".0 MiB", "2d", "jpg", "IMG_" + std::to_string(4000 + i) + ".jpg",
                                 "/home/me/pictures/2019-summer-holiday-by-the-sea/day-" + std::to_string(i % 7) +
                                     "/camera/originals"});
        list.selected = 45;
        // Fourteen rows fit in this height, so rows 40 to 53 are shown and the selected row 45 is
        // among them.
        list.scroll_to(40);
        list.draw();
        bars.push_back(list.scroll_bar());
        thumbs.push_back(list.selection_color);
    }
    tsl_theme_active_ref() = nullptr;
    xf::design_ref() = xf::Design{};

    w.sync();
    Snapshot s(w.display, w.window, 0, 0, TestWindow::kWidth, TestWindow::kHeight);
    ASSERT_TRUE(s.ok());
    for (size_t band = 0; band < bars.size(); ++band) {
        const TListView::ScrollBar& bar = bars[band];
        ASSERT_TRUE(bar.shown);
        // Row 40 of 100 is neither the start nor the end, so there must be trough both above and
        // below the thumb.
        EXPECT_GT(bar.thumb_top, bar.top) << "scrolled into the rows";
        EXPECT_LT(bar.thumb_bottom, bar.bottom);
        const int middle = (bar.thumb_top + bar.thumb_bottom) / 2;
        EXPECT_TRUE(near_color(s.at(bar.left + 5, middle), thumbs[band], 0)) << "band " << band;
    }
    save_picture(s, "widgets-scrolled");
}

// Not a rule check: the question the window asks before deleting for good,
// in both looks over the sample widgets, kept as a picture beside the
// others. It checks only that each band shows its card.
TEST(WidgetPicture, ConfirmDialogOverTheWidgets) {
    TestWindow& w = TestWindow::get();
    ASSERT_NE(w.display, nullptr);
    start_picture(w);
    const char* const themes[] = {nullptr, "tokyo-night"};
    std::vector<TConfirmDialog::Layout> cards;
    std::vector<Srgb> card_colors;
    for (int band = 0; band < 2; ++band) {
        const TslTheme* theme = themes[band] ? tsl_theme_find(themes[band]) : nullptr;
        SStyle_Manager styles = start_band(w, band, theme);
        // The widgets come first and the dialog afterwards, so that the card lies over them as it
        // would in the application.
        draw_sample_widgets(w, &styles, band * 320, theme);
        // Covers just its own band, so the two cards are laid out separately, and their layouts
        // already include the band's offset.
        TConfirmDialog dialog(w.display, w.screen, w.window, w.gc, &styles, 0, band * 320, TestWindow::kWidth, 320);
        dialog.show("Delete for good?",
                    {"/home/me/videos/holiday-2019/raw/big-camera-file.mov", "12.4 GiB",
                     "It cannot be brought back."},
                    "Delete", TConfirmDialog::kCancel);
        dialog.draw();
        cards.push_back(dialog.layout());
        card_colors.push_back(dialog.card_color);
    }
    tsl_theme_active_ref() = nullptr;
    xf::design_ref() = xf::Design{};

    w.sync();
    Snapshot s(w.display, w.window, 0, 0, TestWindow::kWidth, TestWindow::kHeight);
    ASSERT_TRUE(s.ok());
    for (size_t band = 0; band < cards.size(); ++band) {
        const TConfirmDialog::Layout& l = cards[band];
        // Sampled in the gap above the first line. The tolerance is a sum over the three channels
        // and leaves room for the card's gradient.
        EXPECT_LT(color_distance(s.at(l.left + 6, l.lines_top - 4), card_colors[band]), 40) << "band " << band;
    }
    save_picture(s, "widgets-dialog");
}

// Runs each WidgetDraw test once per look. The look's name becomes the end of the test's name, so
// it must be unique and may contain only letters, digits and underscores; the theme name, which
// has a dash, could not be used for that.
INSTANTIATE_TEST_SUITE_P(Looks, WidgetDraw,
                         ::testing::Values(Look{"plain", nullptr}, Look{"card_dark", "github-dark"},
                                           Look{"card_light", "github-light"}),
                         [](const ::testing::TestParamInfo<Look>& look) { return std::string(look.param.name); });

}  // namespace
