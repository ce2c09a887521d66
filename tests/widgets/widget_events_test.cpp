// Event handling of the five widgets, without a display. The widgets get no
// style registry, so they measure with the empty style: no font, 8 pixels per
// byte, which makes every pointer position below exact.
//
// Each table row is (state, event) -> (consumed, new state, callbacks fired).

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "tessel/harness/themes.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/confirm_dialog.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"
#include "tessel/widgets/text_selection.h"
#include "widget_test_support.h"

namespace {

// Passes the placement through and leaves the rest of the constructor arguments null or zero.
// Width and height are sizes, not corners: the widget stores the far corner as x + width, so
// make<GtkButton>(10, 10, 100, 30) ends at 110. The tables below count pixel 110 as inside, which
// makes the hit area one pixel wider than the size.
template <class W>
W make(int x, int y, int width, int height) {
    return W(nullptr, 0, 0, nullptr, nullptr, x, y, width, height);
}

// ---------------------------------------------------------------- button

enum class Pointer { press, release };

// A row starts the button in a given state and sends it one event. The release rows set
// pressed_before themselves instead of sending a press first, so their focus_after is false: a
// press gives the focus, a release leaves it as it was.
struct ButtonCase {
    const char* name;
    bool rounded;
    bool visible;
    bool sensitive;
    // Copied into button.pressed before the event. It stands for an earlier press, so a release
    // can be checked without depending on the press logic.
    bool pressed_before;
    Pointer kind;
    int px, py;
    unsigned button;
    // The event handler's return value. A release that merely disarms is still consumed, because
    // it ends a press the button had taken. For this reason "release outside only disarms" expects
    // true here with zero clicks.
    bool consumed;
    bool pressed_after;
    bool focus_after;
    int clicks;
};

// The button spans (10,10)-(110,40): 100 x 30, corner radius 8 when rounded.
const ButtonCase kButtonCases[] = {
    {"press inside", false, true, true, false, Pointer::press, 50, 25, 1, true, true, true, 0},
    {"press with right button", false, true, true, false, Pointer::press, 50, 25, 3, false, false, false, 0},
    {"press with middle button", false, true, true, false, Pointer::press, 50, 25, 2, false, false, false, 0},
    {"press left of it", false, true, true, false, Pointer::press, 9, 25, 1, false, false, false, 0},
    {"press below it", false, true, true, false, Pointer::press, 50, 41, 1, false, false, false, 0},
    {"press on the corner pixel, plain", false, true, true, false, Pointer::press, 10, 10, 1, true, true, true, 0},
    {"press on the far corner, plain", false, true, true, false, Pointer::press, 110, 40, 1, true, true, true, 0},
    {"press on the corner pixel, rounded", true, true, true, false, Pointer::press, 10, 10, 1, false, false, false, 0},
    {"press on the far corner, rounded", true, true, true, false, Pointer::press, 110, 40, 1, false, false, false, 0},
    {"press on the left edge, rounded", true, true, true, false, Pointer::press, 10, 25, 1, true, true, true, 0},
    {"press just inside the rounding", true, true, true, false, Pointer::press, 13, 13, 1, true, true, true, 0},
    {"press on an insensitive button", false, true, false, false, Pointer::press, 50, 25, 1, false, false, false, 0},
    {"press on an invisible button", false, false, true, false, Pointer::press, 50, 25, 1, false, false, false, 0},
    {"release inside completes the click", false, true, true, true, Pointer::release, 50, 25, 1, true, false, false, 1},
    {"release outside only disarms", false, true, true, true, Pointer::release, 200, 25, 1, true, false, false, 0},
    {"release in a rounded corner only disarms", true, true, true, true, Pointer::release, 10, 10, 1, true, false,
     false, 0},
    {"release of another button keeps it armed", false, true, true, true, Pointer::release, 50, 25, 3, false, true,
     false, 0},
    {"release without a press", false, true, true, false, Pointer::release, 50, 25, 1, false, false, false, 0},
    {"release after the button was hidden", false, false, true, true, Pointer::release, 50, 25, 1, true, false, false,
     0},
};

// Builds a fresh button for each row, so no armed state or focus carries over. The design object
// has to stay in scope until the event was sent, as the hit test depends on it: (10,10) is inside
// the plain button and cut off from the rounded one.
TEST(ButtonEvents, Table) {
    for (const ButtonCase& c : kButtonCases) {
        SCOPED_TRACE(c.name);
        RoundedDesign design(c.rounded);
        GtkButton button = make<GtkButton>(10, 10, 100, 30);
        button.visible = c.visible;
        button.sensitive = c.sensitive;
        button.pressed = c.pressed_before;
        int clicks = 0;
        button.on_click = [&] { ++clicks; };
        // One event goes in, chosen by the row. The four checks that follow then read the return
        // value, the armed flag, the focus mark and the click count, so a declined event is also
        // shown to leave the button's state alone.
        bool consumed = c.kind == Pointer::press ? button.on_button_press(c.px, c.py, c.button)
                                                 : button.on_button_release(c.px, c.py, c.button);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(button.pressed, c.pressed_after);
        EXPECT_EQ(button.has_focus, c.focus_after);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// The callback reads the button while the click is being delivered. It would push -1 if responded
// were still false at that moment, so {3, 3} holds only when the response is stored before
// on_click runs. An owner may therefore read button.response inside its callback.
TEST(ButtonEvents, ResponseIsRecordedBeforeEveryClick) {
    RoundedDesign design(false);
    GtkButton button = make<GtkButton>(10, 10, 100, 30);
    button.response_id = 3;
    std::vector<int> seen;
    button.on_click = [&] { seen.push_back(button.responded ? button.response : -1); };
    // The second round runs on a button that already carries focus and a recorded response from
    // the first. Neither may keep it from being armed and clicked again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(button.on_button_press(20, 20, 1));
        ASSERT_TRUE(button.on_button_release(20, 20, 1));
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 3}));
    EXPECT_TRUE(button.has_focus);  // the focus mark stays after the click
}

// Here on_click is empty and no response id was given. The release still has to be consumed, so
// the widget must test the callback before calling it. With no id nothing is recorded: responded
// stays false and response keeps its 0.
TEST(ButtonEvents, ClickWithoutCallbackOrResponseId) {
    RoundedDesign design(false);
    GtkButton button = make<GtkButton>(10, 10, 100, 30);
    ASSERT_TRUE(button.on_button_press(20, 20, 1));
    EXPECT_TRUE(button.on_button_release(20, 20, 1));
    EXPECT_FALSE(button.responded);
    EXPECT_EQ(button.response, 0);
}

// Pins what a caller gets without setting anything. The far corner is derived: 1 + 30 = 31 and 2 +
// 40 = 42. The last line shows that on_click starts empty, which the click code has to allow for.
TEST(ButtonEvents, Defaults) {
    GtkButton button = make<GtkButton>(1, 2, 30, 40);
    EXPECT_EQ(button.type_name, "GtkButton");
    EXPECT_EQ(button.text, "Button");
    EXPECT_EQ(button.x2, 31);
    EXPECT_EQ(button.y2, 42);
    EXPECT_TRUE(button.visible);
    EXPECT_TRUE(button.sensitive);
    EXPECT_FALSE(button.has_focus);
    EXPECT_FALSE(static_cast<bool>(button.on_click));
}

// ---------------------------------------------------------------- label

struct MnemonicCase {
    const char* text;
    const char* shown;
};

// The text is read from left to right: a pair "&&" becomes one '&' and a lone '&' disappears. In
// "a&&&b" the first two give '&' and the third is dropped, leaving "a&b". A lone '&' at the very
// end goes too. An empty text still yields one empty line, not an empty list, so callers can count
// on a first line.
TEST(LabelLayout, MnemonicStripping) {
    const MnemonicCase cases[] = {
        {"Save && Quit", "Save & Quit"}, {"&File", "File"}, {"Trailing&", "Trailing"},
        {"a&&&b", "a&b"},                {"&&&&", "&&"},    {"plain", "plain"},
        {"", ""},
    };
    for (const MnemonicCase& c : cases) {
        GtkLabel label = make<GtkLabel>(0, 0, 200, 20);
        label.text = c.text;
        EXPECT_EQ(label.wrap_lines(SStyle{}), std::vector<std::string>{c.shown}) << c.text;
        // The same label is asked again with the marks switched off and must return the raw text.
        // The flag is thus read on each layout and text itself is not rewritten by the first call.
        label.use_mnemonic = false;
        EXPECT_EQ(label.wrap_lines(SStyle{}), std::vector<std::string>{c.text}) << c.text;
    }
}

// The room for a line is the width less the text inset on both sides. A plain label of 60 has 60 -
// 2 x 2 = 56 pixels, or seven bytes. "aa bb cc" is eight bytes, so it breaks after "aa bb".
struct WrapCase {
    const char* text;
    int width;
    bool rounded;
    std::vector<std::string> lines;
};

// Lines break at blanks and never inside a word: the 20-byte word needs 160 pixels, gets a line of
// its own and is left to stick out. Blanks inside a line that fits are kept, as "a  b" shows. The
// mark in "S&ave all" is gone from the lines that come back.
TEST(LabelLayout, Wrapping) {
    const WrapCase cases[] = {
        {"aa bb cc", 60, false, {"aa bb", "cc"}},
        {"abcdefghijklmnopqrst", 60, false, {"abcdefghijklmnopqrst"}},
        {"aa abcdefghijklmnopqrst b", 60, false, {"aa", "abcdefghijklmnopqrst", "b"}},
        {"", 60, false, {""}},
        {"a  b", 60, false, {"a  b"}},
        // The rounded inset of 14 per side leaves 32 pixels: four bytes.
        {"aa bb cc", 60, true, {"aa", "bb", "cc"}},
        {"a b c", 60, true, {"a b", "c"}},
        {"S&ave all", 60, false, {"Save", "all"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The design has to be set before wrap_lines runs, because the inset decides the break.
        // With 32 pixels "aa bb" needs 40 and is split, while "a b" needs 24 and stays together.
        RoundedDesign design(c.rounded);
        GtkLabel label = make<GtkLabel>(0, 0, c.width, 20);
        label.text = c.text;
        label.wrap = true;
        EXPECT_EQ(label.wrap_lines(SStyle{}), c.lines);
    }
}

// These colours are the built-in ones, which apply while no theme is active. A test that activates
// a theme has to clear it again, or the comparison with 140, 140, 140 would see the theme's muted
// colour.
TEST(LabelLayout, Defaults) {
    GtkLabel label = make<GtkLabel>(0, 0, 10, 10);
    EXPECT_EQ(label.type_name, "GtkLabel");
    EXPECT_EQ(label.text, "Label");
    EXPECT_EQ(label.xalign, 0.0);
    EXPECT_EQ(label.yalign, 0.5);
    EXPECT_TRUE(label.use_mnemonic);
    EXPECT_EQ(label.sel_start, -1);
    EXPECT_EQ(label.sel_end, -1);
    EXPECT_EQ(label.insensitive_color, (Srgb{140, 140, 140}));
    EXPECT_EQ(label.selection_color, (Srgb{160, 190, 230}));
}

// The inset is worked out from the design in force at the call, so the same empty style gives 2 or
// 14. Each block has its own design object, and its scope keeps one setting apart from the next.
TEST(TextInset, PlainAndRounded) {
    {
        RoundedDesign design(false);
        EXPECT_EQ(tsl_text_inset(SStyle{}), 2);
    }
    {
        RoundedDesign design(true);
        EXPECT_EQ(tsl_text_inset(SStyle{}), 14);
    }
    {
        // With "off" as the second argument the inset is back at the plain 2 although rounding was
        // asked for. Code that uses the inset should take it from this function and not test the
        // rounded flag itself.
        RoundedDesign design(true, "off");
        EXPECT_EQ(tsl_text_inset(SStyle{}), 2);
    }
    {
        RoundedDesign design(true);
        // Changes the design after the object above has set it up, so the order matters. With no
        // radius and a scale of 0.1 the computed inset would fall under the plain one, and the
        // lower bound takes over.
        xf::design_ref().radius = 0;
        xf::design_ref().inset_scale = 0.1;
        EXPECT_EQ(tsl_text_inset(SStyle{}), 2);  // never below 2
    }
}

// ---------------------------------------------------------------- entry

struct EntryKeyCase {
    const char* name;
    const char* text;
    // Both are byte offsets, not character counts, and either may be the smaller one. The
    // selection is the range between them, and equal values mean there is none. A row may also put
    // them past the end of the text, as an application can by writing the fields directly.
    int cursor, anchor;
    KeySym keysym;
    // The bytes delivered with the key. The first byte decides whether the text is taken at all:
    // "\t" alone is declined, while "a\tb" is accepted and loses its tab on the way in.
    const char* key_text;
    bool consumed;
    const char* text_after;
    // There is no field for the anchor, because a consumed movement or edit leaves it equal to the
    // cursor. The value counts bytes: after an accented letter is added to "abc" the cursor stands
    // at 5, not 4.
    int cursor_after;
    // Counts calls of on_changed. A key text is one change however many bytes it brings, so "abc"
    // counts once. Typing also reports when a filter dropped everything: a letter into a
    // digits-only entry, or a byte past the maximum length, still gives 1. BackSpace at the start
    // and Delete at the end give 0.
    int changed;
    int activated;
    // Filters and modes.
    bool editable = true;
    // Rows that leave out the last values get the defaults, so a row that needs a later one must
    // spell out those before it in the order editable, digits_only, max_length, case_mode.
    bool digits_only = false;
    // A limit in bytes, with 0 for none. It is applied after the selection has gone, so "ab" fits
    // in place of a selected "123" under a limit of 3. A character that would cross the limit is
    // dropped whole: "12" plus a two-byte letter would be four bytes, and the text stays "12".
    int max_length = 0;
    // The value 1 folds typed letters to upper case and 2 to lower case, while 0 leaves them
    // alone. Digits pass unchanged, so "x1Y" becomes "X1Y" under 1.
    int case_mode = 0;
};

constexpr KeySym kNoKeysym = 0x61;  // a plain letter key; the text decides

// Some rows need tracing. "digits only drops a letter but still reports" selects bytes 1 to 3 of
// "12345"; the typed 'a' is filtered out but the selection is gone, which leaves "145". In the
// last row the cursor 9 is first brought back to the end of "ab", so BackSpace removes the 'b'.
// Left over "a\xC3\xA9\xA9" moves from 4 to 3, since the last byte belongs to no character.
const EntryKeyCase kEntryKeyCases[] = {
    {"Return activates", "abc", 1, 1, tsl_key::kReturn, "\r", true, "abc", 1, 0, 1},
    {"keypad Enter activates", "abc", 3, 3, tsl_key::kKeypadEnter, "\r", true, "abc", 3, 0, 1},
    {"Return activates when not editable", "abc", 3, 3, tsl_key::kReturn, "\r", true, "abc", 3, 0, 1, false},
    {"Left moves one byte", "abc", 2, 2, tsl_key::kLeft, "", true, "abc", 1, 0, 0},
    {"Left at the start stays", "abc", 0, 0, tsl_key::kLeft, "", true, "abc", 0, 0, 0},
    {"Left with a selection goes to its start", "abcdef", 5, 2, tsl_key::kLeft, "", true, "abcdef", 2, 0, 0},
    {"Left with a backward selection", "abcdef", 2, 5, tsl_key::kLeft, "", true, "abcdef", 2, 0, 0},
    {"Right moves one byte", "abc", 1, 1, tsl_key::kRight, "", true, "abc", 2, 0, 0},
    {"Right at the end stays", "abc", 3, 3, tsl_key::kRight, "", true, "abc", 3, 0, 0},
    {"Right with a selection goes to its end", "abcdef", 2, 5, tsl_key::kRight, "", true, "abcdef", 5, 0, 0},
    {"Home", "abc", 2, 2, tsl_key::kHome, "", true, "abc", 0, 0, 0},
    {"End", "abc", 1, 1, tsl_key::kEnd, "", true, "abc", 3, 0, 0},
    {"Home collapses a selection", "abcdef", 4, 1, tsl_key::kHome, "", true, "abcdef", 0, 0, 0},
    {"movement works when not editable", "abc", 2, 2, tsl_key::kLeft, "", true, "abc", 1, 0, 0, false},
    {"typing is declined when not editable", "abc", 3, 3, kNoKeysym, "x", false, "abc", 3, 0, 0, false},
    {"BackSpace is declined when not editable", "abc", 3, 3, tsl_key::kBackSpace, "\b", false, "abc", 3, 0, 0, false},
    {"BackSpace deletes the byte before", "abc", 2, 2, tsl_key::kBackSpace, "\b", true, "ac", 1, 1, 0},
    {"BackSpace deletes the selection", "abcdef", 4, 1, tsl_key::kBackSpace, "\b", true, "aef", 1, 1, 0},
    {"BackSpace at the start", "abc", 0, 0, tsl_key::kBackSpace, "\b", true, "abc", 0, 0, 0},
    {"Delete deletes the byte at the cursor", "abc", 1, 1, tsl_key::kDelete, "", true, "ac", 1, 1, 0},
    {"Delete deletes the selection", "abcdef", 1, 4, tsl_key::kDelete, "", true, "aef", 1, 1, 0},
    {"Delete at the end", "abc", 3, 3, tsl_key::kDelete, "", true, "abc", 3, 0, 0},
    {"a letter is inserted at the cursor", "ac", 1, 1, kNoKeysym, "b", true, "abc", 2, 1, 0},
    {"a three-byte text is one change", "", 0, 0, kNoKeysym, "abc", true, "abc", 3, 1, 0},
    {"typing replaces the selection", "abcdef", 1, 5, kNoKeysym, "X", true, "aXf", 2, 1, 0},
    {"control bytes inside the text are skipped", "", 0, 0, kNoKeysym, "a\tb", true, "ab", 2, 1, 0},
    {"a null text is declined", "abc", 3, 3, kNoKeysym, nullptr, false, "abc", 3, 0, 0},
    {"an empty text is declined", "abc", 3, 3, tsl_key::kUp, "", false, "abc", 3, 0, 0},
    {"a control character is declined", "abc", 3, 3, 0xFF09, "\t", false, "abc", 3, 0, 0},
    {"a UTF-8 letter is inserted whole", "abc", 3, 3, 0xE9, "\xC3\xA9", true, "abc\xC3\xA9", 5, 1, 0},
    {"a CJK character and an emoji", "a", 1, 1, kNoKeysym, "\xE6\x97\xA5\xF0\x9F\x98\x80", true,
     "a\xE6\x97\xA5\xF0\x9F\x98\x80", 8, 1, 0},
    {"a C1 control character inside the text is skipped", "", 0, 0, kNoKeysym, "a\xC2\x85" "b", true, "ab", 2, 1, 0},
    {"a text starting with DEL is declined", "abc", 3, 3, kNoKeysym, "\x7F", false, "abc", 3, 0, 0},
    {"bytes that are no UTF-8 are not typed", "", 0, 0, kNoKeysym, "a\xE9" "b", true, "ab", 2, 1, 0},
    {"Left steps over a whole character", "a\xC3\xA9", 3, 3, tsl_key::kLeft, "", true, "a\xC3\xA9", 1, 0, 0},
    {"Left steps over a four-byte character", "\xF0\x9F\x98\x80", 4, 4, tsl_key::kLeft, "", true,
     "\xF0\x9F\x98\x80", 0, 0, 0},
    {"Left steps over one invalid byte alone", "a\xC3\xA9\xA9", 4, 4, tsl_key::kLeft, "", true,
     "a\xC3\xA9\xA9", 3, 0, 0},
    {"Right steps over a whole character", "\xE6\x97\xA5" "z", 0, 0, tsl_key::kRight, "", true, "\xE6\x97\xA5" "z", 3,
     0, 0},
    {"BackSpace deletes a whole character", "e\xC3\xA9t", 3, 3, tsl_key::kBackSpace, "\b", true, "et", 1, 1, 0},
    {"Delete deletes a whole character", "e\xC3\xA9t", 1, 1, tsl_key::kDelete, "", true, "et", 1, 1, 0},
    {"digits only drops an accented letter", "1", 1, 1, kNoKeysym, "\xC3\xA9" "2", true, "12", 2, 1, 0, true, true},
    {"max length does not cut a character", "12", 2, 2, kNoKeysym, "\xC3\xA9", true, "12", 2, 1, 0, true, false, 3},
    {"a cursor inside a character the application left there", "\xC3\xA9" "z", 1, 1, tsl_key::kRight, "", true,
     "\xC3\xA9z", 2, 0, 0},
    {"Escape is declined", "abc", 3, 3, 0xFF1B, "\x1b", false, "abc", 3, 0, 0},
    {"digits only keeps digits", "1", 1, 1, kNoKeysym, "2a3", true, "123", 3, 1, 0, true, true},
    {"digits only drops a letter but still reports", "12345", 1, 3, kNoKeysym, "a", true, "145", 1, 1, 0, true, true},
    {"max length reached drops the byte", "123", 3, 3, kNoKeysym, "4", true, "123", 3, 1, 0, true, false, 3},
    {"max length cuts a long key text", "12", 2, 2, kNoKeysym, "345", true, "123", 3, 1, 0, true, false, 3},
    {"max length counts after the selection goes", "123", 0, 3, kNoKeysym, "ab", true, "ab", 2, 1, 0, true, false, 3},
    {"upper-case folding", "", 0, 0, kNoKeysym, "x1Y", true, "X1Y", 3, 1, 0, true, false, 0, 1},
    {"lower-case folding", "", 0, 0, kNoKeysym, "Q1z", true, "q1z", 3, 1, 0, true, false, 0, 2},
    {"a cursor past a text the application shortened", "ab", 9, 9, tsl_key::kBackSpace, "\b", true, "a", 1, 1, 0},
};

// Each row gets a new entry, one key and a check of the text, the positions and both counters.
// Focus is set by hand because an entry without it declines keys, and that rule has its own test.
TEST(EntryEvents, KeyTable) {
    RoundedDesign design(false);
    for (const EntryKeyCase& c : kEntryKeyCases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        // Assigned directly and not through set_text, which would filter the text and move the
        // cursor to its end. In this way a row can start from states such as a cursor beyond the
        // text or inside a character.
        entry.text = c.text;
        entry.cursor = c.cursor;
        entry.anchor = c.anchor;
        entry.has_focus = true;
        entry.editable = c.editable;
        entry.digits_only = c.digits_only;
        entry.max_length = c.max_length;
        entry.case_mode = c.case_mode;
        int changed = 0;
        int activated = 0;
        entry.on_changed = [&] { ++changed; };
        entry.on_activate = [&] { ++activated; };
        EXPECT_EQ(entry.on_key(c.keysym, c.key_text), c.consumed);
        EXPECT_EQ(entry.text, c.text_after);
        EXPECT_EQ(entry.cursor, c.cursor_after);
        // The two activating keys are left out because they neither move nor edit. A declined key
        // is left out as well: it must not touch the positions, so it has no reason to bring them
        // together.
        if (c.consumed && c.keysym != tsl_key::kReturn && c.keysym != tsl_key::kKeypadEnter) {
            EXPECT_EQ(entry.anchor, entry.cursor);  // every movement and edit collapses the selection
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(activated, c.activated);
    }
}

// Takes away one condition at a time: first focus is missing, then sensitivity, then visibility.
// The has_focus flag stays true in the later steps, so a stored focus mark alone does not let keys
// through. At the end the default text and the zero counter show that the refused keys had no
// effect.
TEST(EntryEvents, KeysNeedFocusAndSensitivity) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    int activated = 0;
    entry.on_activate = [&] { ++activated; };
    EXPECT_FALSE(entry.on_key(tsl_key::kReturn, "\r"));
    EXPECT_FALSE(entry.on_key(kNoKeysym, "a"));
    entry.has_focus = true;
    entry.sensitive = false;
    EXPECT_FALSE(entry.on_key(kNoKeysym, "a"));
    entry.sensitive = true;
    entry.visible = false;
    EXPECT_FALSE(entry.on_key(kNoKeysym, "a")) << "a hidden entry takes no keys";
    EXPECT_FALSE(entry.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(entry.text, "Sample text");
    EXPECT_EQ(activated, 0);
}

// The default text has eleven bytes, so the cursor and the anchor both start at 11, the end, with
// nothing selected. The built-in colours again depend on no theme being active.
TEST(EntryEvents, Defaults) {
    GtkEntry entry = make<GtkEntry>(0, 0, 100, 30);
    EXPECT_EQ(entry.type_name, "GtkEntry");
    EXPECT_EQ(entry.text, "Sample text");
    EXPECT_EQ(entry.cursor, 11);
    EXPECT_EQ(entry.anchor, 11);
    EXPECT_EQ(entry.placeholder, "Type here...");
    EXPECT_EQ(entry.base_color, (Srgb{255, 255, 255}));
    EXPECT_EQ(entry.insensitive_base_color, (Srgb{235, 235, 235}));
    EXPECT_EQ(entry.focus_color, (Srgb{60, 120, 200}));
    EXPECT_EQ(entry.selection_color, (Srgb{180, 205, 245}));
    EXPECT_EQ(entry.placeholder_color, (Srgb{150, 150, 150}));
    EXPECT_EQ(entry.insensitive_text_color, (Srgb{140, 140, 140}));
    EXPECT_EQ(entry.cursor_color, (Srgb{20, 20, 20}));
    EXPECT_TRUE(entry.cursor_on);
    EXPECT_TRUE(entry.editable);
}

struct SetTextCase {
    const char* input;
    bool digits_only;
    int case_mode;
    int max_length;
    const char* stored;
};

// Shows that set_text runs the entry's filters in the same pass. From "x9y8z7" the letters go
// first and the limit counts what is left, hence "98" under a limit of 2. A negative limit means
// none, as 0 does. Unlike typing and pasting, set_text keeps tabs and line breaks.
TEST(EntryEvents, SetTextFilters) {
    const SetTextCase cases[] = {
        {"a1b2", true, 0, 0, "12"},       {"Hello", false, 1, 0, "HELLO"},
        {"Hello", false, 2, 0, "hello"},  {"abcdef", false, 0, 4, "abcd"},
        {"abcdef", false, 0, -1, "abcdef"}, {"a\tb\n", false, 0, 0, "a\tb\n"},
        {"x9y8z7", true, 1, 2, "98"},
    };
    RoundedDesign design(false);
    for (const SetTextCase& c : cases) {
        SCOPED_TRACE(c.input);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.digits_only = c.digits_only;
        entry.case_mode = c.case_mode;
        entry.max_length = c.max_length;
        int changed = 0;
        entry.on_changed = [&] { ++changed; };
        // Moves the cursor away from the end before the call, so the check below proves that
        // set_text puts it there. The anchor has to follow, or the new text would come up partly
        // selected. No change is reported: the caller already knows about its own text.
        entry.cursor = 0;
        entry.set_text(c.input);
        EXPECT_EQ(entry.text, c.stored);
        EXPECT_EQ(entry.cursor, static_cast<int>(entry.text.size()));
        EXPECT_EQ(entry.anchor, entry.cursor);
        EXPECT_EQ(changed, 0);
    }
}

// The entry spans (10,10)-(210,40); the plain side inset is 8, so the text
// starts at x = 18, bytes are 8 pixels wide and 23 of them fit (184 pixels).
struct EntryPressCase {
    const char* name;
    int px, py;
    unsigned button;
    // Copied to select_all_on_click. The press then leaves the cursor at the end and the anchor at
    // 0, wherever in the box it landed.
    bool select_all;
    bool consumed;
    int cursor, anchor;
};

// The nearest gap between two bytes wins, and a tie goes to the left one. The gaps lie at 18, 26,
// 34 and so on: x = 22 is four pixels from both 18 and 26 and gives 0, while 23 gives 1. In the
// same way 38 lies between 34 and 42 and gives 2. Positions outside the text are brought to its
// nearer end.
TEST(EntryEvents, PressPlacesTheCursor) {
    const EntryPressCase cases[] = {
        {"left edge of the box", 10, 25, 1, false, true, 0, 0},
        {"text origin", 18, 25, 1, false, true, 0, 0},
        {"tie between 0 and 1 picks 0", 22, 25, 1, false, true, 0, 0},
        {"just past the tie", 23, 25, 1, false, true, 1, 1},
        {"tie between 2 and 3 picks 2", 18 + 20, 25, 1, false, true, 2, 2},
        {"right of the text", 200, 25, 1, false, true, 5, 5},
        {"select all on click", 30, 25, 1, true, true, 5, 0},
        {"right button", 30, 25, 3, false, false, 2, 2},
        {"outside", 30, 41, 1, false, false, 2, 2},
    };
    RoundedDesign design(false);
    for (const EntryPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.text = "hello";
        // Starts at 2, a place no accepted row ends at except the tie row, so the two declined
        // rows show that the cursor was left alone.
        entry.cursor = entry.anchor = 2;
        entry.select_all_on_click = c.select_all;
        EXPECT_EQ(entry.on_button_press(c.px, c.py, c.button), c.consumed);
        EXPECT_EQ(entry.cursor, c.cursor);
        EXPECT_EQ(entry.anchor, c.anchor);
        // In these rows focus and drag follow acceptance exactly. A press that selected everything
        // also starts a drag, so a later motion would move the cursor end of that selection.
        EXPECT_EQ(entry.has_focus, c.consumed);
        EXPECT_EQ(entry.dragging, c.consumed);
    }
}

// The first block flips one flag after another on a single entry. Its focus check sits after both
// refusals and before the accepted press, as that press would set the mark. The second block
// repeats the corner press with rounding, where (10,10) is off the shape but the middle of the
// left edge still counts.
TEST(EntryEvents, PressNeedsVisibleSensitiveAndInside) {
    {
        RoundedDesign design(false);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.visible = false;
        EXPECT_FALSE(entry.on_button_press(50, 25, 1));
        entry.visible = true;
        entry.sensitive = false;
        EXPECT_FALSE(entry.on_button_press(50, 25, 1));
        EXPECT_FALSE(entry.has_focus);
        entry.sensitive = true;
        EXPECT_TRUE(entry.on_button_press(10, 10, 1));  // corner pixel, plain look
    }
    {
        RoundedDesign design(true);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        EXPECT_FALSE(entry.on_button_press(10, 10, 1));  // cut off by the rounding
        EXPECT_TRUE(entry.on_button_press(10, 25, 1));
    }
}

// Follows one drag through its whole life. The press fixes the anchor, each motion moves the
// cursor alone, and the release ends the tracking but keeps the selection. The text origin is x =
// 18, so 18 + 40 is byte 5 and 18 + 24 is byte 3.
TEST(EntryEvents, DragSelection) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    entry.text = "hello world";
    int changed = 0;
    entry.on_changed = [&] { ++changed; };

    EXPECT_FALSE(entry.on_motion(60)) << "motion without a drag";
    ASSERT_TRUE(entry.on_button_press(18 + 8, 25, 1));
    EXPECT_EQ(entry.cursor, 1);
    EXPECT_TRUE(entry.on_motion(18 + 40));
    EXPECT_EQ(entry.cursor, 5);
    EXPECT_EQ(entry.anchor, 1);
    EXPECT_FALSE(entry.on_button_release(3)) << "another button does not end the drag";
    EXPECT_TRUE(entry.dragging);
    // Motion keeps tracking even if the entry became insensitive meanwhile.
    entry.sensitive = false;
    // x = 0 is left of the box, and the cursor stops at byte 0 instead of leaving the text. It has
    // now crossed the anchor at 1, so the selection runs backwards, and the anchor must not move.
    EXPECT_TRUE(entry.on_motion(0));
    EXPECT_EQ(entry.cursor, 0);
    EXPECT_EQ(entry.anchor, 1);
    entry.sensitive = true;
    EXPECT_TRUE(entry.on_motion(18 + 24));
    EXPECT_TRUE(entry.on_button_release(1));
    EXPECT_FALSE(entry.dragging);
    EXPECT_FALSE(entry.on_button_release(1)) << "a second release has no drag to end";
    // The position 18 + 80 would be byte 10. That the cursor still reads 3 afterwards proves the
    // motion was ignored, not merely reported as unused.
    EXPECT_FALSE(entry.on_motion(18 + 80)) << "motion after the release";
    EXPECT_EQ(entry.cursor, 3);
    EXPECT_EQ(entry.anchor, 1);
    // Typing over the dragged selection replaces it.
    EXPECT_TRUE(entry.on_key(kNoKeysym, "E"));
    EXPECT_EQ(entry.text, "hElo world");
    EXPECT_EQ(changed, 1);
}

// The scroll offset moves just far enough to keep the cursor within the 184 usable pixels. With 24
// bytes the cursor stands at 192, so the offset is 192 - 184 = 8. Four more bytes make 224 and
// give 40.
TEST(EntryEvents, ScrollingFollowsTheCursor) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    // The default text has to go first, since its eleven bytes would make the counts below
    // meaningless.
    entry.set_text("");
    entry.has_focus = true;
    for (int i = 0; i < 23; ++i) ASSERT_TRUE(entry.on_key(kNoKeysym, "w"));
    EXPECT_EQ(entry.scroll_x, 0) << "23 bytes fill the usable width exactly";
    ASSERT_TRUE(entry.on_key(kNoKeysym, "w"));
    EXPECT_EQ(entry.scroll_x, 8);
    ASSERT_TRUE(entry.on_key(kNoKeysym, "wwww"));
    EXPECT_EQ(entry.scroll_x, 40);
    // The rule behind the numbers: while typing at the end of a long text, the cursor sits exactly
    // on the right edge of the usable width, here 224 - 40 = 184.
    EXPECT_EQ(entry.char_x(entry.cursor) - entry.scroll_x, entry.usable_width());
    ASSERT_TRUE(entry.on_key(tsl_key::kHome, ""));
    EXPECT_EQ(entry.scroll_x, 0);
    ASSERT_TRUE(entry.on_key(tsl_key::kEnd, ""));
    EXPECT_EQ(entry.scroll_x, 40);
    // Scrolled, a click maps through the scroll offset: x = 18 is byte 5.
    ASSERT_TRUE(entry.on_button_press(18, 25, 1));
    EXPECT_EQ(entry.cursor, 5);
    EXPECT_EQ(entry.scroll_x, 40);
    // Moving left of the visible part scrolls back.
    ASSERT_TRUE(entry.on_key(tsl_key::kLeft, ""));
    EXPECT_EQ(entry.scroll_x, 32);
    // set_text resets the scroll and then shows the end.
    entry.set_text("short");
    EXPECT_EQ(entry.scroll_x, 0);
}

// Alignment shares out the free room in front of the text: half of 152 for 1, the whole of it for
// 2. A negative value behaves like 0. The result is read back through text_x, which also serves to
// map pointer positions to bytes, so drawing and clicking stay in step.
TEST(EntryEvents, AlignmentOnlyWhileTheTextFits) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    entry.text = "abcd";  // 32 pixels of 184 usable: 152 free
    EXPECT_EQ(entry.text_x(), 18);
    entry.align = 1;
    EXPECT_EQ(entry.text_x(), 18 + 76);
    entry.align = 2;
    EXPECT_EQ(entry.text_x(), 18 + 152);
    entry.align = -1;
    EXPECT_EQ(entry.text_x(), 18);
    entry.align = 1;
    // Thirty bytes need 240 pixels and only 184 are there, so no room is left to share out. The
    // centred setting is still on, yet the text has to start at the left, or its beginning would
    // lie outside the box.
    entry.text = std::string(30, 'x');
    EXPECT_EQ(entry.text_x(), 18);
    // An empty text starts at the left too, even with centring on, and does not put the cursor in
    // the middle of the box.
    entry.text.clear();
    EXPECT_EQ(entry.text_x(), 18);
}

// One entry is built before either design is set and then answers differently in the two blocks.
// The inset is therefore looked up on each call and not stored by the constructor. With 14 pixels
// per side the usable width is 200 - 28 = 172.
TEST(EntryEvents, SideInsetAndCharX) {
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    entry.text = "abc";
    {
        RoundedDesign design(false);
        EXPECT_EQ(entry.side_inset(), 8);
    }
    {
        RoundedDesign design(true);
        EXPECT_EQ(entry.side_inset(), 14);
        EXPECT_EQ(entry.text_x(), 24);
        EXPECT_EQ(entry.usable_width(), 172);
    }
    // These four calls measure from the start of the text, so neither the inset nor the design
    // enters into them. The index is brought into 0 to 3 first: -1 gives 0 and 99 gives the full 3
    // x 8 = 24.
    EXPECT_EQ(entry.char_x(-1), 0);
    EXPECT_EQ(entry.char_x(0), 0);
    EXPECT_EQ(entry.char_x(2), 16);
    EXPECT_EQ(entry.char_x(99), 24);
}

// ---------------------------------------------------------------- spin button

// The spin button spans (10,10)-(100,44): the arrow column starts at x = 78,
// the middle row is y = 27, and the text ends at x = 72.
GtkSpinButton make_spin() {
    // The order counts. The range comes first, then the number of digits, then the value, so that
    // 10 is checked and formatted under the final settings. The result shows "10" with the cursor
    // at 2. No callback is attached yet, so this setup stays out of what the tests record.
    GtkSpinButton spin = make<GtkSpinButton>(10, 10, 90, 34);
    spin.set_range(1, 100);
    spin.set_digits(0);
    spin.set_value(10);
    return spin;
}

enum class SpinEvent { key, press };

// One row serves both kinds of event. A key row uses keysym and key_text and ignores the position;
// a press row uses the position and carries the button number in keysym.
struct SpinCase {
    const char* name;
    double value_before;
    bool wrap;
    SpinEvent kind;
    KeySym keysym;  // or the pointer button
    const char* key_text;
    int px, py;
    bool consumed;
    double value_after;
    const char* text_after;
    // The values passed to on_value_changed, in order. Empty means the callback was not called,
    // which is expected both for a step that ends where it began and for typing that has not been
    // committed.
    std::vector<double> notified;
};

// With wrap, 1 and 100 are the same point of a circle 99 long. Up from 100 gives 101 - 99 = 2,
// Down from 1 gives 0 + 99 = 99, and a page of ten from 95 gives 105 - 99 = 6. Without wrap the
// result is clamped. For the arrows, y = 26 steps up and 27 steps down, so the middle row belongs
// to the lower half.
const SpinCase kSpinCases[] = {
    {"Up at the top stays silent", 100, false, SpinEvent::key, tsl_key::kUp, "", 0, 0, true, 100, "100", {}},
    {"Up reaches the top", 99, false, SpinEvent::key, tsl_key::kUp, "", 0, 0, true, 100, "100", {100}},
    {"Down", 10, false, SpinEvent::key, tsl_key::kDown, "", 0, 0, true, 9, "9", {9}},
    {"Down at the bottom stays silent", 1, false, SpinEvent::key, tsl_key::kDown, "", 0, 0, true, 1, "1", {}},
    {"Page Up clamps", 95, false, SpinEvent::key, tsl_key::kPageUp, "", 0, 0, true, 100, "100", {100}},
    {"Page Down clamps", 5, false, SpinEvent::key, tsl_key::kPageDown, "", 0, 0, true, 1, "1", {1}},
    {"Page Down", 50, false, SpinEvent::key, tsl_key::kPageDown, "", 0, 0, true, 40, "40", {40}},
    {"wrap past the top", 100, true, SpinEvent::key, tsl_key::kUp, "", 0, 0, true, 2, "2", {2}},
    {"wrap past the bottom", 1, true, SpinEvent::key, tsl_key::kDown, "", 0, 0, true, 99, "99", {99}},
    {"wrap a page past the top", 95, true, SpinEvent::key, tsl_key::kPageUp, "", 0, 0, true, 6, "6", {6}},
    {"a letter is declined", 10, false, SpinEvent::key, 0x61, "a", 0, 0, false, 10, "10", {}},
    {"an empty text is declined", 10, false, SpinEvent::key, 0xFF1B, "", 0, 0, false, 10, "10", {}},
    {"a null text is declined", 10, false, SpinEvent::key, 0x35, nullptr, 0, 0, false, 10, "10", {}},
    {"a digit is typed, not committed", 1, false, SpinEvent::key, 0x37, "7", 0, 0, true, 1, "17", {}},
    {"a digit past the top is kept until committed", 10, false, SpinEvent::key, 0x37, "7", 0, 0, true, 10, "107", {}},
    {"a digit past the top with wrap too", 10, true, SpinEvent::key, 0x35, "5", 0, 0, true, 10, "105", {}},
    {"only the first byte of a text is typed", 1, false, SpinEvent::key, 0x35, "56", 0, 0, true, 1, "15", {}},
    {"signs and points are typed", 10, false, SpinEvent::key, 0x2E, ".", 0, 0, true, 10, "10.", {}},
    {"Return commits the text", 10, false, SpinEvent::key, tsl_key::kReturn, "\r", 0, 0, true, 10, "10", {}},
    {"BackSpace edits only the text", 10, false, SpinEvent::key, tsl_key::kBackSpace, "\b", 0, 0, true, 10, "1", {}},
    {"Delete at the end does nothing", 10, false, SpinEvent::key, tsl_key::kDelete, "", 0, 0, true, 10, "10", {}},
    {"Right at the end is consumed", 10, false, SpinEvent::key, tsl_key::kRight, "", 0, 0, true, 10, "10", {}},
    {"wheel up anywhere inside", 10, false, SpinEvent::press, 4, nullptr, 20, 40, true, 11, "11", {11}},
    {"wheel down anywhere inside", 10, false, SpinEvent::press, 5, nullptr, 90, 12, true, 9, "9", {9}},
    {"wheel outside", 10, false, SpinEvent::press, 4, nullptr, 101, 20, false, 10, "10", {}},
    {"upper arrow", 10, false, SpinEvent::press, 1, nullptr, 90, 20, true, 11, "11", {11}},
    {"row above the middle steps up", 10, false, SpinEvent::press, 1, nullptr, 78, 26, true, 11, "11", {11}},
    {"middle row steps down", 10, false, SpinEvent::press, 1, nullptr, 90, 27, true, 9, "9", {9}},
    {"lower arrow", 10, false, SpinEvent::press, 1, nullptr, 90, 40, true, 9, "9", {9}},
    {"text area does not step", 10, false, SpinEvent::press, 1, nullptr, 77, 20, true, 10, "10", {}},
    {"right button is declined", 10, false, SpinEvent::press, 3, nullptr, 90, 20, false, 10, "10", {}},
};

// The value before the event is set while no callback is attached, so the list holds nothing but
// the effect of the event. In addition to the value, the shown text is compared, because typing
// lets the two drift apart until a commit.
TEST(SpinEvents, Table) {
    RoundedDesign design(false);
    for (const SpinCase& c : kSpinCases) {
        SCOPED_TRACE(c.name);
        GtkSpinButton spin = make_spin();
        spin.wrap = c.wrap;
        spin.set_value(c.value_before);
        // Press rows start without focus on purpose: arrows and wheel work on a spin button that
        // does not have it yet. Key rows need it.
        spin.has_focus = c.kind == SpinEvent::key;
        std::vector<double> notified;
        spin.on_value_changed = [&](double v) { notified.push_back(v); };
        bool consumed = c.kind == SpinEvent::key
                            ? spin.on_key(c.keysym, c.key_text)
                            : spin.on_button_press(c.px, c.py, static_cast<unsigned>(c.keysym));
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(spin.value, c.value_after);
        EXPECT_EQ(spin.text, c.text_after);
        EXPECT_EQ(notified, c.notified);
    }
}

// The field has two states: value, the last committed number, and text, what is being typed. Here
// "107" stands in the field while value is still 10. Return reads the text, clamps it to 100,
// rewrites the text, notifies and then the activation is counted.
TEST(SpinEvents, TypingAndCommitting) {
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.has_focus = true;
    std::vector<double> notified;
    int activated = 0;
    spin.on_value_changed = [&](double v) { notified.push_back(v); };
    spin.on_activate = [&] { ++activated; };

    ASSERT_TRUE(spin.on_key(0x37, "7"));
    EXPECT_EQ(spin.text, "107");
    EXPECT_EQ(spin.value, 10);
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(spin.value, 100);
    EXPECT_EQ(spin.text, "100");
    EXPECT_EQ(spin.cursor, 3);
    EXPECT_EQ(notified, std::vector<double>{100});
    EXPECT_EQ(activated, 1);

    // Return with nothing changed still activates, without a notification.
    ASSERT_TRUE(spin.on_key(tsl_key::kKeypadEnter, "\r"));
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_EQ(activated, 2);

    // Typing, then Up: the typing is dropped and the committed value steps.
    ASSERT_TRUE(spin.on_key(tsl_key::kHome, ""));
    ASSERT_TRUE(spin.on_key(tsl_key::kDelete, ""));
    EXPECT_EQ(spin.text, "00");
    // The text reads "00" at this point, but Down starts from the committed 100 and arrives at 99.
    // If it started from the text it would read 0 instead.
    ASSERT_TRUE(spin.on_key(tsl_key::kDown, ""));
    EXPECT_EQ(spin.value, 99);
    EXPECT_EQ(spin.text, "99");

    // Text that is not a number commits as 0, which the range makes 1.
    spin.text = "abc";
    spin.cursor = 3;
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(spin.value, 1);
    EXPECT_EQ(spin.text, "1");

    // Leading blanks and a numeric prefix, as atof reads them.
    spin.text = "  42.7xyz";
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    // The value keeps its fraction while the text is rounded to the zero digits in force, so 42.7
    // shows as "43". Rounding is a matter of display and does not feed back into the value.
    EXPECT_EQ(spin.value, 42.7);
    EXPECT_EQ(spin.text, "43");
}

// The owner commits typed text before it uses the value (a click elsewhere,
// a scan): the value is what the field shows, brought into the range, and
// nothing is notified or activated.
TEST(SpinEvents, CommitTypingMakesTheShownTextTheValue) {
    // This is the silent counterpart of Return. The return value tells the owner whether the
    // number changed, and it compares numbers: typing "10" over 10 gives false.
    RoundedDesign design(false);
    struct Case {
        const char* name;
        // Typed one key at a time through on_key. An empty list leaves the field blank, which
        // reads as 0 and is then raised to the lower bound 1. As the value was 10 before, that
        // counts as a change.
        std::vector<const char*> typed;  // after the text was emptied
        bool changed;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"a number in the range", {"2", "5"}, true, 25, "25"},
        {"the same number again", {"1", "0"}, false, 10, "10"},
        {"past the top", {"1", "1", "5"}, true, 100, "100"},
        {"a sign past the bottom", {"-", "5"}, true, 1, "1"},
        {"a zero below the range", {"0"}, true, 1, "1"},
        {"nothing", {}, true, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkSpinButton spin = make_spin();
        spin.has_focus = true;
        int notified = 0, activated = 0;
        spin.on_value_changed = [&](double) { ++notified; };
        spin.on_activate = [&] { ++activated; };
        // Two BackSpaces remove the two digits of "10", with the cursor at the end where make_spin
        // left it.
        ASSERT_TRUE(spin.on_key(tsl_key::kBackSpace, "\b"));
        ASSERT_TRUE(spin.on_key(tsl_key::kBackSpace, "\b"));
        // For plain ASCII characters the X keysym has the same number as the character, so the
        // cast gives the right key for digits and for '-'.
        for (const char* key : c.typed) ASSERT_TRUE(spin.on_key(static_cast<KeySym>(key[0]), key));
        EXPECT_EQ(spin.commit_typing(), c.changed);
        EXPECT_EQ(spin.value, c.value);
        EXPECT_EQ(spin.text, c.text);
        EXPECT_EQ(spin.cursor, static_cast<int>(std::string(c.text).size()));
        // The first call rewrote the text from the value, so a second finds both in agreement and
        // has nothing to do. An owner can call it again without asking first.
        EXPECT_FALSE(spin.commit_typing()) << "committed once";
        EXPECT_EQ(notified, 0);
        EXPECT_EQ(activated, 0);
    }
}

// With wrap, lower and upper are one point of a circle of upper - lower:
// any value comes into the range however far outside it lies, and within
// one turn the result is a single correction at the end it passed.
TEST(SpinEvents, WrapBringsAnyValueIntoTheRange) {
    // For 1000 the distance from the lower end is 999 = 10 x 99 + 9, which gives 1 + 9 = 10. Going
    // down, -1000 + 11 x 99 = 89. The ends keep their identity: 199 lies exactly one turn above
    // 100 and stays 100, while -98 lies one turn below 1 and stays 1.
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.wrap = true;
    struct Case { double in, out; };
    const Case cases[] = {
        {1000, 10}, {101, 2}, {199, 100}, {200, 2}, {0, 99}, {-98, 1}, {-1000, 89},
        {1, 1}, {100, 100}, {50.5, 50.5}, {1e300, 1 + std::fmod(1e300 - 1, 99)},
    };
    for (const Case& c : cases) EXPECT_EQ(spin.apply_range(c.in), c.out) << c.in;
    // Compares the general rule with one plain correction over a full turn on either side. For 150
    // that is 150 - 100 + 1 = 51, for -20 it is 100 - 21 = 79. The loop stops at -97 and 199,
    // since beyond them one correction is no longer enough or the end itself is reached.
    for (int v = -97; v <= 199; ++v) {
        double once = v > 100 ? v - 100 + 1 : v;
        if (once < 1) once = 100 - (1 - once);
        EXPECT_EQ(spin.apply_range(v), once) << v;
    }
    spin.set_value(1000);
    EXPECT_EQ(spin.value, 10);
    EXPECT_EQ(spin.text, "10");
    // Non-finite values have no place on the circle; they are clamped.
    EXPECT_EQ(spin.apply_range(HUGE_VAL), 100);
    EXPECT_EQ(spin.apply_range(-HUGE_VAL), 1);
    EXPECT_EQ(spin.apply_range(std::nan("")), 1);
}

// A typed number too large for a double (309 digits) reads as infinity and
// is not committed, with or without wrap. (Only digits, signs and points can
// be typed; whether atof reads "inf" or "nan" differs between C libraries.)
TEST(SpinEvents, ANonFiniteTextIsNotCommitted) {
    // On such a text Return acts as if nothing had been typed: the value stays 10, the field shows
    // "10" again and the value callback is silent. The activation still fires, as Return was
    // pressed and consumed.
    RoundedDesign design(false);
    const std::string huge(309, '9');
    const std::string texts[] = {huge, "-" + huge, "+" + huge + ".5"};
    for (bool wrap : {false, true}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 8) + (wrap ? " with wrap" : ""));
            GtkSpinButton spin = make_spin();
            spin.wrap = wrap;
            spin.has_focus = true;
            std::vector<double> notified;
            int activated = 0;
            spin.on_value_changed = [&](double v) { notified.push_back(v); };
            spin.on_activate = [&] { ++activated; };
            spin.text = text;
            ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
            EXPECT_EQ(spin.value, 10);
            EXPECT_EQ(spin.text, "10");
            EXPECT_TRUE(notified.empty());
            EXPECT_EQ(activated, 1);
        }
    }
    // Typed through the keys, with wrap: the field keeps what was typed and
    // Return takes it round the circle, as a text put there directly goes.
    GtkSpinButton spin = make_spin();
    spin.wrap = true;
    spin.has_focus = true;
    spin.text.clear();
    // Clearing the text directly does not move the cursor, which is still at 2 from the old "10".
    // It is put back to 0 so that the digits go into an empty field from its start.
    spin.cursor = 0;
    for (const char* digit : {"1", "0", "0", "0"}) ASSERT_TRUE(spin.on_key(static_cast<KeySym>(digit[0]), digit));
    EXPECT_EQ(spin.text, "1000");
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(spin.value, 10);
    spin.text = "1000";
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(spin.value, 10);
}

// The range is widened first so that a negative number survives the commit. The edits then run on
// text alone: "123" loses its '2' to Left and BackSpace, gains a '-' at the front, and loses its
// '3' to Right and Delete, which leaves "-1".
TEST(SpinEvents, CursorKeys) {
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.has_focus = true;
    spin.set_range(-1000, 1000);
    spin.set_value(123);
    ASSERT_TRUE(spin.on_key(tsl_key::kLeft, ""));
    EXPECT_EQ(spin.cursor, 2);
    ASSERT_TRUE(spin.on_key(tsl_key::kBackSpace, "\b"));
    EXPECT_EQ(spin.text, "13");
    EXPECT_EQ(spin.cursor, 1);
    ASSERT_TRUE(spin.on_key(tsl_key::kHome, ""));
    EXPECT_EQ(spin.cursor, 0);
    // At the start of the text both Left and BackSpace are consumed without effect. Returning true
    // keeps such a key from being taken as unused by whoever sent it.
    ASSERT_TRUE(spin.on_key(tsl_key::kLeft, ""));
    ASSERT_TRUE(spin.on_key(tsl_key::kBackSpace, "\b"));
    EXPECT_EQ(spin.text, "13");
    EXPECT_EQ(spin.cursor, 0);
    ASSERT_TRUE(spin.on_key(0x2D, "-"));
    EXPECT_EQ(spin.text, "-13");
    EXPECT_EQ(spin.cursor, 1);
    ASSERT_TRUE(spin.on_key(tsl_key::kRight, ""));
    ASSERT_TRUE(spin.on_key(tsl_key::kDelete, ""));
    EXPECT_EQ(spin.text, "-1");
    ASSERT_TRUE(spin.on_key(tsl_key::kEnd, ""));
    EXPECT_EQ(spin.cursor, 2);
    EXPECT_EQ(spin.value, 123) << "editing keys leave the value alone";
    ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(spin.value, -1);
    EXPECT_EQ(spin.text, "-1");
}

// The spin button's text is selected and replaced as an entry's is. The
// field (10,10)-(100,44) shows "10" right-aligned, its text ending at x = 72:
// '1' spans 56..64 and '0' 64..72. Each case starts from 10, focused, and
// runs its steps; then the text, the selection and the committed value.
TEST(SpinEvents, SelectionTable) {
    RoundedDesign design(false);
    // One type for four kinds of action, with fields that change their meaning by kind. keysym
    // holds the button for a press or a release, and state holds the click count of a press. A
    // motion uses px alone.
    struct Step {
        enum Kind { key, press, motion, release } kind;
        KeySym keysym;  // or the pointer button
        const char* key_text;
        unsigned state;  // the modifiers of a key, the clicks of a press
        int px;
    };
    // The text "\x01" is the control character that Ctrl+A produces. Another row sends a plain "a"
    // with the modifier, since either sign alone is enough.
    const Step ctrl_a{Step::key, 'a', "\x01", ControlMask, 0};
    const auto type = [](const char* digit) { return Step{Step::key, static_cast<KeySym>(digit[0]), digit, 0, 0}; };
    const auto click = [](int px, unsigned clicks) { return Step{Step::press, 1, nullptr, clicks, px}; };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The smaller and larger of cursor and anchor, whichever way round the selection was made.
        // Equal numbers mean no selection and give the cursor's place.
        const char* text;
        int selection_start, selection_end;
        double committed;  // after Return
    };
    // Pixel 58 is nearer to 56 than to 64 and so stands for byte 0, and 63 stands for byte 1. The
    // drag from 56 to 64 thus selects the single '1'. Erasing everything leaves a blank field,
    // which commits as 0 and is raised to 1. The letter 'a' cannot be typed here, so it must not
    // delete the selection either.
    const Case cases[] = {
        {"Ctrl+A selects all", {ctrl_a}, "10", 0, 2, 10},
        {"Ctrl+A by the modifier alone", {{Step::key, 'a', "a", ControlMask, 0}}, "10", 0, 2, 10},
        {"Ctrl+Alt+A is AltGr, not a command", {{Step::key, 'a', "a", ControlMask | Mod1Mask, 0}}, "10", 2, 2, 10},
        {"typing replaces the selection", {ctrl_a, type("2"), type("5")}, "25", 2, 2, 25},
        {"typing past the top is kept until Return", {ctrl_a, type("2"), type("5"), type("0")}, "250", 3, 3, 100},
        {"a double click selects the number", {click(58, 1), click(58, 2)}, "10", 0, 2, 10},
        {"a double click right of the text too", {click(74, 1), click(74, 2)}, "10", 0, 2, 10},
        {"a triple click selects all", {click(58, 1), click(58, 2), click(58, 3)}, "10", 0, 2, 10},
        {"a double click, then typing", {click(58, 1), click(58, 2), type("7")}, "7", 1, 1, 7},
        {"a single click places the cursor", {click(63, 1)}, "10", 1, 1, 10},
        {"a drag selects", {click(56, 1), {Step::motion, 0, nullptr, 0, 64}, {Step::release, 1, nullptr, 0, 0}},
         "10", 0, 1, 10},
        {"BackSpace erases the selection", {ctrl_a, {Step::key, tsl_key::kBackSpace, "\b", 0, 0}}, "", 0, 0, 1},
        {"Delete erases the selection", {ctrl_a, {Step::key, tsl_key::kDelete, "", 0, 0}}, "", 0, 0, 1},
        {"Left goes to the selection's start", {ctrl_a, {Step::key, tsl_key::kLeft, "", 0, 0}}, "10", 0, 0, 10},
        {"Right goes to its end", {ctrl_a, {Step::key, tsl_key::kRight, "", 0, 0}}, "10", 2, 2, 10},
        {"a letter leaves the selection", {ctrl_a, type("a")}, "10", 0, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkSpinButton spin = make_spin();
        spin.has_focus = true;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                // The result is not checked for keys because some rows send one that is declined,
                // such as the letter. Those rows are judged by the state they leave behind.
                case Step::key: spin.on_key(step.keysym, step.key_text, step.state); break;
                case Step::press:
                    EXPECT_TRUE(spin.on_button_press(step.px, 20, static_cast<unsigned>(step.keysym),
                                                     static_cast<int>(step.state)));
                    break;
                case Step::motion: EXPECT_TRUE(spin.on_motion(step.px)); break;
                case Step::release: EXPECT_TRUE(spin.on_button_release(static_cast<unsigned>(step.keysym))); break;
            }
        }
        EXPECT_EQ(spin.text, c.text);
        EXPECT_EQ(std::min(spin.cursor, spin.anchor), c.selection_start);
        EXPECT_EQ(std::max(spin.cursor, spin.anchor), c.selection_end);
        // Runs before the final Return for every row, so a selection, an edit or a click that
        // moved the value by itself would show up here.
        EXPECT_EQ(spin.value, 10) << "nothing is committed before Return";
        ASSERT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
        EXPECT_EQ(spin.value, c.committed);
        EXPECT_FALSE(spin.has_selection()) << "a commit shows the value afresh";
    }
}

// A step drops the typing and its selection with it; a press on the arrows
// steps however many clicks it ends.
TEST(SpinEvents, StepsDropTheSelection) {
    // Up starts from 10 and not from the selected text, and the rewritten "11" has no selection.
    // The presses at x = 90 carry click counts of 2 and 3, which in the text would select; in the
    // arrow column they add one step each, giving 12 and 13.
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.has_focus = true;
    spin.select_all();
    ASSERT_TRUE(spin.on_key(tsl_key::kUp, ""));
    EXPECT_EQ(spin.text, "11");
    EXPECT_FALSE(spin.has_selection());
    ASSERT_TRUE(spin.on_button_press(90, 20, 1, 2));
    EXPECT_EQ(spin.value, 12);
    ASSERT_TRUE(spin.on_button_press(90, 20, 1, 3));
    EXPECT_EQ(spin.value, 13);
    EXPECT_FALSE(spin.has_selection());
    EXPECT_FALSE(spin.dragging) << "a press on the arrows drags nothing";
}

// ---------------------------------------------------------------- double and triple clicks

TEST(TextSelection, ClickCount) {
    // time is an unsigned 32-bit number of milliseconds, as X events carry it, and clicks is the
    // count expected back from this press.
    struct Press {
        int x, y;
        unsigned button;
        std::uint32_t time;
        int clicks;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    // Two presses belong together when they are at most 500 apart in time, use the same button and
    // lie within 5 pixels on each axis. A fourth press starts again at 1. In the last row the
    // clock runs over between them: 0x40 - 0xFFFFFF00 in unsigned 32-bit arithmetic is 0x140, or
    // 320, which is below the limit. A signed or wider subtraction would break that.
    const Case cases[] = {
        {"one, two, three, then one again",
         {{10, 10, 1, 1000, 1}, {10, 10, 1, 1200, 2}, {10, 10, 1, 1400, 3}, {10, 10, 1, 1600, 1}}},
        {"too slow", {{10, 10, 1, 1000, 1}, {10, 10, 1, 1501, 1}}},
        {"exactly the limit", {{10, 10, 1, 1000, 1}, {10, 10, 1, 1500, 2}}},
        {"moved a little", {{10, 10, 1, 1000, 1}, {15, 5, 1, 1100, 2}}},
        {"moved too far", {{10, 10, 1, 1000, 1}, {16, 10, 1, 1100, 1}}},
        {"another button", {{10, 10, 1, 1000, 1}, {10, 10, 3, 1100, 1}, {10, 10, 3, 1200, 2}}},
        {"across a wrap of the clock", {{10, 10, 1, 0xFFFFFF00u, 1}, {10, 10, 1, 0x40, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter remembers the previous press, so one object has to see all presses of a case
        // in order. A new case needs a new one.
        TslClickCount count;
        for (const Press& p : c.presses) EXPECT_EQ(count.press(p.x, p.y, p.button, p.time, 500), p.clicks) << p.time;
    }
}

TEST(TextSelection, WordAround) {
    struct Case {
        const char* text;
        int at;
        int start, end;
    };
    // Offsets are bytes, and the end is one past the last byte. In "/root/sandpile" the slash is
    // at 5 and the word fills 6 to 13, hence 6 and 14. Blanks form a run of their own, while a
    // slash or a point stands alone. Offsets below 0 or past the end are brought into the text,
    // and an empty text gives the empty range 0 to 0.
    const Case cases[] = {
        {"/root/sandpile", 8, 6, 14},    // inside a word
        {"/root/sandpile", 6, 6, 14},    // on its first letter
        {"/root/sandpile", 5, 5, 6},     // a slash is a word of its own
        {"/root/sandpile", 14, 6, 14},   // the end stands for the last letter
        {"my  big_file.txt", 3, 2, 4},   // a run of blanks
        {"my  big_file.txt", 6, 4, 12},  // '_' joins a word
        {"my  big_file.txt", 13, 13, 16},
        {"caf\xc3\xa9 bar", 1, 0, 5},    // non-ASCII letters are word characters
        {"caf\xc3\xa9 bar", 4, 0, 5},    // inside a character: its start
        {"12.5", 3, 3, 4},
        {"", 0, 0, 0},
        {"abc", -3, 0, 3},
        {"abc", 99, 0, 3},
    };
    for (const Case& c : cases) {
        // Starts both outputs at -1, a value no row expects, so the function has to write both of
        // them even for the empty text.
        int start = -1, end = -1;
        tsl_word_around(c.text, c.at, start, end);
        EXPECT_EQ(start, c.start) << c.text << " at " << c.at;
        EXPECT_EQ(end, c.end) << c.text << " at " << c.at;
    }
}

// The directory entry takes the same clicks. The entry (10,10)-(210,40)
// starts its text at x = 18, 8 pixels a byte.
TEST(EntryEvents, DoubleAndTripleClicks) {
    // The widget does not count clicks: the caller passes the count with each press. The rows
    // therefore send 1, then 2, then 3 without releases or times between them.
    RoundedDesign design(false);
    struct Case {
        const char* name;
        std::vector<int> clicks;  // the presses' counts, all at px
        int px;
        int start, end;
        bool dragging;
    };
    // Pixel 18 + 67 is nearest to byte 8, inside "sandpile", so the double click takes bytes 6 to
    // 14. Far right of the text the position is byte 14, the end, which stands for the last word.
    // The later presses must also end the drag the first one began, or the next motion would spoil
    // the selection.
    const Case cases[] = {
        {"a double click on 'sandpile'", {1, 2}, 18 + 8 * 8 + 3, 6, 14, false},
        {"a double click on a slash", {1, 2}, 18 + 5 * 8 + 1, 5, 6, false},
        {"a double click past the end", {1, 2}, 190, 6, 14, false},
        {"a triple click", {1, 2, 3}, 18 + 2 * 8, 0, 14, false},
        {"a single click", {1}, 18 + 2 * 8, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.set_text("/root/sandpile");
        for (int clicks : c.clicks) ASSERT_TRUE(entry.on_button_press(c.px, 20, 1, clicks));
        EXPECT_EQ(std::min(entry.cursor, entry.anchor), c.start);
        EXPECT_EQ(std::max(entry.cursor, entry.anchor), c.end);
        EXPECT_EQ(entry.dragging, c.dragging) << "only a single press drags";
        // Typing replaces what the clicks selected.
        entry.has_focus = true;
        ASSERT_TRUE(entry.on_key('x', "x"));
        // The text had 14 bytes, loses the selected ones and gains the 'x'. The slash row gives 14
        // - 1 + 1 = 14, the triple click gives 1, and the single click with nothing selected gives
        // 15.
        EXPECT_EQ(entry.text.size(), 14u - static_cast<size_t>(c.end - c.start) + 1);
    }
}

// A read-only spin button refuses typing and also the cursor keys, unlike a read-only entry, which
// still moves its cursor. Stepping stays possible and Return still activates, so the value can be
// changed but not written.
TEST(SpinEvents, NotEditable) {
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.has_focus = true;
    spin.editable = false;
    EXPECT_FALSE(spin.on_key(0x35, "5"));
    EXPECT_FALSE(spin.on_key(tsl_key::kLeft, ""));
    EXPECT_FALSE(spin.on_key(tsl_key::kBackSpace, "\b"));
    EXPECT_EQ(spin.text, "10");
    EXPECT_TRUE(spin.on_key(tsl_key::kUp, ""));
    EXPECT_EQ(spin.value, 11);
    int activated = 0;
    spin.on_activate = [&] { ++activated; };
    EXPECT_TRUE(spin.on_key(tsl_key::kReturn, "\r"));
    EXPECT_EQ(activated, 1);
}

// The right press in the text is declined and yet gives focus, which the following Up relies on.
// This differs from a plain button, where a declined press leaves the focus alone. The last line
// shows that none of the refused events after that moved the value from 11.
TEST(SpinEvents, FocusSensitivityAndVisibility) {
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    EXPECT_FALSE(spin.on_key(tsl_key::kUp, "")) << "keys need focus";
    EXPECT_FALSE(spin.on_button_press(50, 20, 3));
    EXPECT_TRUE(spin.has_focus) << "a declined right press still takes focus";
    EXPECT_TRUE(spin.on_key(tsl_key::kUp, ""));
    spin.sensitive = false;
    EXPECT_FALSE(spin.on_key(tsl_key::kUp, ""));
    EXPECT_FALSE(spin.on_button_press(90, 20, 1));
    spin.sensitive = true;
    spin.visible = false;
    EXPECT_FALSE(spin.on_button_press(90, 20, 1));
    EXPECT_FALSE(spin.on_key(tsl_key::kUp, "")) << "a hidden spin button takes no keys";
    EXPECT_EQ(spin.value, 11);
}

// The hit test comes before everything else, so a wheel step on the cut-off corner at (100,10)
// neither steps nor gives focus. On the same right edge at half height the shape is full width and
// the wheel works.
TEST(SpinEvents, RoundedCornersAreOutside) {
    RoundedDesign design(true);
    GtkSpinButton spin = make_spin();
    EXPECT_FALSE(spin.on_button_press(100, 10, 4));
    EXPECT_FALSE(spin.has_focus);
    EXPECT_TRUE(spin.on_button_press(100, 27, 4));
    EXPECT_EQ(spin.value, 11);
}

TEST(SpinEvents, PressInTheTextPlacesTheCursor) {
    RoundedDesign design(false);
    GtkSpinButton spin = make_spin();
    spin.set_value(100);  // "100" spans x = 48..72
    // The gaps lie at 48, 56, 64 and 72. As in the entry a tie goes left, so 52 gives 0 and 53
    // gives 1. Pixel 77 is the last one before the arrow column and still places the cursor, at
    // the end of the text.
    const std::pair<int, int> cases[] = {{11, 0}, {48, 0}, {52, 0}, {53, 1}, {64, 2}, {72, 3}, {77, 3}};
    for (auto [px, cursor] : cases) {
        ASSERT_TRUE(spin.on_button_press(px, 20, 1)) << px;
        EXPECT_EQ(spin.cursor, cursor) << px;
    }
}

// Follows one spin button through its setters. The text is formatted afresh after every change,
// with the cursor at its end: two digits turn "10" into "10.00" and move the cursor from 2 to 5.
TEST(SpinEvents, SettersAndFormatting) {
    GtkSpinButton spin = make<GtkSpinButton>(0, 0, 90, 34);
    EXPECT_EQ(spin.type_name, "GtkSpinButton");
    EXPECT_EQ(spin.value, 42);
    EXPECT_EQ(spin.text, "42");
    EXPECT_EQ(spin.cursor, 2);
    EXPECT_EQ(spin.focus_color, (Srgb{60, 120, 200}));
    EXPECT_EQ(spin.insensitive_arrow_color, (Srgb{150, 150, 150}));

    std::vector<double> notified;
    spin.on_value_changed = [&](double v) { notified.push_back(v); };
    spin.set_value(10);
    spin.set_digits(2);
    EXPECT_EQ(spin.text, "10.00");
    EXPECT_EQ(spin.cursor, 5);
    // The range moves above the current value, which is pulled up from 10 to 20. The owner is not
    // told, so code that narrows a range has to read the value back itself.
    spin.set_range(20, 30);
    EXPECT_EQ(spin.value, 20);
    EXPECT_EQ(spin.text, "20.00");
    spin.step = 0.25;
    spin.step_by(spin.step);
    EXPECT_EQ(spin.text, "20.25");
    // The value is 20.25 already, so this call must not notify. The expected list therefore holds
    // the 10 from set_value and the 20.25 from step_by, and nothing in between or after.
    spin.set_value(20.25);
    EXPECT_EQ(notified, (std::vector<double>{10, 20.25})) << "set_range and set_digits never notify";
    spin.set_value(1e300);
    EXPECT_EQ(spin.value, 30);
    // A number of 301 digits is now within the range and would need a text far longer than the
    // field's limit. The check bounds the length and does not fix the digits.
    spin.set_range(-1e300, 1e300);
    spin.set_digits(0);
    spin.set_value(1e300);
    EXPECT_LE(spin.text.size(), 63u) << "the formatted text is cut at 63 characters";
}

// ---------------------------------------------------------------- list view

// The application's table: (20,78) 920 x 232, eleven report rows visible.
TListView make_list(int rows) {
    // The built-in sample rows are cleared and numbered ones take their place. The header takes 20
    // pixels and the outline 2, so rows start at 78 + 22 = 100 and end at 310 - 2 = 308. At 18
    // pixels a row that is 208 / 18, eleven full rows and a part of a twelfth.
    TListView list = make<TListView>(20, 78, 920, 232);
    list.rows.clear();
    for (int i = 0; i < rows; ++i) list.rows.push_back({"row" + std::to_string(i), "x"});
    return list;
}

struct ListPressCase {
    const char* name;
    int view_mode;
    bool rounded;
    int top_row;
    int px, py;
    unsigned button;
    bool consumed;
    // Accepted presses give focus even where they select nothing, such as on the header or below
    // the last row. Declined ones do not.
    bool focus_after;
    int selected_after;
    int selects;
};

// Row numbers follow from the pitch of the view. In the table view y = 159 is 59 / 18 = 3, plus
// the first row 5 gives 8. Small rows are 20 pixels and large ones 30, both starting at 80. Icon
// cells are 78 x 66 from (24,82), eleven to a line, so column 2 of the second line is cell 13.
// With INT_MAX as first row the sum would not fit an int, and the press must select nothing
// instead of overflowing.
const ListPressCase kListPressCases[] = {
    {"header click", 3, false, 0, 100, 85, 1, true, true, 2, 0},
    {"last header pixel", 3, false, 0, 100, 97, 1, true, true, 2, 0},
    {"strip above the first row", 3, false, 0, 100, 98, 1, true, true, 0, 1},
    {"first row", 3, false, 0, 100, 100, 1, true, true, 0, 1},
    {"fourth row", 3, false, 0, 100, 100 + 3 * 18 + 5, 1, true, true, 3, 1},
    {"fourth visible row when scrolled", 3, false, 5, 100, 100 + 3 * 18 + 5, 1, true, true, 8, 1},
    {"same row again still notifies", 3, false, 0, 100, 100 + 2 * 18, 1, true, true, 2, 1},
    {"below the last row", 3, false, 10, 100, 300, 1, true, true, 2, 0},
    {"right button", 3, false, 0, 100, 120, 3, false, false, 2, 0},
    {"outside", 3, false, 0, 19, 120, 1, false, false, 2, 0},
    {"corner, plain", 3, false, 0, 940, 310, 1, true, true, 11, 1},
    {"corner, rounded", 3, true, 0, 940, 310, 1, false, false, 2, 0},
    {"small rows", 1, false, 0, 100, 80 + 20 * 4 + 3, 1, true, true, 4, 1},
    {"large rows", 2, false, 1, 100, 80 + 30 * 3, 1, true, true, 4, 1},
    {"icon grid second line", 0, false, 0, 24 + 78 * 2 + 10, 82 + 66 + 10, 1, true, true, 13, 1},
    {"icon grid past the cells of a line", 0, false, 0, 24 + 78 * 11 + 2, 90, 1, true, true, 2, 0},
    {"icon grid left strip belongs to the first cell", 0, false, 0, 21, 90, 1, true, true, 0, 1},
    {"unknown view", 7, false, 0, 100, 120, 1, true, true, 2, 0},
    {"scrolled to the largest first row", 3, false, INT_MAX, 100, 100 + 3 * 18 + 5, 1, true, true, 2, 0},
    {"small rows scrolled to the largest first row", 1, false, INT_MAX, 100, 120, 1, true, true, 2, 0},
};

TEST(ListEvents, PressTable) {
    for (const ListPressCase& c : kListPressCases) {
        SCOPED_TRACE(c.name);
        RoundedDesign design(c.rounded);
        TListView list = make_list(20);
        list.view_mode = c.view_mode;
        // Starts on row 2 so that a press which selects nothing can be told from one that selects
        // row 0. The callback counts presses on rows and not changes: a press on row 2 itself
        // reports as well.
        list.selected = 2;
        list.top_row = c.top_row;
        int selects = 0;
        list.on_select = [&] { ++selects; };
        EXPECT_EQ(list.on_button_press(c.px, c.py, c.button), c.consumed);
        EXPECT_EQ(list.has_focus, c.focus_after);
        EXPECT_EQ(list.selected, c.selected_after);
        EXPECT_EQ(list.top_row, c.top_row) << "a press never scrolls";
        EXPECT_EQ(selects, c.selects);
    }
}

// Header presses: the list keeps its own rule (focus, nothing else) and
// tells the application which column's header was pressed. The default
// columns are Name 130, Size 70 and Type 110, from x + 2 = 22.
struct HeaderPressCase {
    const char* name;
    int px, py;
    unsigned button;
    bool consumed;
    int column;  // the column reported, -1 for no report
};

// The widths add up from x = 22: Name covers 22 to 151, Size 152 to 221 and Type 222 to 331. The
// next pixel, 332, belongs to no column. The header reaches down to y = 97, and 98 already counts
// for the first row.
const HeaderPressCase kHeaderPressCases[] = {
    {"first pixel of Name", 22, 85, 1, true, 0},
    {"last pixel of Name", 151, 85, 1, true, 0},
    {"first pixel of Size", 152, 79, 1, true, 1},
    {"last header line of Type", 331, 97, 1, true, 2},
    {"the outline left of the first column", 21, 85, 1, true, -1},
    {"header right of the last column", 332, 85, 1, true, -1},
    {"first row is no header", 100, 98, 1, true, -1},
    {"right button", 100, 85, 3, false, -1},
};

TEST(ListEvents, HeaderPressReportsTheColumnAndChangesNothingElse) {
    RoundedDesign design(false);
    for (const HeaderPressCase& c : kHeaderPressCases) {
        SCOPED_TRACE(c.name);
        TListView list = make<TListView>(20, 78, 920, 232);
        list.selected = 2;
        // A first row other than 0 makes an unwanted scroll visible, since a header press that
        // reset the position would change it.
        list.top_row = 1;
        std::vector<int> reported;
        int selects = 0;
        list.on_header_click = [&](int column) { reported.push_back(column); };
        list.on_select = [&] { ++selects; };
        EXPECT_EQ(list.on_button_press(c.px, c.py, c.button), c.consumed);
        EXPECT_EQ(list.has_focus, c.consumed);
        EXPECT_EQ(reported, c.column < 0 ? std::vector<int>{} : std::vector<int>{c.column});
        // The row at y = 98 is a real row press and does select, so these two checks are for the
        // header rows alone. Focus, reports and the scroll position are checked for both.
        if (c.py < 98) {
            EXPECT_EQ(list.selected, 2);
            EXPECT_EQ(selects, 0);
        }
        EXPECT_EQ(list.top_row, 1);
    }
    // Without a callback a header press is the plain rule.
    TListView list = make<TListView>(20, 78, 920, 232);
    list.selected = 2;
    EXPECT_TRUE(list.on_button_press(100, 85, 1));
    EXPECT_EQ(list.selected, 2);
}

// row_at names the row a press selects, and -1 wherever a press selects none.
TEST(ListEvents, RowAtAgreesWithPresses) {
    // Samples a grid of points instead of hand-picked ones, including x = 10 left of the list, 21
    // on its outline and 939 at its right edge. View 7 is no known view and has no rows to hit. If
    // the layout of a view changes, both functions have to change together.
    RoundedDesign design(false);
    for (int view : {0, 1, 2, 3, 7}) {
        for (int top : {0, 3}) {
            for (int py = 70; py < 320; py += 7) {
                for (int px : {10, 21, 100, 500, 939}) {
                    SCOPED_TRACE("view " + std::to_string(view) + " top " + std::to_string(top) + " at " +
                                 std::to_string(px) + "," + std::to_string(py));
                    TListView list = make_list(15);
                    list.view_mode = view;
                    list.top_row = top;
                    // With -1 as the start, a press that is declined and one that is taken without
                    // selecting both leave -1, which is what row_at has to answer in either case.
                    list.selected = -1;
                    // Asked before the press, because the press changes the list. The query itself
                    // must leave the list as it is.
                    const int row = list.row_at(px, py);
                    list.on_button_press(px, py, 1);
                    EXPECT_EQ(row, list.selected);
                }
            }
        }
    }
}

// Refuses the press for either missing flag. The focus check at the end covers both, as focus once
// given would stay.
TEST(ListEvents, PressNeedsVisibleAndSensitive) {
    RoundedDesign design(false);
    TListView list = make_list(20);
    list.visible = false;
    EXPECT_FALSE(list.on_button_press(100, 120, 1));
    list.visible = true;
    list.sensitive = false;
    EXPECT_FALSE(list.on_button_press(100, 120, 1));
    EXPECT_FALSE(list.has_focus);
}

struct ListKeyCase {
    const char* name;
    int view_mode;
    int rows;
    int selected, top_row;
    KeySym keysym;
    bool consumed;
    int selected_after, top_after;
    int selects;
};

// A step is brought into the rows first and the view follows. From 20 with the first row 0, Down
// goes to 21, and with eleven rows visible the first becomes 21 - 10 = 11. Large rows show seven,
// so selecting 7 scrolls by one. In the icon grid Up and Down move by eleven cells: 20 + 11 is
// past the end, so 29, the last cell. Steps at the ends keep the row and still notify.
const ListKeyCase kListKeyCases[] = {
    {"Down", 3, 20, 2, 0, tsl_key::kDown, true, 3, 0, 1},
    {"Right", 3, 20, 2, 0, tsl_key::kRight, true, 3, 0, 1},
    {"Up", 3, 20, 2, 0, tsl_key::kUp, true, 1, 0, 1},
    {"Left", 3, 20, 2, 0, tsl_key::kLeft, true, 1, 0, 1},
    {"Up at the first row still notifies", 3, 20, 0, 0, tsl_key::kUp, true, 0, 0, 1},
    {"Down on the last row still notifies", 3, 20, 19, 9, tsl_key::kDown, true, 19, 9, 1},
    {"Down past the last visible row scrolls", 3, 20, 10, 0, tsl_key::kDown, true, 11, 1, 1},
    {"Up above the first visible row scrolls", 3, 20, 5, 5, tsl_key::kUp, true, 4, 4, 1},
    {"selection far below the view is brought in", 3, 30, 20, 0, tsl_key::kDown, true, 21, 11, 1},
    {"selection past the end comes back", 3, 6, 40, 0, tsl_key::kUp, true, 5, 0, 1},
    {"no selection: Down takes the first row", 3, 6, -1, 0, tsl_key::kDown, true, 0, 0, 1},
    {"Page Down is declined", 3, 20, 2, 0, tsl_key::kPageDown, false, 2, 0, 0},
    {"Return is declined", 3, 20, 2, 0, tsl_key::kReturn, false, 2, 0, 0},
    {"no rows", 3, 0, 0, 0, tsl_key::kDown, false, 0, 0, 0},
    {"small rows scroll by their pitch", 1, 20, 10, 0, tsl_key::kDown, true, 11, 1, 1},
    {"large rows scroll by their pitch", 2, 20, 6, 0, tsl_key::kDown, true, 7, 1, 1},
    {"icon grid Up moves one line", 0, 30, 15, 0, tsl_key::kUp, true, 4, 0, 1},
    {"icon grid Down moves one line", 0, 30, 15, 0, tsl_key::kDown, true, 26, 0, 1},
    {"icon grid Down stops at the last cell", 0, 30, 20, 0, tsl_key::kDown, true, 29, 0, 1},
    {"icon grid Right moves one cell", 0, 30, 15, 0, tsl_key::kRight, true, 16, 0, 1},
    {"icon grid does not scroll", 0, 30, 2, 7, tsl_key::kLeft, true, 1, 7, 1},
    // The application writes the selection directly, any int: a step past
    // either end of the int range still lands on the first or last row.
    {"Down from the largest selection", 3, 20, INT_MAX, 0, tsl_key::kDown, true, 19, 9, 1},
    {"Up from the smallest selection", 3, 20, INT_MIN, 0, tsl_key::kUp, true, 0, 0, 1},
    {"icon grid Down from near the largest selection", 0, 30, INT_MAX - 5, 0, tsl_key::kDown, true, 29, 0, 1},
    {"icon grid Up from near the smallest selection", 0, 30, INT_MIN + 5, 0, tsl_key::kUp, true, 0, 0, 1},
};

// These lists are not scrollable, the state a list has by default here. Page Down and Return are
// then left to the application, as no on_activate is attached either.
TEST(ListEvents, KeyTable) {
    RoundedDesign design(false);
    for (const ListKeyCase& c : kListKeyCases) {
        SCOPED_TRACE(c.name);
        TListView list = make_list(c.rows);
        list.view_mode = c.view_mode;
        list.selected = c.selected;
        list.top_row = c.top_row;
        list.has_focus = true;
        int selects = 0;
        list.on_select = [&] { ++selects; };
        EXPECT_EQ(list.on_key(c.keysym), c.consumed);
        EXPECT_EQ(list.selected, c.selected_after);
        EXPECT_EQ(list.top_row, c.top_after);
        EXPECT_EQ(selects, c.selects);
    }
}

// Bringing the selection into view near the end of the int range: the last
// visible row lies past INT_MAX, so a selection just below it is in view.
TEST(ListEvents, KeepSelectionVisibleNearTheLargestFirstRow) {
    struct Case {
        int top_row, selected, top_after;
    };
    // Eleven rows are visible, so a plain top_row + 10 would overflow in all but the last case. In
    // the last one the view ends at INT_MAX - 10, and the selection pulls the first row to INT_MAX
    // - 10. The 20 rows present do not limit the result: this function looks at the selection and
    // the view, not at the row count.
    const Case cases[] = {
        {INT_MAX - 2, INT_MAX - 1, INT_MAX - 2},
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX - 20, INT_MAX, INT_MAX - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top_row);
        TListView list = make_list(20);
        list.top_row = c.top_row;
        list.selected = c.selected;
        list.keep_selection_visible();
        EXPECT_EQ(list.top_row, c.top_after);
    }
}

// Takes away focus, sensitivity and visibility in turn. The selection is still the default 0 at
// the end, so none of the refused keys moved it.
TEST(ListEvents, KeysNeedFocusAndSensitivity) {
    TListView list = make_list(20);
    EXPECT_FALSE(list.on_key(tsl_key::kDown));
    list.has_focus = true;
    list.sensitive = false;
    EXPECT_FALSE(list.on_key(tsl_key::kDown));
    list.sensitive = true;
    list.visible = false;
    EXPECT_FALSE(list.on_key(tsl_key::kDown)) << "a hidden list takes no keys";
    EXPECT_EQ(list.selected, 0);
}

// Pins the default content and the size arithmetic. The other two row views have no header, so
// their rows get 308 - 80 = 228 pixels: 228 / 20 gives eleven small rows and 228 / 30 gives seven
// large ones. The result follows view_mode at the time of the call.
TEST(ListEvents, GeometryAndDefaults) {
    TListView list = make<TListView>(20, 78, 920, 232);
    EXPECT_EQ(list.type_name, "TListView");
    EXPECT_EQ(list.text, "TListView");
    EXPECT_EQ(list.view_mode, 3);
    ASSERT_EQ(list.columns.size(), 3u);
    EXPECT_EQ(list.columns[0].title, "Name");
    EXPECT_EQ(list.columns[2].width, 110);
    ASSERT_EQ(list.rows.size(), 6u);
    EXPECT_EQ(list.rows[3], (TListView::Row{"delta.zip", "1.2 MB", "Archive"}));
    EXPECT_EQ(list.background_color, (Srgb{255, 255, 255}));
    EXPECT_EQ(list.selection_color, (Srgb{180, 205, 240}));
    EXPECT_EQ(list.grid_color, (Srgb{215, 215, 215}));
    EXPECT_EQ(list.visible_rows(), 11);
    EXPECT_EQ(list.cells_per_line(), 11);
    list.view_mode = 1;
    EXPECT_EQ(list.visible_rows(), 11);
    list.view_mode = 2;
    EXPECT_EQ(list.visible_rows(), 7);
    list.add_column("Extra", 33);
    EXPECT_EQ(list.columns.back().title, "Extra");
    EXPECT_EQ(list.columns.back().width, 33);
}

// Scrolls as little as needed. Row 25 is below the view and becomes its last row, so the first is
// 25 - 10 = 15. Row 3 is above and becomes the first. The calls share one list, so each starts
// from the position the one before left.
TEST(ListEvents, KeepSelectionVisible) {
    TListView list = make_list(40);
    list.selected = 25;
    list.keep_selection_visible();
    EXPECT_EQ(list.top_row, 15);
    list.selected = 3;
    list.keep_selection_visible();
    EXPECT_EQ(list.top_row, 3);
    list.view_mode = 0;
    list.selected = 39;
    list.keep_selection_visible();
    EXPECT_EQ(list.top_row, 3) << "the icon grid has no scroll position";
    list.view_mode = 3;
    list.selected = -1;
    list.keep_selection_visible();
    EXPECT_EQ(list.top_row, 0) << "no selection does not scroll before the first row";
}

// A text that fits exactly is left alone: four bytes are 32 pixels. Five bytes need 40, so the two
// dots take 16 and the other 16 hold "ab". At 17 pixels no letter fits next to the dots, and the
// dots stand alone.
TEST(ListShorten, CellsEndInTwoDots) {
    SStyle none{};
    EXPECT_EQ(TListView::shorten(none, "abcd", 32), "abcd");
    EXPECT_EQ(TListView::shorten(none, "abcde", 32), "ab..");
    EXPECT_EQ(TListView::shorten(none, "abcde", 17), "..");
    EXPECT_EQ(TListView::shorten(none, "abcde", 24), "a..");
}

// ---------------------------------------------------------------- list scrolling

// A scrollable copy of the application's table: rows from y 100 (78 + 20 + 2),
// trough [926, 938) x [100, 308), 208 pixels long.
TListView make_scrollable(int rows) {
    // Starts from the same rows as the plain list and turns on the one flag that brings the bar,
    // the wheel and the page keys.
    TListView list = make_list(rows);
    list.scrollable = true;
    return list;
}

struct ScrollBarCase {
    const char* name;
    int view_mode;
    bool scrollable;
    int rows;
    int top_row;
    bool shown;
    // Screen coordinates, with the bottom values one past the last pixel. The trough is top to
    // bottom and the thumb lies inside it. Rows without a bar give zeros, which are not compared.
    int top, bottom, thumb_top, thumb_bottom;
};

// The thumb's length is the trough times visible rows over all rows, but at least 16. For 100 rows
// that is 208 x 11 / 100 = 22, which leaves 186 pixels of travel for the 89 possible scroll steps.
// Ten thousand rows would give a length of zero and get the 16 instead. A first row outside the
// valid range is clamped for drawing.
const ScrollBarCase kScrollBarCases[] = {
    {"the rows fit", 3, true, 11, 0, false, 0, 0, 0, 0},
    {"one row more", 3, true, 12, 0, true, 100, 308, 100, 290},      // 208 x 11 / 12 = 190
    {"one row more, scrolled", 3, true, 12, 1, true, 100, 308, 118, 308},
    {"a hundred rows at the top", 3, true, 100, 0, true, 100, 308, 100, 122},
    {"a hundred rows at the end", 3, true, 100, 89, true, 100, 308, 286, 308},
    {"a hundred rows, halfway", 3, true, 100, 45, true, 100, 308, 194, 216},  // 186 x 45 / 89 = 94.04
    {"a first row past the end draws as the end", 3, true, 100, 500, true, 100, 308, 286, 308},
    {"a negative first row draws as the start", 3, true, 100, -4, true, 100, 308, 100, 122},
    {"ten thousand rows keep a thumb to take", 3, true, 10000, 0, true, 100, 308, 100, 116},
    {"not scrollable", 3, false, 100, 0, false, 0, 0, 0, 0},
    {"small rows", 1, true, 100, 0, true, 80, 308, 80, 105},         // 228 x 11 / 100
    {"large rows", 2, true, 100, 93, true, 80, 308, 292, 308},        // 7 visible: the shortest thumb, 16
    {"no bar in the icon grid", 0, true, 100, 0, false, 0, 0, 0, 0},
};

TEST(ListScrolling, ScrollBarGeometry) {
    for (const ScrollBarCase& c : kScrollBarCases) {
        SCOPED_TRACE(c.name);
        TListView list = make_scrollable(c.rows);
        list.scrollable = c.scrollable;
        list.view_mode = c.view_mode;
        list.top_row = c.top_row;
        const TListView::ScrollBar bar = list.scroll_bar();
        EXPECT_EQ(bar.shown, c.shown);
        // Without a bar the other fields mean nothing, so a caller has to look at shown before
        // using them.
        if (!c.shown) continue;
        EXPECT_EQ(bar.left, 926);
        EXPECT_EQ(bar.right, 938);
        EXPECT_EQ(bar.top, c.top);
        EXPECT_EQ(bar.bottom, c.bottom);
        EXPECT_EQ(bar.thumb_top, c.thumb_top);
        EXPECT_EQ(bar.thumb_bottom, c.thumb_bottom);
    }
}

struct WheelCase {
    const char* name;
    int view_mode;
    bool scrollable;
    bool sensitive;
    int rows, top_before;
    int px, py;
    unsigned button;
    bool consumed;
    int top_after;
};

// One notch moves three rows, and the result stays between 0 and the last page, 100 - 11 = 89.
// From 88 that means a single row. When nothing moves, the event is not consumed, so the
// application may use the wheel for something else. Header and bar count as part of the list for
// this purpose.
const WheelCase kWheelCases[] = {
    {"down", 3, true, true, 100, 0, 500, 200, 5, true, 3},
    {"up", 3, true, true, 100, 10, 500, 200, 4, true, 7},
    {"up at the top moves nothing", 3, true, true, 100, 0, 500, 200, 4, false, 0},
    {"down stops at the last page", 3, true, true, 100, 88, 500, 200, 5, true, 89},
    {"down at the last page moves nothing", 3, true, true, 100, 89, 500, 200, 5, false, 89},
    {"over the header", 3, true, true, 100, 0, 500, 85, 5, true, 3},
    {"over the scroll bar", 3, true, true, 100, 0, 930, 200, 5, true, 3},
    {"rows that fit do not scroll", 3, true, true, 5, 0, 500, 200, 5, false, 0},
    {"outside", 3, true, true, 100, 0, 500, 400, 5, false, 0},
    {"not scrollable", 3, false, true, 100, 0, 500, 200, 5, false, 0},
    {"insensitive", 3, true, false, 100, 0, 500, 200, 5, false, 0},
    {"small rows", 1, true, true, 100, 0, 500, 200, 5, true, 3},
    {"icon grid", 0, true, true, 100, 0, 500, 200, 5, false, 0},
};

// The rows also check what the wheel must leave alone. It arrives through the same on_button_press
// as a click, so it has to be sorted out before the code that selects rows and takes focus.
TEST(ListScrolling, WheelTable) {
    RoundedDesign design(false);
    for (const WheelCase& c : kWheelCases) {
        SCOPED_TRACE(c.name);
        TListView list = make_scrollable(c.rows);
        list.scrollable = c.scrollable;
        list.sensitive = c.sensitive;
        list.view_mode = c.view_mode;
        list.top_row = c.top_before;
        list.selected = 2;
        int selects = 0;
        list.on_select = [&] { ++selects; };
        EXPECT_EQ(list.on_button_press(c.px, c.py, c.button), c.consumed);
        EXPECT_EQ(list.top_row, c.top_after);
        EXPECT_EQ(list.selected, 2) << "the wheel leaves the selection";
        EXPECT_FALSE(list.has_focus) << "the wheel gives no focus";
        EXPECT_EQ(selects, 0);
    }
}

struct ScrollKeyCase {
    const char* name;
    int view_mode;
    int rows;
    int selected, top_row;
    KeySym keysym;
    bool consumed;
    int selected_after, top_after;
};

// Eleven rows visible, so a page is ten rows.
const ScrollKeyCase kScrollKeyCases[] = {
    {"Page Down", 3, 100, 0, 0, tsl_key::kPageDown, true, 10, 0},
    {"Page Down past the view scrolls", 3, 100, 10, 0, tsl_key::kPageDown, true, 20, 10},
    {"Page Down stops at the last row", 3, 100, 95, 89, tsl_key::kPageDown, true, 99, 89},
    {"Page Up", 3, 100, 20, 10, tsl_key::kPageUp, true, 10, 10},
    {"Page Up past the view scrolls", 3, 100, 15, 10, tsl_key::kPageUp, true, 5, 5},
    {"Page Up stops at the first row", 3, 100, 5, 0, tsl_key::kPageUp, true, 0, 0},
    {"Home", 3, 100, 50, 40, tsl_key::kHome, true, 0, 0},
    {"End", 3, 100, 50, 40, tsl_key::kEnd, true, 99, 89},
    {"End with rows that fit", 3, 6, 1, 0, tsl_key::kEnd, true, 5, 0},
    {"End from the smallest selection", 3, 100, INT_MIN, 0, tsl_key::kEnd, true, 99, 89},
    {"Home from the largest selection", 3, 100, INT_MAX, 0, tsl_key::kHome, true, 0, 0},
    {"Up keeps working", 3, 100, 30, 30, tsl_key::kUp, true, 29, 29},
    {"selection scrolled out of view comes back with Down", 3, 100, 2, 50, tsl_key::kDown, true, 3, 3},
    {"small rows page by their rows", 1, 100, 0, 0, tsl_key::kPageDown, true, 10, 0},
    {"large rows page by their rows", 2, 100, 0, 0, tsl_key::kPageDown, true, 6, 0},
    {"icon grid pages by the lines that fit", 0, 100, 0, 0, tsl_key::kPageDown, true, 33, 0},
    {"Tab is declined", 3, 100, 5, 0, tsl_key::kTab, false, 5, 0},
    {"Escape is declined", 3, 100, 5, 0, tsl_key::kEscape, false, 5, 0},
};

// A page is the visible rows less one, so one row stays in sight: ten in the table view, six with
// large rows. Page Down from 10 goes to 20 and the first row becomes 20 - 10 = 10. The icon grid
// moves by the three lines of eleven cells that fit, hence 33. Each consumed key notifies once,
// even where it stops at an end.
TEST(ListScrolling, KeyTable) {
    RoundedDesign design(false);
    for (const ScrollKeyCase& c : kScrollKeyCases) {
        SCOPED_TRACE(c.name);
        TListView list = make_scrollable(c.rows);
        list.view_mode = c.view_mode;
        list.selected = c.selected;
        list.top_row = c.top_row;
        list.has_focus = true;
        int selects = 0;
        list.on_select = [&] { ++selects; };
        EXPECT_EQ(list.on_key(c.keysym), c.consumed);
        EXPECT_EQ(list.selected, c.selected_after);
        EXPECT_EQ(list.top_row, c.top_after);
        EXPECT_EQ(selects, c.consumed ? 1 : 0);
    }
    // The same keys on a list that is not scrollable are declined, as before.
    for (KeySym keysym : {tsl_key::kPageUp, tsl_key::kPageDown, tsl_key::kHome, tsl_key::kEnd}) {
        TListView list = make_list(100);
        list.has_focus = true;
        list.selected = 50;
        EXPECT_FALSE(list.on_key(keysym)) << keysym;
        EXPECT_EQ(list.selected, 50);
    }
}

// Return is consumed only if it can do something: there must be focus, a callback and a selected
// row that exists. Otherwise the key goes back to the application. Valid rows here are 0 to 99, so
// both -1 and 100 are refused and are not clamped as the movement keys do.
TEST(ListScrolling, ReturnActivatesTheSelectedRow) {
    struct Case {
        const char* name;
        bool callback;
        bool focus;
        int selected;
        KeySym keysym;
        bool consumed;
        std::vector<int> activated;
    };
    const Case cases[] = {
        {"Return", true, true, 7, tsl_key::kReturn, true, {7}},
        {"keypad Enter", true, true, 0, tsl_key::kKeypadEnter, true, {0}},
        {"the last row", true, true, 99, tsl_key::kReturn, true, {99}},
        {"nothing selected", true, true, -1, tsl_key::kReturn, false, {}},
        {"a selection past the rows", true, true, 100, tsl_key::kReturn, false, {}},
        {"no callback", false, true, 7, tsl_key::kReturn, false, {}},
        {"no focus", true, false, 7, tsl_key::kReturn, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Activation must not depend on scrolling, so each case runs in both settings with the
        // same expectation.
        for (bool scrollable : {false, true}) {
            TListView list = make_list(100);
            list.scrollable = scrollable;
            list.has_focus = c.focus;
            list.selected = c.selected;
            std::vector<int> activated;
            int selects = 0;
            list.on_select = [&] { ++selects; };
            if (c.callback) list.on_activate = [&](int row) { activated.push_back(row); };
            EXPECT_EQ(list.on_key(c.keysym), c.consumed);
            EXPECT_EQ(activated, c.activated);
            EXPECT_EQ(list.selected, c.selected);
            EXPECT_EQ(selects, 0) << "activation is no selection";
        }
    }
}

// Presses on the bar page or take the thumb; the drag follows the pointer,
// and rows under the bar are not selected.
TEST(ListScrolling, ScrollBarPressesAndDrag) {
    // One list goes through paging, taking the thumb, dragging and letting go. The selection
    // starts at 2 and no step may touch it or call on_select.
    RoundedDesign design(false);
    TListView list = make_scrollable(100);
    list.selected = 2;
    int selects = 0;
    list.on_select = [&] { ++selects; };

    // The trough below the thumb (100..122) pages down, above it pages up.
    EXPECT_TRUE(list.on_button_press(930, 200, 1));
    EXPECT_EQ(list.top_row, 10);
    EXPECT_TRUE(list.has_focus);
    EXPECT_FALSE(list.scroll_dragging);
    ASSERT_EQ(list.scroll_bar().thumb_top, 121);
    EXPECT_TRUE(list.on_button_press(930, 110, 1));
    EXPECT_EQ(list.top_row, 0);
    EXPECT_EQ(list.row_at(930, 200), -1) << "the bar is no row";
    EXPECT_EQ(list.row_at(925, 200), (200 - 100) / 18);

    // Take the thumb five pixels below its top.
    EXPECT_TRUE(list.on_button_press(930, 105, 1));
    EXPECT_TRUE(list.scroll_dragging);
    EXPECT_EQ(list.top_row, 0);
    struct Step {
        int py;
        // The expected result of on_motion: whether the first row changed, not whether a drag is
        // on. Motion past either end of the trough therefore gives false although the drag goes
        // on.
        bool moved;
        int top_after;
    };
    // The thumb's top is the pointer less the five pixels. Its distance from 100, divided by the
    // 186 pixels of travel and multiplied by 89, gives the first row. Going back to 105 returns to
    // row 0 because the position is computed anew each time and not added up from motions.
    const Step steps[] = {
        {105, false, 0},         // no motion yet
        {105 + 93, true, 45},    // thumb top 193: 93 of 186 pixels of travel, half of 89 rows (44.5 up)
        {105 + 186, true, 89},   // the end of the travel
        {1000, false, 89},       // past it
        {105, true, 0},          // back where it was taken
        {-50, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.py);
        EXPECT_EQ(list.on_motion(930, step.py), step.moved);
        EXPECT_EQ(list.top_row, step.top_after);
    }
    EXPECT_FALSE(list.on_button_release(3)) << "another button leaves the drag on";
    EXPECT_TRUE(list.scroll_dragging);
    EXPECT_TRUE(list.on_button_release(1));
    EXPECT_FALSE(list.scroll_dragging);
    EXPECT_FALSE(list.on_motion(930, 250)) << "no drag, no scroll";
    EXPECT_EQ(list.top_row, 0);
    EXPECT_FALSE(list.on_button_release(1));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(selects, 0);

    // Where several rows share a thumb position, taking the thumb and
    // letting it go without moving keeps the first row.
    TListView many = make_scrollable(1000);
    // With 1000 rows the thumb is 16 long and 192 pixels of travel stand for 989 steps, about five
    // rows a pixel. Row 501 is drawn 97 pixels down, and 97 x 989 / 192 leads back to 500. A
    // motion that does not move the pointer must therefore keep the row instead of computing it.
    many.top_row = 501;
    const TListView::ScrollBar bar = many.scroll_bar();
    ASSERT_TRUE(many.on_button_press(930, bar.thumb_top + 2, 1));
    EXPECT_FALSE(many.on_motion(930, bar.thumb_top + 2));
    EXPECT_EQ(many.top_row, 501);
    EXPECT_TRUE(many.on_motion(930, bar.thumb_top + 3));
    EXPECT_GT(many.top_row, 501);

    // Without a bar the same place is a row, as it always was.
    TListView fits = make_scrollable(11);
    EXPECT_TRUE(fits.on_button_press(930, 200, 1));
    EXPECT_EQ(fits.selected, (200 - 100) / 18);
    EXPECT_FALSE(fits.scroll_dragging);
}

// scroll_to clamps its argument and returns whether the first row changed, so asking for 89 a
// second time gives false.
TEST(ListScrolling, ScrollToAndGeometry) {
    TListView list = make_scrollable(100);
    EXPECT_EQ(list.max_top_row(), 89);
    EXPECT_TRUE(list.scroll_to(200));
    EXPECT_EQ(list.top_row, 89);
    EXPECT_FALSE(list.scroll_to(89));
    EXPECT_TRUE(list.scroll_to(-5));
    EXPECT_EQ(list.top_row, 0);

    // Taller: 21 rows fit, so the last page starts at row 79.
    list.top_row = 89;
    list.set_geometry(20, 78, 920, 412);
    EXPECT_EQ(list.x, 20);
    EXPECT_EQ(list.y2, 78 + 412);
    EXPECT_EQ(list.visible_rows(), 21);
    EXPECT_EQ(list.top_row, 79);
    // Shorter: the first row stays.
    list.set_geometry(30, 40, 500, 100);
    EXPECT_EQ(list.x2, 530);
    EXPECT_EQ(list.top_row, 79);
    // A negative size is an empty rectangle.
    list.set_geometry(30, 40, -10, -1);
    EXPECT_EQ(list.x2, 30);
    EXPECT_EQ(list.y2, 40);
    EXPECT_EQ(list.width(), 0);

    // With no rows the largest first row is 0 and not 0 - 11. Placing the list anew then brings
    // the stale 3 back to 0.
    TListView empty = make_list(0);
    empty.top_row = 3;
    EXPECT_EQ(empty.max_top_row(), 0);
    empty.set_geometry(20, 78, 920, 232);
    EXPECT_EQ(empty.top_row, 0);
}

// The stretch column takes the room the columns leave at the right of the
// rows (the widget's inner edge, or the scroll bar), never less than its width.
TEST(ListColumns, StretchColumnTakesTheSpareWidth) {
    // The five widths add up to 920, and the four fixed ones without the last to 545. At 920
    // pixels the inner width is 916, which leaves 371 for the last column, less than its own 375,
    // so it keeps 375 and the columns stick out.
    RoundedDesign design(false);
    TListView list = make_list(5);
    list.columns.clear();
    const std::pair<const char*, int> columns[] = {
        {"Size", 95}, {"Age", 60}, {"Type", 112}, {"File", 278}, {"Parent dir", 375}};
    for (auto& c : columns) list.add_column(c.first, c.second);
    EXPECT_EQ(list.column_width(4), 375);
    list.stretch_column = 4;
    EXPECT_EQ(list.column_width(4), 375) << "at 920 pixels the columns fill the list already";
    list.set_geometry(20, 78, 1220, 232);
    // Two pixels of outline on each side leave 1216, and the last column takes what the other four
    // do not use: 671. Its stored width stays 375, so the stretch is worked out when asked for.
    EXPECT_EQ(list.column_width(4), 1220 - 4 - 545);
    EXPECT_EQ(list.column_width(3), 278);
    EXPECT_EQ(list.column_at(20 + 2 + 545 + 600), 4) << "the header press follows the drawn width";
    EXPECT_EQ(list.column_at(20 + 1220 - 2), -1);
    list.scrollable = true;
    // Brings the list to 25 rows, more than the eleven visible, because the flag alone does not
    // show a bar. The bar takes 12 pixels from the stretch column.
    for (int i = 0; i < 20; ++i) list.rows.push_back({"x"});
    ASSERT_TRUE(list.scroll_bar().shown);
    EXPECT_EQ(list.column_width(4), 1220 - 4 - 12 - 545) << "it stops at the scroll bar";
    // The role moves to a column in the middle. It gets its own 112 plus the spare 1216 - 12 - 920
    // = 284, and the last column falls back to its stored width at once.
    list.stretch_column = 2;
    EXPECT_EQ(list.column_width(2), 112 + 1220 - 4 - 12 - 920);
    EXPECT_EQ(list.column_width(4), 375);
    list.stretch_column = 9;
    EXPECT_EQ(list.column_width(4), 375) << "a stretch column past the columns is none";
    EXPECT_EQ(list.column_width(9), 0);
    EXPECT_FALSE(list.columns[4].shorten_middle) << "columns shorten at their end unless told";
}

// ---------------------------------------------------------------- entry clipboard

TEST(EntryClipboard, SelectAll) {
    struct Case {
        const char* name;
        bool focus;
        bool editable;
        KeySym keysym;
        const char* key_text;
        unsigned state;
        bool consumed;
        const char* text_after;
        int cursor_after, anchor_after;
    };
    // Ctrl+A is recognised by the control character in the text, whatever the keysym, or by
    // Control with the letter in either case. Control together with Mod1 is taken as AltGr and
    // types. The starting selection is "cd", so typing 'a' over it gives "abaef" with the cursor
    // at 3. Declined keys must leave the selection, since the application needs it for copying.
    const Case cases[] = {
        {"Ctrl+A by its text", true, true, 'a', "\x01", 0, true, "abcdef", 6, 0},
        {"Ctrl+A by its text, another layout's keysym", true, true, 0x6c6, "\x01", ControlMask, true, "abcdef", 6, 0},
        {"Ctrl+A by the modifier", true, true, 'a', "a", ControlMask, true, "abcdef", 6, 0},
        {"Ctrl+Shift+A by the modifier", true, true, 'A', "A", ControlMask | ShiftMask, true, "abcdef", 6, 0},
        {"Ctrl+A on a read-only entry", true, false, 'a', "\x01", ControlMask, true, "abcdef", 6, 0},
        {"AltGr is Control and Alt: it types", true, true, 'a', "a", ControlMask | Mod1Mask, true, "abaef", 3, 3},
        {"a plain a types over the selection", true, true, 'a', "a", 0, true, "abaef", 3, 3},
        {"Ctrl+C is left to the application", true, true, 'c', "\x03", ControlMask, false, "abcdef", 2, 4},
        {"Ctrl+V is left to the application", true, true, 'v', "\x16", ControlMask, false, "abcdef", 2, 4},
        {"without focus", false, true, 'a', "\x01", ControlMask, false, "abcdef", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.set_text("abcdef");
        entry.cursor = 2;
        entry.anchor = 4;
        entry.has_focus = c.focus;
        entry.editable = c.editable;
        int changes = 0;
        entry.on_changed = [&] { ++changes; };
        EXPECT_EQ(entry.on_key(c.keysym, c.key_text, c.state), c.consumed);
        EXPECT_EQ(entry.text, c.text_after);
        EXPECT_EQ(entry.cursor, c.cursor_after);
        EXPECT_EQ(entry.anchor, c.anchor_after);
        // The expected count is derived from the text: rows that end with "abcdef" changed nothing
        // and must not have reported. This also covers select-all on a read-only entry.
        EXPECT_EQ(changes, std::string(c.text_after) == "abcdef" ? 0 : 1) << "selecting changes no text";
    }
}

// The two ends are sorted before the text is cut out, so a cursor at 8 with the anchor at 6 gives
// the same "me" as the other way round.
TEST(EntryClipboard, SelectedText) {
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    entry.set_text("/home/me");
    EXPECT_EQ(entry.selected_text(), "");
    entry.cursor = 1;
    entry.anchor = 5;
    EXPECT_EQ(entry.selected_text(), "home");
    entry.cursor = 8;
    entry.anchor = 6;
    EXPECT_EQ(entry.selected_text(), "me") << "either end first";
    entry.select_all();
    EXPECT_EQ(entry.selected_text(), "/home/me");
    // Cursor 8 and anchor 0 are left over from the longer text. The end is brought back to the two
    // bytes that exist, so the result is "/h" and nothing past the text is read.
    entry.text = "/h";  // the application shortened the text directly
    EXPECT_EQ(entry.selected_text(), "/h");
}

TEST(EntryClipboard, PasteTable) {
    struct Case {
        const char* name;
        const char* text;
        int cursor, anchor;
        const char* pasted;
        bool digits_only;
        int max_length;
        int case_mode;
        // Says that the entry took the paste, not that it inserted something: pasting nothing, or
        // control characters alone, is still accepted.
        bool accepted;
        const char* text_after;
        int cursor_after;
        // Unlike typing, a paste reports when the text really changed. "\n\n" leaves "abc" as it
        // was and counts 0, while an empty paste over a selection removes the selection and counts
        // 1.
        int changes;
    };
    // Pasted text runs through the filters for typed text, and unwanted bytes are dropped one by
    // one instead of refusing the whole. In the selection row bytes 6 to 9, the "you", give way to
    // "me" and the cursor ends at 8. A limit of 4 lets two bytes of "cdef" in. The cursor 9 is
    // first brought to the end of "ab".
    const Case cases[] = {
        {"at the cursor", "/home", 5, 5, "/me", false, 0, 0, true, "/home/me", 8, 1},
        {"in place of the selection", "/home/you/x", 9, 6, "me", false, 0, 0, true, "/home/me/x", 8, 1},
        {"line breaks, tabs and DEL dropped", "", 0, 0, "/a\nb\tc\r\x7f\n", false, 0, 0, true, "/abc", 4, 1},
        {"a C1 control dropped", "", 0, 0, "a\xc2\x85z", false, 0, 0, true, "az", 2, 1},
        {"non-ASCII kept", "", 0, 0, "\xc3\xa9t\xc3\xa9", false, 0, 0, true, "\xc3\xa9t\xc3\xa9", 5, 1},
        {"bytes that are no UTF-8 dropped", "", 0, 0, "a\xffz", false, 0, 0, true, "az", 2, 1},
        {"digits only", "1", 1, 1, "2a3", true, 0, 0, true, "123", 3, 1},
        {"case folding", "", 0, 0, "aBc", false, 0, 1, true, "ABC", 3, 1},
        {"stops at the maximum length", "ab", 2, 2, "cdef", false, 4, 0, true, "abcd", 4, 1},
        {"nothing to paste and no selection", "abc", 1, 1, "", false, 0, 0, true, "abc", 1, 0},
        {"nothing to paste over a selection", "abc", 1, 3, "", false, 0, 0, true, "a", 1, 1},
        {"only control characters", "abc", 3, 3, "\n\n", false, 0, 0, true, "abc", 3, 0},
        {"a cursor past a shortened text", "ab", 9, 9, "c", false, 0, 0, true, "abc", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.digits_only = c.digits_only;
        entry.max_length = c.max_length;
        entry.case_mode = c.case_mode;
        entry.text = c.text;
        entry.cursor = c.cursor;
        entry.anchor = c.anchor;
        int changes = 0;
        entry.on_changed = [&] { ++changes; };
        EXPECT_EQ(entry.paste(c.pasted), c.accepted);
        EXPECT_EQ(entry.text, c.text_after);
        EXPECT_EQ(entry.cursor, c.cursor_after);
        EXPECT_EQ(entry.anchor, c.cursor_after) << "no selection after a paste";
        EXPECT_EQ(changes, c.changes);
        EXPECT_FALSE(entry.has_focus) << "a paste needs no focus and gives none";
    }
}

TEST(EntryClipboard, PasteDeclined) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
        entry.set_text("abc");
        // The loop counter picks the one condition that fails: hidden for 0, insensitive for 1,
        // read-only for 2. Both ways of pasting must refuse all three, and paste_at must not give
        // focus when it does.
        entry.visible = which != 0;
        entry.sensitive = which != 1;
        entry.editable = which != 2;
        int changes = 0;
        entry.on_changed = [&] { ++changes; };
        EXPECT_FALSE(entry.paste("x"));
        EXPECT_FALSE(entry.paste_at(50, 20, "x"));
        EXPECT_EQ(entry.text, "abc");
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(entry.has_focus);
    }
}

// The text starts at x 18 (10 + the side inset 8), 8 pixels a byte.
TEST(EntryClipboard, PasteAtThePointer) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 200, 30);
    entry.set_text("abcd");
    // The cursor is at 4 after set_text, so this selects the whole text. A paste at the cursor
    // would replace it, whereas paste_at first moves cursor and anchor to the pointer.
    entry.anchor = 0;  // a selection elsewhere is not replaced
    EXPECT_EQ(entry.offset_at(18 + 16), 2);
    EXPECT_FALSE(entry.paste_at(300, 20, "X")) << "outside";
    EXPECT_FALSE(entry.has_focus);
    // The pointer is 17 pixels into the text, nearest to byte 2. "XY" goes in there and the cursor
    // ends behind it at 4. Unlike paste, an accepted paste_at gives the entry focus, as a press
    // would.
    EXPECT_TRUE(entry.paste_at(18 + 17, 20, "XY"));
    EXPECT_EQ(entry.text, "abXYcd");
    EXPECT_EQ(entry.cursor, 4);
    EXPECT_EQ(entry.anchor, 4);
    EXPECT_TRUE(entry.has_focus);
}

// A wider box shows the start of a text it scrolled before; a narrower one
// scrolls so that the cursor stays in view.
TEST(EntryGeometry, ScrollFollowsTheWidth) {
    RoundedDesign design(false);
    GtkEntry entry = make<GtkEntry>(10, 10, 100, 30);  // usable 84
    entry.set_text(std::string(20, 'x'));             // 160 pixels, cursor at the end
    EXPECT_EQ(entry.scroll_x, 160 - 84);
    // The usable width becomes 284, more than the 160 the text needs, so keeping the old offset of
    // 76 would hide the start for no reason. The width is restored next, and the offset returns
    // because the cursor is still at the end.
    entry.set_geometry(10, 10, 300, 30);
    EXPECT_EQ(entry.x2, 310);
    EXPECT_EQ(entry.scroll_x, 0);
    entry.set_geometry(10, 10, 100, 30);
    EXPECT_EQ(entry.scroll_x, 160 - 84);
    // Partly scrolled: a box 40 pixels wider takes 40 pixels of the scroll back.
    entry.cursor = entry.anchor = 19;
    // Direct writes do not scroll, so the offset is set by hand to the value it had. The new
    // usable width is 124, and the most that a text of 160 can be scrolled is 160 - 124 = 36. The
    // cursor at 152 then stands at 116, still in view.
    entry.scroll_x = 76;
    entry.set_geometry(5, 20, 140, 34);
    EXPECT_EQ(entry.scroll_x, 36);
    EXPECT_EQ(entry.x, 5);
    EXPECT_EQ(entry.y2, 54);
}

// ---------------------------------------------------------------- focus order

TEST(FocusTraversal, Direction) {
    struct Case {
        KeySym keysym;
        unsigned state;
        int direction;
    };
    const Case cases[] = {
        {tsl_key::kTab, 0, 1},
        {tsl_key::kTab, ShiftMask, -1},
        {tsl_key::kLeftTab, 0, -1},
        {tsl_key::kLeftTab, ShiftMask, -1},
        {tsl_key::kTab, ControlMask, 1},
        {tsl_key::kReturn, 0, 0},
        {'\t', 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsl_focus_direction(c.keysym, c.state), c.direction) << c.keysym << " " << c.state;
}

TEST(FocusTraversal, MoveAlongTheChain) {
    // The names index the chain built in the loop, so the order here and there has to be the same.
    // kNone is outside the chain and doubles as "no such widget" for the fields below.
    enum { kEntry, kSpin, kButton, kList, kNone = -1 };
    struct Case {
        const char* name;
        int focused_before;
        int direction;
        int hidden;       // a widget made invisible, or kNone
        int insensitive;  // a widget made insensitive, or kNone
        int focused_after;
    };
    // Without a focused widget a step forward starts at the first and a step back at the last.
    // Otherwise the search goes round from the focused one and skips widgets that cannot take
    // focus, so back from the button with the spin button hidden reaches the entry.
    const Case cases[] = {
        {"no focus, forward", kNone, 1, kNone, kNone, kEntry},
        {"no focus, back", kNone, -1, kNone, kNone, kList},
        {"entry to Top N", kEntry, 1, kNone, kNone, kSpin},
        {"Top N to Run", kSpin, 1, kNone, kNone, kButton},
        {"Run to the list", kButton, 1, kNone, kNone, kList},
        {"the list wraps to the entry", kList, 1, kNone, kNone, kEntry},
        {"back from the entry wraps to the list", kEntry, -1, kNone, kNone, kList},
        {"back from Run", kButton, -1, kNone, kNone, kSpin},
        {"an insensitive widget is passed over", kEntry, 1, kNone, kSpin, kButton},
        {"a hidden widget is passed over", kButton, -1, kSpin, kNone, kEntry},
        {"no step", kEntry, 0, kNone, kNone, kEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkEntry entry = make<GtkEntry>(0, 0, 10, 10);
        GtkSpinButton spin = make<GtkSpinButton>(0, 0, 10, 10);
        GtkButton button = make<GtkButton>(0, 0, 10, 10);
        TListView list = make<TListView>(0, 0, 10, 10);
        TslWidget* const chain[] = {&entry, &spin, &button, &list};
        if (c.focused_before != kNone) chain[c.focused_before]->has_focus = true;
        if (c.hidden != kNone) chain[c.hidden]->visible = false;
        if (c.insensitive != kNone) chain[c.insensitive]->sensitive = false;
        // A direction of 0 returns null and leaves the focus where it is, which is why the
        // expected pointer is chosen separately from the expected focus.
        TslWidget* moved = tsl_focus_move(chain, 4, c.direction);
        EXPECT_EQ(moved, c.direction == 0 ? nullptr : chain[c.focused_after]);
        // Looks at all four widgets and not only at the new one, since the move has to take the
        // mark away from the old holder as well.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(chain[i]->has_focus, i == c.focused_after) << "widget " << i;
    }

    // Two widgets with focus (left so by the application): the step starts
    // from the first, and afterwards one alone has it.
    GtkEntry entry = make<GtkEntry>(0, 0, 10, 10);
    GtkButton button = make<GtkButton>(0, 0, 10, 10);
    TListView list = make<TListView>(0, 0, 10, 10);
    TslWidget* const chain[] = {&entry, &button, &list};
    // The entry comes first in the chain, so the step starts there and reaches the button. The
    // mark on the list has to be cleared too, or keys would go to two widgets.
    entry.has_focus = list.has_focus = true;
    EXPECT_EQ(tsl_focus_move(chain, 3, 1), &button);
    EXPECT_FALSE(entry.has_focus);
    EXPECT_FALSE(list.has_focus);

    // Nothing can take focus: nothing changes.
    entry.sensitive = button.sensitive = list.sensitive = false;
    EXPECT_EQ(tsl_focus_move(chain, 3, 1), nullptr);
    EXPECT_TRUE(button.has_focus);
    EXPECT_EQ(tsl_focus_move(chain, 0, 1), nullptr);
}

// No widget keeps Tab or Shift+Tab for itself, whatever its state, so the
// application can move the focus with them; nor Escape, which is the
// application's too.
TEST(FocusTraversal, WidgetsDeclineTabAndEscape) {
    struct Key {
        KeySym keysym;
        const char* text;
    };
    const Key keys[] = {
        {tsl_key::kTab, "\t"}, {tsl_key::kLeftTab, ""}, {tsl_key::kLeftTab, "\t"}, {tsl_key::kEscape, "\x1b"}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.keysym);
        // A read-only field is tried as well, because its keys take a different path. The text is
        // compared afterwards, as a tab or an escape character that slipped through would be typed
        // into it.
        for (bool editable : {true, false}) {
            GtkEntry entry = make<GtkEntry>(0, 0, 100, 30);
            entry.has_focus = true;
            entry.editable = editable;
            entry.set_text("abc");
            EXPECT_FALSE(entry.on_key(key.keysym, key.text, 0));
            EXPECT_FALSE(entry.on_key(key.keysym, key.text, ShiftMask));
            EXPECT_EQ(entry.text, "abc");

            GtkSpinButton spin = make<GtkSpinButton>(0, 0, 100, 30);
            spin.has_focus = true;
            spin.editable = editable;
            EXPECT_FALSE(spin.on_key(key.keysym, key.text));
            EXPECT_EQ(spin.text, "42");
        }
        for (bool scrollable : {true, false}) {
            TListView list = make_list(100);
            list.has_focus = true;
            list.scrollable = scrollable;
            // With a callback present the list consumes Return. The keys here must be declined all
            // the same, in a scrollable list too.
            list.on_activate = [](int) {};
            EXPECT_FALSE(list.on_key(key.keysym));
        }
        GtkButton button = make<GtkButton>(0, 0, 100, 30);
        button.has_focus = true;
        int clicks = 0;
        button.on_click = [&] { ++clicks; };
        EXPECT_FALSE(button.on_key(key.keysym, key.text));
        EXPECT_EQ(clicks, 0);
    }
}

// A key click needs the same three conditions as other input and goes through the same response
// step as a pointer click: the callback already sees the 5. The button takes Return, keypad Enter
// and Space, and leaves other keys to the application.
TEST(ButtonKeys, ReturnAndSpaceClick) {
    struct Case {
        const char* name;
        bool focus, sensitive, visible;
        KeySym keysym;
        const char* text;
        bool consumed;
        int clicks;
    };
    const Case cases[] = {
        {"Return", true, true, true, tsl_key::kReturn, "\r", true, 1},
        {"keypad Enter", true, true, true, tsl_key::kKeypadEnter, "\r", true, 1},
        {"Space", true, true, true, tsl_key::kSpace, " ", true, 1},
        {"a letter", true, true, true, 'a', "a", false, 0},
        {"Escape", true, true, true, tsl_key::kEscape, "\x1b", false, 0},
        {"without focus", false, true, true, tsl_key::kReturn, "\r", false, 0},
        {"insensitive", true, false, true, tsl_key::kReturn, "\r", false, 0},
        {"hidden", true, true, false, tsl_key::kReturn, "\r", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkButton button = make<GtkButton>(10, 10, 100, 30);
        button.has_focus = c.focus;
        button.sensitive = c.sensitive;
        button.visible = c.visible;
        button.response_id = 5;
        std::vector<int> seen;
        button.on_click = [&] { seen.push_back(button.response); };
        EXPECT_EQ(button.on_key(c.keysym, c.text), c.consumed);
        EXPECT_EQ(seen, c.clicks ? std::vector<int>{5} : std::vector<int>{});
        EXPECT_EQ(button.responded, c.clicks > 0);
        // A key performs the whole click at once, so the button must not stay armed; otherwise a
        // later pointer release could click it again.
        EXPECT_FALSE(button.pressed);
    }
}

// Every widget is placed anew by set_geometry; what is drawn follows its corners.
TEST(WidgetGeometry, SetGeometryPlacesEveryWidget) {
    GtkLabel label = make<GtkLabel>(0, 0, 10, 10);
    GtkButton button = make<GtkButton>(0, 0, 10, 10);
    GtkSpinButton spin = make<GtkSpinButton>(0, 0, 10, 10);
    // Calls through the base class, as an application does when it lays out a row of different
    // widgets. The far corner is 7 + 120 = 127, so 126 is inside and 128 is not.
    TslWidget* const widgets[] = {&label, &button, &spin};
    for (TslWidget* widget : widgets) {
        SCOPED_TRACE(widget->type_name);
        widget->set_geometry(7, 9, 120, 40);
        EXPECT_EQ(widget->x, 7);
        EXPECT_EQ(widget->y, 9);
        EXPECT_EQ(widget->x2, 127);
        EXPECT_EQ(widget->y2, 49);
        EXPECT_TRUE(widget->contains(126, 48));
        EXPECT_FALSE(widget->contains(128, 48));
    }
    ASSERT_TRUE(button.on_button_press(120, 45, 1)) << "presses follow the new rectangle";
}

// ---------------------------------------------------------------- confirm dialog

// A dialog over a 960 x 640 window, asked as the trash asks (the action
// focused) or as deleting for good asks ("Cancel" focused).
struct DialogRun {
    TConfirmDialog dialog = make<TConfirmDialog>(0, 0, 960, 640);
    int confirms = 0;
    int cancels = 0;
    // Starts as true so that the value expected after an answer, false, can only come from a
    // callback that ran while the dialog was already hidden.
    bool visible_in_callback = true;

    explicit DialogRun(TConfirmDialog::Choice focus) {
        // Both callbacks hold a pointer to this object. A DialogRun must therefore stay where it
        // was built: a copy would still count into the original.
        dialog.on_confirm = [this] {
            ++confirms;
            visible_in_callback = dialog.visible;
        };
        dialog.on_cancel = [this] {
            ++cancels;
            visible_in_callback = dialog.visible;
        };
        // The callbacks are attached before this call, and layout follows it. The buttons get
        // their places from layout, so middle_x and middle_y give useful points only afterwards,
        // and both the title and the lines have to be known by then.
        dialog.show("Delete for good?", {"/home/me/big.iso", "4.0 GiB"}, "Delete", focus);
        dialog.layout();
    }
    // Gives the centre of the button, which lies inside it with plain and with rounded corners
    // alike.
    int middle_x(const GtkButton& b) const { return (b.x + b.x2) / 2; }
    int middle_y(const GtkButton& b) const { return (b.y + b.y2) / 2; }
};

TEST(ConfirmDialogKeys, Table) {
    using C = TConfirmDialog;
    struct Case {
        const char* name;
        C::Choice focus;
        std::vector<KeySym> keys;
        int confirms, cancels;
        bool visible_after;
    };
    // There are two buttons, so Tab, Shift+Tab and the arrows each lead to the other one, and two
    // Tabs lead back. Return and Space answer with the focused button. Escape cancels wherever the
    // focus is, even on the action.
    const Case cases[] = {
        {"trash: Return confirms", C::kConfirm, {tsl_key::kReturn}, 1, 0, false},
        {"trash: keypad Enter confirms", C::kConfirm, {tsl_key::kKeypadEnter}, 1, 0, false},
        {"trash: Escape cancels", C::kConfirm, {tsl_key::kEscape}, 0, 1, false},
        {"delete: Return cancels", C::kCancel, {tsl_key::kReturn}, 0, 1, false},
        {"delete: Space cancels", C::kCancel, {tsl_key::kSpace}, 0, 1, false},
        {"delete: Tab, Return deletes", C::kCancel, {tsl_key::kTab, tsl_key::kReturn}, 1, 0, false},
        {"delete: Shift+Tab, Return deletes", C::kCancel, {tsl_key::kLeftTab, tsl_key::kReturn}, 1, 0, false},
        {"delete: Left, Return deletes", C::kCancel, {tsl_key::kLeft, tsl_key::kReturn}, 1, 0, false},
        {"delete: Right, Return deletes", C::kCancel, {tsl_key::kRight, tsl_key::kReturn}, 1, 0, false},
        {"delete: Down, Return deletes", C::kCancel, {tsl_key::kDown, tsl_key::kReturn}, 1, 0, false},
        {"delete: Tab twice, Return cancels", C::kCancel, {tsl_key::kTab, tsl_key::kTab, tsl_key::kReturn}, 0, 1, false},
        {"delete: Tab, Escape cancels", C::kCancel, {tsl_key::kTab, tsl_key::kEscape}, 0, 1, false},
        {"other keys are taken and do nothing", C::kConfirm,
         {'a', tsl_key::kDelete, tsl_key::kBackSpace, tsl_key::kHome, tsl_key::kPageDown, 0xFFBE /* F1 */},
         0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run(c.focus);
        EXPECT_EQ(run.dialog.focused, c.focus);
        // Keys are consumed whether or not they do something, including the one that closes the
        // dialog, so none reaches the widgets behind it.
        for (KeySym key : c.keys) EXPECT_TRUE(run.dialog.on_key(key, "")) << "every key is taken while it is up";
        EXPECT_EQ(run.confirms, c.confirms);
        EXPECT_EQ(run.cancels, c.cancels);
        EXPECT_EQ(run.dialog.visible, c.visible_after);
        // After an answer the dialog is hidden and must decline the next key. The sum of 1 shows
        // that this extra Return did not answer a second time.
        if (c.confirms + c.cancels > 0) {
            EXPECT_FALSE(run.visible_in_callback) << "hidden before its callback runs";
            EXPECT_FALSE(run.dialog.on_key(tsl_key::kReturn, "")) << "once answered, keys pass on";
            EXPECT_EQ(run.confirms + run.cancels, 1);
        }
    }
}

// focused and the two has_focus marks describe the same fact and have to move together, with
// exactly one button marked. A new show sets them again, so the focus a user left on "Delete" does
// not carry over to the next question.
TEST(ConfirmDialogKeys, TheFocusMarkFollowsTheFocusedButton) {
    DialogRun run(TConfirmDialog::kCancel);
    EXPECT_TRUE(run.dialog.cancel_button.has_focus);
    EXPECT_FALSE(run.dialog.confirm_button.has_focus);
    run.dialog.on_key(tsl_key::kTab, "");
    EXPECT_TRUE(run.dialog.confirm_button.has_focus);
    EXPECT_FALSE(run.dialog.cancel_button.has_focus);
    // Shown again, the focus starts where the new question says.
    run.dialog.show("Move to trash?", {"x"}, "Move to trash", TConfirmDialog::kConfirm);
    EXPECT_TRUE(run.dialog.confirm_button.has_focus);
    EXPECT_EQ(run.dialog.confirm_button.text, "Move to trash");
    run.dialog.show("Delete for good?", {"x"}, "Delete", TConfirmDialog::kCancel);
    EXPECT_EQ(run.dialog.focused, TConfirmDialog::kCancel);
}

TEST(ConfirmDialogClicks, Table) {
    // The four places a pointer can be: on either button, off the card, or on the title within the
    // card.
    enum Where { confirm, cancel, outside, title };
    struct Case {
        const char* name;
        Where press, release;
        unsigned button;
        int confirms, cancels;
    };
    const Case cases[] = {
        {"a click on the action", confirm, confirm, 1, 1, 0},
        {"a click on Cancel", cancel, cancel, 1, 0, 1},
        {"pressed on the action, released outside", confirm, outside, 1, 0, 0},
        {"pressed on the action, released on Cancel", confirm, cancel, 1, 0, 0},
        {"a click outside the card", outside, outside, 1, 0, 0},
        {"a click on the card's text", title, title, 1, 0, 0},
        {"the right button on the action", confirm, confirm, 3, 0, 0},
        {"the wheel over the action", confirm, confirm, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run(TConfirmDialog::kCancel);
        // Called for its result as well as for the button positions, since the title's place is
        // known from the returned struct alone.
        const TConfirmDialog::Layout l = run.dialog.layout();
        // Turns a place into a point. (5,5) is inside the 960 x 640 window but off the centred
        // card, so it tests that a click beside the card is swallowed and does not dismiss the
        // dialog.
        auto point = [&](Where where, int* px, int* py) {
            const GtkButton& b = where == confirm ? run.dialog.confirm_button : run.dialog.cancel_button;
            *px = where == outside ? 5 : where == title ? l.text_left + 4 : run.middle_x(b);
            *py = where == outside ? 5 : where == title ? l.title_top + 4 : run.middle_y(b);
        };
        int px, py;
        point(c.press, &px, &py);
        EXPECT_TRUE(run.dialog.on_button_press(px, py, c.button));
        EXPECT_TRUE(run.dialog.on_motion(px + 1, py));
        point(c.release, &px, &py);
        // The release is consumed wherever it lands. An answer needs a press and a release on the
        // same button with pointer button 1, so the action pressed and let go over Cancel answers
        // nothing and the dialog stays up.
        EXPECT_TRUE(run.dialog.on_button_release(px, py, c.button));
        EXPECT_EQ(run.confirms, c.confirms);
        EXPECT_EQ(run.cancels, c.cancels);
        EXPECT_EQ(run.dialog.visible, c.confirms + c.cancels == 0);
    }
}

// Until it is shown, the dialog lets every event pass, so it can sit in front of the other widgets
// at no cost to them. Both callbacks start empty, and an answer has to allow for that.
TEST(ConfirmDialogClicks, AHiddenDialogTakesNothing) {
    TConfirmDialog dialog = make<TConfirmDialog>(0, 0, 960, 640);
    EXPECT_FALSE(dialog.visible) << "hidden until shown";
    EXPECT_EQ(dialog.type_name, "TConfirmDialog");
    EXPECT_EQ(dialog.cancel_button.text, "Cancel");
    EXPECT_FALSE(static_cast<bool>(dialog.on_confirm));
    EXPECT_FALSE(static_cast<bool>(dialog.on_cancel));
    EXPECT_FALSE(dialog.on_key(tsl_key::kReturn, "\r"));
    EXPECT_FALSE(dialog.on_button_press(480, 320, 1));
    EXPECT_FALSE(dialog.on_button_release(480, 320, 1));
    EXPECT_FALSE(dialog.on_motion(480, 320));
    // Without callbacks an answer only hides it.
    dialog.show("Move to trash?", {"/tmp/x"}, "Move to trash", TConfirmDialog::kConfirm);
    EXPECT_TRUE(dialog.on_key(tsl_key::kReturn, "\r"));
    EXPECT_FALSE(dialog.visible);
    dialog.show("Move to trash?", {"/tmp/x"}, "Move to trash", TConfirmDialog::kConfirm);
    // Takes the question back without an answer. The dialog can be shown again afterwards, as show
    // sets the whole question anew.
    dialog.hide();
    EXPECT_FALSE(dialog.visible);
}

// Checks relations between the parts instead of fixed positions, so the card's padding may change.
// Title, lines and buttons have to follow each other downwards without overlap, and the buttons
// have to lie within the card.
TEST(ConfirmDialogLayout, TheCardIsCentredAndHoldsItsLines) {
    TConfirmDialog dialog = make<TConfirmDialog>(0, 0, 960, 640);
    dialog.show("Move to trash?", {"one", "two", "three"}, "Move to trash", TConfirmDialog::kConfirm);
    const TConfirmDialog::Layout l = dialog.layout();
    EXPECT_EQ(l.left + l.right, 960) << "centred across";
    // Allows one pixel because a card of odd height cannot be centred exactly in 640 rows.
    EXPECT_NEAR(l.top + l.bottom, 640, 1) << "and down";
    EXPECT_GE(l.right - l.left, 360);
    EXPECT_EQ(l.line_height, 16) << "no font: 16-pixel lines";
    EXPECT_GE(l.lines_top, l.title_top + l.line_height);
    EXPECT_LE(l.lines_top + 3 * l.line_height, dialog.confirm_button.y) << "the lines end above the buttons";
    EXPECT_LT(dialog.confirm_button.x2, dialog.cancel_button.x) << "the action left of Cancel";
    EXPECT_LE(dialog.cancel_button.x2, l.right);
    EXPECT_LE(dialog.cancel_button.y2, l.bottom);
    // A line wider than any window keeps the card inside the window.
    dialog.show("Move to trash?", {std::string(400, 'w')}, "Move to trash", TConfirmDialog::kConfirm);
    const TConfirmDialog::Layout wide = dialog.layout();
    EXPECT_GE(wide.left, 0);
    EXPECT_LE(wide.right, 960);
}

// ---------------------------------------------------------------- theme defaults

Srgb rgb(TslColor c) { return Srgb{c.r, c.g, c.b}; }

TEST(ThemeDefaults, ConstructorsReadTheActiveTheme) {
    const TslTheme* theme = tsl_theme_find("dracula");
    // Stops the test before the theme is made active, so a failed lookup leaves the shared setting
    // untouched for the tests that follow.
    ASSERT_NE(theme, nullptr);
    // The active theme is one setting for the whole program, and constructors take no theme
    // argument. It must be set before the widgets are made, because their colours are copied at
    // that moment.
    tsl_theme_active_ref() = theme;
    GtkLabel label = make<GtkLabel>(0, 0, 10, 10);
    GtkButton button = make<GtkButton>(0, 0, 10, 10);
    GtkEntry entry = make<GtkEntry>(0, 0, 10, 10);
    GtkSpinButton spin = make<GtkSpinButton>(0, 0, 10, 10);
    TListView list = make<TListView>(0, 0, 10, 10);
    // Cleared as soon as the widgets exist. Their colours must survive this, which shows that they
    // hold copies, and the other tests compare against the built-in colours.
    tsl_theme_active_ref() = nullptr;

    EXPECT_EQ(label.insensitive_color, rgb(theme->muted));
    EXPECT_EQ(label.selection_color, (Srgb{160, 190, 230})) << "not taken from the theme";
    EXPECT_EQ(button.insensitive_color, (Srgb{140, 140, 140})) << "not taken from the theme";
    EXPECT_EQ(entry.base_color, rgb(theme->bg));
    EXPECT_EQ(entry.insensitive_base_color, rgb(theme->surface));
    EXPECT_EQ(entry.focus_color, rgb(theme->accent));
    EXPECT_EQ(entry.selection_color, rgb(theme->selection));
    EXPECT_EQ(entry.placeholder_color, rgb(theme->muted));
    EXPECT_EQ(entry.insensitive_text_color, rgb(theme->muted));
    EXPECT_EQ(entry.cursor_color, rgb(theme->fg));
    EXPECT_EQ(spin.base_color, rgb(theme->bg));
    EXPECT_EQ(spin.insensitive_base_color, rgb(theme->surface));
    EXPECT_EQ(spin.focus_color, (Srgb{60, 120, 200})) << "not taken from the theme";
    EXPECT_EQ(spin.insensitive_text_color, rgb(theme->muted));
    EXPECT_EQ(spin.insensitive_arrow_color, (Srgb{150, 150, 150})) << "not taken from the theme";
    EXPECT_EQ(spin.cursor_color, rgb(theme->fg));
    EXPECT_EQ(list.background_color, rgb(theme->bg));
    EXPECT_EQ(list.selection_color, (Srgb{180, 205, 240})) << "not taken from the theme";
    EXPECT_EQ(list.grid_color, rgb(theme->border));
    EXPECT_EQ(list.insensitive_color, rgb(theme->muted));

    // Without a theme the built-in colours apply again.
    GtkEntry plain = make<GtkEntry>(0, 0, 10, 10);
    EXPECT_EQ(plain.focus_color, (Srgb{60, 120, 200}));
}

}  // namespace
