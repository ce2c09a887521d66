// Keyboard and mouse translation of the Win32 display layer, driven by
// messages posted straight to a layer window. The thread's keyboard state is
// set with SetKeyboardState first, so Shift, Caps Lock and the buttons are
// exactly what each case says, whatever the real keyboard does meanwhile.
// Real key presses through the X server are checked by x11/tests/keys_test.py.
// GoogleTest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include "x11/win32/x11_internal.h"
#include "x11/tests/x11_win32_support.h"
#include "platform/utf.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Everything one case wants held, handed to hold() as a whole; a field left at its default means
// that key or button is up. The field order matters, because StateMaskHasEachModifierAndButton
// fills all seven fields by position.
struct Held {
  bool shift = false;
  bool caps = false;  // toggled on
  bool control = false;
  bool alt = false;
  bool left = false, middle = false, right = false;
};

// Each test gets a fresh display and window. Input goes in on the Win32 side through hwnd, by
// post() or key(), and comes out on the X side through drain(), so a test sees the events of its
// own messages and can count them exactly.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Never mapped: a hidden window takes posted messages all the same and
    // cannot take the keyboard focus from tests that drive the real display.
    window = XCreateSimpleWindow(display, TSLXRootWindow(display, 0), 20, 20, 200, 100, 0, 0, 0xFFFFFF);
    ASSERT_NE(window, 0u);
    {
      // The drawable's record is read under the layer's lock, and just its handle is copied out.
      // The inner scope drops the lock before any message is posted or drained.
      std::lock_guard<std::recursive_mutex> lock(tslx::g_mu);
      hwnd = tslx::find_drawable(window)->hwnd;
    }
    ASSERT_NE(hwnd, nullptr);
    hold(Held{});
    // True discards whatever is queued, so events from creating the window cannot turn up in a
    // test's first drain and upset its counts.
    XSync(display, True);
  }
  void TearDown() override {
    // The keyboard state belongs to the thread, not to the window, so it would carry over into the
    // next test.
    hold(Held{});
    // A test that stops at a failed assertion between a press and its release would otherwise
    // leave the mouse captured.
    ReleaseCapture();
    XDestroyWindow(display, window);
  }

  // Replaces the state of all 256 keys, so nothing from an earlier call survives: whatever Held
  // doesn't name is up. The ASSERT at the end needs a void function, and its failure leaves only
  // hold(), not the test that called it.
  static void hold(const Held& held) {
    BYTE keys[256] = {};
    // In a key state byte the high bit means down and the low bit means toggled on.
    auto press = [&](int vk, bool on) { keys[vk] = on ? 0x80 : 0; };
    // The generic key and its left-hand twin are set together, as for a real left key, so code
    // reading either one gets the same answer.
    press(VK_SHIFT, held.shift);
    press(VK_LSHIFT, held.shift);
    press(VK_CONTROL, held.control);
    press(VK_LCONTROL, held.control);
    press(VK_MENU, held.alt);
    press(VK_LMENU, held.alt);
    press(VK_LBUTTON, held.left);
    press(VK_MBUTTON, held.middle);
    press(VK_RBUTTON, held.right);
    // Only the toggle bit is set: Caps Lock is on, but the key itself isn't being pressed.
    keys[VK_CAPITAL] = held.caps ? 0x01 : 0;
    ASSERT_TRUE(SetKeyboardState(keys));
  }

  // Posts one message and returns the events it produced.
  std::vector<XEvent> post(UINT message, WPARAM wparam, LPARAM lparam) {
    // PostMessageW only queues the message; it is handled during the drain that follows. EXPECT is
    // used because ASSERT macros cannot return from a function that has a result.
    EXPECT_TRUE(PostMessageW(hwnd, message, wparam, lparam));
    return drain();
  }
  std::vector<XEvent> drain() { return x11test::drain(display); }
  // Keeps the events whose type is listed, in their order of arrival. Tests use it before
  // counting, so events of other kinds don't matter; the order of the listed types has no effect.
  static std::vector<XEvent> only(const std::vector<XEvent>& events, std::initializer_list<int> types) {
    std::vector<XEvent> out;
    for (const XEvent& event : events)
      for (int type : types)
        if (event.type == type) out.push_back(event);
    return out;
  }

  // Builds the lparam of a key message: repeat count 1 in the low word, scan code from bit 16, the
  // extended flag in bit 24, and for a release bits 30 and 31 (was down, going up). With scan code
  // 0x1E, a press is 0x001E0001 and a release 0xC01E0001.
  static LPARAM key_lparam(unsigned vk, bool extended, bool release) {
    // A key without a scan code in the current layout maps to 0, and the message is posted all the
    // same.
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    LPARAM lparam = 1 | (scan << 16);
    if (extended) lparam |= 1 << 24;
    if (release) lparam |= static_cast<LPARAM>(0xC0000000u);
    return lparam;
  }
  // The release bits follow from the message, so the two cannot disagree. The result holds key
  // events only, which lets callers expect exactly one per message, or none.
  std::vector<XEvent> key(UINT message, unsigned vk, bool extended = false) {
    bool release = message == WM_KEYUP || message == WM_SYSKEYUP;
    return only(post(message, vk, key_lparam(vk, extended, release)), {KeyPress, KeyRelease});
  }

  std::string text_of(XEvent& event) {
    char buffer[64];
    int count = XLookupString(&event.xkey, buffer, sizeof buffer, nullptr, nullptr);
    // The string is built from the returned count, since XLookupString doesn't terminate the text.
    // A negative count becomes an empty string rather than a huge length.
    return std::string(buffer, static_cast<size_t>(count < 0 ? 0 : count));
  }

  // Packs y into the high word and x into the low word. The casts to 16 bits keep a negative x
  // from spreading its sign bits over y: point(-5, -7) gives 0xFFF9FFFB. Values must fit a signed
  // 16-bit number.
  static LPARAM point(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
  }
  // Asks the system where the client area really is, because expected root coordinates cannot be
  // worked out from the position given at creation.
  POINT to_screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }

  Display* display = nullptr;
  Window window = 0;
  HWND hwnd = nullptr;
};

// The low word of a layout handle is its language identifier, and 0x0409 is US English. Argument 0
// asks for the calling thread's layout.
bool us_layout() { return LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))) == 0x0409; }

// One press and release of a key. The keysym is checked on every layout; the text depends on the
// layout and is compared only when us_layout() holds.
struct KeyCase {
  unsigned vk;
  bool shift;
  bool caps;
  bool extended;
  KeySym keysym;
  const char* us_text;  // what a US layout types; null: not checked
};

// Shift and Caps Lock cancel out for letters, while Caps Lock leaves digits alone: '9' with both
// still types "(". A shifted digit keeps its plain keysym and only its text changes (XK_1, "!"),
// but a shifted punctuation key changes both (XK_colon, ":"). The extended flag alone separates
// the keypad's Enter from Return.
const KeyCase kKeyCases[] = {
    {'A',           false, false, false, XK_a,            "a"},
    {'A',           true,  false, false, XK_A,            "A"},
    {'A',           false, true,  false, XK_A,            "A"},
    {'A',           true,  true,  false, XK_a,            "a"},
    {'Z',           true,  false, false, XK_Z,            "Z"},
    {'1',           false, false, false, XK_1,            "1"},
    {'1',           true,  false, false, XK_1,            "!"},
    {'9',           true,  true,  false, XK_9,            "("},
    {VK_TAB,        false, false, false, XK_Tab,          "\t"},
    {VK_TAB,        true,  false, false, XK_ISO_Left_Tab, nullptr},
    {VK_RETURN,     false, false, false, XK_Return,       "\r"},
    {VK_RETURN,     false, false, true,  XK_KP_Enter,     "\r"},
    {VK_BACK,       false, false, false, XK_BackSpace,    "\b"},
    {VK_ESCAPE,     false, false, false, XK_Escape,       "\x1b"},
    {VK_SPACE,      true,  false, false, XK_space,        " "},
    {VK_SHIFT,      true,  false, false, XK_Shift_L,      ""},
    {VK_CONTROL,    false, false, false, XK_Control_L,    ""},
    {VK_CAPITAL,    false, false, false, XK_Caps_Lock,    ""},
    {VK_PRIOR,      false, false, true,  XK_Page_Up,      ""},
    {VK_NEXT,       false, false, true,  XK_Page_Down,    ""},
    {VK_END,        false, false, true,  XK_End,          ""},
    {VK_HOME,       false, false, true,  XK_Home,         ""},
    {VK_LEFT,       false, false, true,  XK_Left,         ""},
    {VK_UP,         false, false, true,  XK_Up,           ""},
    {VK_RIGHT,      true,  false, true,  XK_Right,        ""},
    {VK_DOWN,       false, false, true,  XK_Down,         ""},
    {VK_INSERT,     false, false, true,  XK_Insert,       ""},
    {VK_DELETE,     false, false, true,  XK_Delete,       nullptr},
    {VK_NUMPAD0,    false, false, false, XK_KP_0,         nullptr},
    {VK_NUMPAD9,    false, false, false, XK_KP_9,         nullptr},
    {VK_MULTIPLY,   false, false, false, XK_KP_Multiply,  "*"},
    {VK_ADD,        false, false, false, XK_KP_Add,       "+"},
    {VK_SUBTRACT,   false, false, false, XK_KP_Subtract,  "-"},
    {VK_DECIMAL,    false, false, false, XK_KP_Decimal,   nullptr},
    {VK_DIVIDE,     false, false, true,  XK_KP_Divide,    "/"},
    {VK_F1,         false, false, false, XK_F1,           ""},
    {VK_F12,        true,  false, false, XK_F12,          ""},
    {VK_F24,        false, false, false, XK_F24,          nullptr},
    {VK_OEM_1,      false, false, false, XK_semicolon,    ";"},
    {VK_OEM_1,      true,  false, false, XK_colon,        ":"},
    {VK_OEM_PLUS,   false, false, false, XK_equal,        "="},
    {VK_OEM_PLUS,   true,  false, false, XK_plus,         "+"},
    {VK_OEM_COMMA,  false, false, false, XK_comma,        ","},
    {VK_OEM_COMMA,  true,  false, false, XK_less,         "<"},
    {VK_OEM_MINUS,  false, false, false, XK_minus,        "-"},
    {VK_OEM_MINUS,  true,  false, false, XK_underscore,   "_"},
    {VK_OEM_PERIOD, false, false, false, XK_period,       "."},
    {VK_OEM_PERIOD, true,  false, false, XK_greater,      ">"},
    {VK_OEM_2,      false, false, false, XK_slash,        "/"},
    {VK_OEM_2,      true,  false, false, XK_question,     "?"},
    {VK_OEM_3,      false, false, false, XK_grave,        "`"},
    {VK_OEM_3,      true,  true,  false, XK_asciitilde,   "~"},
    {VK_OEM_4,      false, false, false, XK_bracketleft,  "["},
    {VK_OEM_4,      true,  false, false, XK_braceleft,    "{"},
    {VK_OEM_5,      false, false, false, XK_backslash,    "\\"},
    {VK_OEM_5,      true,  false, false, XK_bar,          "|"},
    {VK_OEM_6,      false, false, false, XK_bracketright, "]"},
    {VK_OEM_6,      true,  false, false, XK_braceright,   "}"},
    {VK_OEM_7,      false, true,  false, XK_apostrophe,   "'"},
    {VK_OEM_7,      true,  false, false, XK_quotedbl,     "\""},
};

TEST_F(InputTest, KeysMapToKeysymsAndText) {
  bool check_text = us_layout();
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << c.vk << " shift " << c.shift << " caps "
                                    << c.caps << " extended " << c.extended);
    Held held;
    held.shift = c.shift;
    held.caps = c.caps;
    // The state must be in place before the message is posted, since the modifiers come from it
    // and not from the message.
    hold(held);
    std::vector<XEvent> down = key(WM_KEYDOWN, c.vk, c.extended);
    // A fatal check, because down[0] is used next.
    ASSERT_EQ(down.size(), 1u);
    XKeyEvent& press = down[0].xkey;
    EXPECT_EQ(press.type, KeyPress);
    // The keycode is the Win32 virtual key code itself, with no X server numbering in between.
    EXPECT_EQ(press.keycode, c.vk);
    EXPECT_EQ(press.window, window);
    EXPECT_EQ(press.root, 1u);
    EXPECT_EQ(press.same_screen, 1);
    EXPECT_EQ(press.send_event, 0);
    EXPECT_EQ(press.display, display);
    // Only the two bits a row controls are compared; StateMaskHasEachModifierAndButton checks the
    // complete mask.
    EXPECT_EQ(press.state & (ShiftMask | LockMask),
              (c.shift ? ShiftMask : 0u) | (c.caps ? static_cast<unsigned>(LockMask) : 0u));
    EXPECT_EQ(XLookupKeysym(&press, 0), c.keysym);
    KeySym looked_up = 0;
    char buffer[32];
    int count = XLookupString(&press, buffer, sizeof buffer, &looked_up, nullptr);
    EXPECT_EQ(looked_up, c.keysym);
    if (check_text && c.us_text) {
      EXPECT_EQ(std::string(buffer, count), c.us_text);
    }

    std::vector<XEvent> up = key(WM_KEYUP, c.vk, c.extended);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, KeyRelease);
    EXPECT_EQ(up[0].xkey.keycode, c.vk);
    EXPECT_EQ(XLookupKeysym(&up[0].xkey, 0), c.keysym);
    looked_up = 0;
    // A release still names its key but types nothing, so a client that looks up both events
    // doesn't get the character twice.
    EXPECT_EQ(XLookupString(&up[0].xkey, buffer, sizeof buffer, &looked_up, nullptr), 0);
    EXPECT_EQ(looked_up, c.keysym);
  }
}

// Keys the table leaves out give no event, unless the layout types a
// character with them (the keypad's separator does on some): then they are
// that character's key.
TEST_F(InputTest, UnlistedKeysGiveNoEventUnlessTheyType) {
  const unsigned unlisted[] = {VK_LWIN, VK_RWIN, VK_APPS, VK_SEPARATOR, VK_NUMLOCK, VK_SCROLL,
                               VK_PAUSE, VK_SNAPSHOT, VK_F24 + 1, VK_OEM_8, VK_OEM_102, 0xFC, 0};
  for (unsigned vk : unlisted) {
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << vk);
    // No key down and nothing toggled, the same state SetUp gave the thread, so this call and the
    // layer translate under equal conditions.
    BYTE keyboard[256] = {};
    wchar_t typed[8] = {};
    // The layout in use decides what to expect of each key. A dead key gives a negative count and
    // a key without a character gives 0; both go to the no-event branch, as do control characters
    // below 0x20.
    int count = ToUnicodeEx(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), keyboard, typed, 7, 0, GetKeyboardLayout(0));
    if (count > 0 && typed[0] >= 0x20) {
      std::vector<XEvent> down = key(WM_KEYDOWN, vk);
      ASSERT_EQ(down.size(), 1u);
      EXPECT_EQ(down[0].type, KeyPress);
      EXPECT_EQ(text_of(down[0]), fs_narrow(std::wstring(typed, 1)));
      KeySym keysym = XLookupKeysym(&down[0].xkey, 0);
      EXPECT_NE(keysym, 0u);
      std::vector<XEvent> up = key(WM_KEYUP, vk);
      ASSERT_EQ(up.size(), 1u);
      EXPECT_EQ(XLookupKeysym(&up[0].xkey, 0), keysym);
      continue;
    }
    // The WM_SYS messages are what Windows sends for keys pressed with Alt, so they have to stay
    // silent too.
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP})
      EXPECT_TRUE(key(message, vk).empty());
  }
}

// Text comes from the characters the system gives a key press, not from the
// key alone: keys the table leaves out type what their characters say, and
// characters with no key message of their own (an input method, a pair of
// UTF-16 units) arrive as key presses too.
TEST_F(InputTest, CharactersGiveTheText) {
  // Posted exactly as written. The lparam is part of each case because VK_PACKET carries its
  // character in the scan code's place.
  struct Message {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  struct TextCase {
    const char* name;
    std::vector<Message> messages;
    std::vector<int> types;  // the key events they give, in order
    KeySym keysym;           // of every event
    const char* text;        // of the press
  };
  // A key and the character it types share one lparam, as when the system makes the WM_CHAR from
  // the key press.
  const LPARAM oem_down = key_lparam(0xE1, false, false);
  const LPARAM oem_up = key_lparam(0xE1, false, true);
  // Up to 0xFF the expected keysym equals the character, as with 0xFC; above that it is 0x1000000
  // plus the code point, so 0x20AC gives 0x10020AC. The pair 0xD83D, 0xDE00 joins into 0x1F600 and
  // must give one press, not two. The text is UTF-8. The lone low surrogate gives no event, so its
  // keysym and null text are never compared.
  const TextCase cases[] = {
      {"a key outside the table with its character",
       {{WM_KEYDOWN, 0xE1, oem_down}, {WM_CHAR, 0xFC, oem_down}, {WM_KEYUP, 0xE1, oem_up}},
       {KeyPress, KeyRelease}, 0xFC, "\xc3\xbc"},
      {"VK_PACKET",
       {{WM_KEYDOWN, VK_PACKET, 1 | (0x20AC << 16)}, {WM_KEYUP, VK_PACKET, 1 | (0x20AC << 16)}},
       {KeyPress, KeyRelease}, 0x10020AC, "\xe2\x82\xac"},
      {"a character alone", {{WM_CHAR, 0xE9, 1}}, {KeyPress}, 0xE9, "\xc3\xa9"},
      {"a surrogate pair", {{WM_CHAR, 0xD83D, 1}, {WM_CHAR, 0xDE00, 1}}, {KeyPress}, 0x101F600,
       "\xf0\x9f\x98\x80"},
      {"a lone low surrogate", {{WM_CHAR, 0xDE00, 1}}, {}, 0, nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Posted together, as the system queues a key and its characters.
    for (const Message& m : c.messages) EXPECT_TRUE(PostMessageW(hwnd, m.message, m.wparam, m.lparam));
    std::vector<XEvent> events = only(drain(), {KeyPress, KeyRelease});
    // Fatal, because the loop below indexes c.types by the number of events.
    ASSERT_EQ(events.size(), c.types.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, c.types[i]) << "event " << i;
      EXPECT_EQ(XLookupKeysym(&events[i].xkey, 0), c.keysym) << "event " << i;
    }
    if (!events.empty()) {
      EXPECT_EQ(text_of(events[0]), c.text);
    }
  }
}

TEST_F(InputTest, StateMaskHasEachModifierAndButton) {
  struct StateCase {
    Held held;
    unsigned mask;
  };
  // Starts from nothing held and lets the row change a field, so each row shows just what it adds.
  // The lambdas passed in must capture nothing, or they would not convert to a function pointer.
  auto with = [](void (*set)(Held&)) {
    Held held;
    set(held);
    return held;
  };
  const StateCase cases[] = {
      {Held{},                                          0},
      {with([](Held& h) { h.shift = true; }),           ShiftMask},
      {with([](Held& h) { h.caps = true; }),            LockMask},
      {with([](Held& h) { h.control = true; }),         ControlMask},
      {with([](Held& h) { h.alt = true; }),             Mod1Mask},
      {with([](Held& h) { h.left = true; }),            Button1Mask},
      {with([](Held& h) { h.middle = true; }),          Button2Mask},
      {with([](Held& h) { h.right = true; }),           Button3Mask},
      {with([](Held& h) { h = Held{true, true, true, true, true, true, true}; }),
       ShiftMask | LockMask | ControlMask | Mod1Mask | Button1Mask | Button2Mask | Button3Mask},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
    hold(c.held);
    // The mask is checked at its source and then in a key, a motion and a wheel event, which all
    // have to agree with it.
    EXPECT_EQ(tslx::state_mask(), c.mask);
    std::vector<XEvent> down = key(WM_KEYDOWN, VK_F5);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].xkey.state, c.mask);
    // wparam is 0, so the message itself claims no button is down; the expected button bits can
    // come only from the thread's keyboard state.
    std::vector<XEvent> move = only(post(WM_MOUSEMOVE, 0, point(5, 6)), {MotionNotify});
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].xmotion.state, c.mask);
    // The wheel delta sits in the high word, and 120 is one step. Only presses are kept because
    // every step also gives a release.
    std::vector<XEvent> wheel = only(post(WM_MOUSEWHEEL, 120 << 16, point(30, 40)), {ButtonPress});
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].xbutton.state, c.mask);
  }
}

TEST_F(InputTest, LookupStringBuffers) {
  Held held;
  held.shift = true;
  hold(held);
  std::vector<XEvent> down = key(WM_KEYDOWN, 'Q');
  ASSERT_EQ(down.size(), 1u);
  // A copy, since the event is looked up again after many others have been made.
  XKeyEvent press = down[0].xkey;
  // Other layouts may type something else for this key, so there only the counts and keysyms are
  // checked.
  const char* expected = us_layout() ? "Q" : nullptr;

  struct BufferCase {
    bool null_buffer;
    int size;
    int returned;
  };
  const BufferCase cases[] = {
      {true,  8, 0},   // null buffer
      {false, 0, 0},   // no room
      {false, -4, 0},  // negative size
      {false, 1, 1},   // exactly the text, no room for a terminator
      {false, 8, 1},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "null " << c.null_buffer << " size " << c.size);
    char buffer[8];
    // The filler shows any write past the text. With size 8 and count 1, buffer[1] must still be
    // '#', which also proves that no terminator is added.
    std::memset(buffer, '#', sizeof buffer);
    KeySym keysym = 0;
    int count = XLookupString(&press, c.null_buffer ? nullptr : buffer, c.size, &keysym, nullptr);
    EXPECT_EQ(count, c.returned);
    // The keysym is given even when the buffer is null or has no room.
    EXPECT_EQ(keysym, static_cast<KeySym>(XK_Q));
    if (expected && count > 0) {
      EXPECT_EQ(buffer[0], 'Q');
    }
    EXPECT_EQ(buffer[count], '#') << "nothing is written past the text";
  }
  // No keysym output wanted: the text still comes.
  char buffer[8];
  EXPECT_EQ(XLookupString(&press, buffer, sizeof buffer, nullptr, nullptr), 1);

  // A copy looked up after many later events finds the same data.
  for (int i = 0; i < 20; ++i) key(i % 2 ? WM_KEYUP : WM_KEYDOWN, 'W');
  // The copy has an address of its own, so the lookup has to work from what the event contains and
  // not from where it is stored.
  XKeyEvent copy = press;
  EXPECT_EQ(XLookupKeysym(&copy, 0), static_cast<KeySym>(XK_Q));
  KeySym keysym = 0;
  EXPECT_EQ(XLookupString(&copy, buffer, sizeof buffer, &keysym, nullptr), 1);
  EXPECT_EQ(keysym, static_cast<KeySym>(XK_Q));

  // An event that is no key event has neither text nor keysym.
  std::vector<XEvent> move = post(WM_MOUSEMOVE, 0, point(1, 1));
  ASSERT_FALSE(move.empty());
  // A value the call must overwrite: finding 0 afterwards shows that the keysym was cleared, not
  // left untouched.
  keysym = 77;
  // Every member of the XEvent union starts with the type, so the lookup can tell a motion event
  // even when it is passed as a key event.
  EXPECT_EQ(XLookupString(&move.back().xkey, buffer, sizeof buffer, &keysym, nullptr), 0);
  EXPECT_EQ(keysym, 0u);
  EXPECT_EQ(XLookupKeysym(&move.back().xkey, 0), 0u);
}

TEST_F(InputTest, ButtonsTakeAndReleaseTheCapture) {
  // down_flag is the wparam of the press, which on Windows already includes the button going down;
  // the release is sent with 0, no button left.
  struct ButtonCase {
    UINT down, up;
    WPARAM down_flag;
    unsigned button;
  };
  const ButtonCase cases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, Button1},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, Button2},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, Button3},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    ReleaseCapture();
    // Both types are kept, so a press that also produced a release would fail the count.
    std::vector<XEvent> press = only(post(c.down, c.down_flag, point(12, 34)), {ButtonPress, ButtonRelease});
    ASSERT_EQ(press.size(), 1u);
    const XButtonEvent& b = press[0].xbutton;
    EXPECT_EQ(b.type, ButtonPress);
    EXPECT_EQ(b.button, c.button);
    EXPECT_EQ(b.window, window);
    EXPECT_EQ(b.root, 1u);
    EXPECT_EQ(b.same_screen, 1);
    EXPECT_EQ(b.x, 12);
    EXPECT_EQ(b.y, 34);
    POINT screen = to_screen(12, 34);
    EXPECT_EQ(b.x_root, screen.x);
    EXPECT_EQ(b.y_root, screen.y);
    EXPECT_EQ(GetCapture(), hwnd);

    // Dragged out of the window: coordinates go negative.
    std::vector<XEvent> release = only(post(c.up, 0, point(-5, -7)), {ButtonPress, ButtonRelease});
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].type, ButtonRelease);
    EXPECT_EQ(release[0].xbutton.button, c.button);
    // The low word 0xFFFB has to be read as signed, -5 and not 65531.
    EXPECT_EQ(release[0].xbutton.x, -5);
    EXPECT_EQ(release[0].xbutton.y, -7);
    EXPECT_EQ(GetCapture(), nullptr);
  }

  // The capture stays while another button is still down.
  post(WM_LBUTTONDOWN, MK_LBUTTON, point(1, 1));
  // Each wparam lists the buttons down after that message. The left release still carries
  // MK_RBUTTON, so the capture must stay; the right release carries 0 and ends it.
  post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, point(1, 1));
  post(WM_LBUTTONUP, MK_RBUTTON, point(1, 1));
  EXPECT_EQ(GetCapture(), hwnd);
  post(WM_RBUTTONUP, 0, point(1, 1));
  EXPECT_EQ(GetCapture(), nullptr);
}

// Windows replaces the second press of a double click with a message of its own. X has no such
// event, so the layer has to turn it into an ordinary press, or clients would see a release
// without its press.
TEST_F(InputTest, DoubleClickGivesTwoPressesAndTwoReleases) {
  struct ClickCase {
    UINT down, up, double_click;
    WPARAM flag;
    unsigned button;
  };
  const ClickCase cases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON, Button1},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON, Button2},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON, Button3},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    ReleaseCapture();
    std::vector<XEvent> events;
    // The second click is one pixel to the right, so the checks on events[2] can tell its position
    // from that of the first press.
    const struct {
      UINT message;
      WPARAM wparam;
      int x;
    } messages[] = {{c.down, c.flag, 50}, {c.up, 0, 50}, {c.double_click, c.flag, 51}, {c.up, 0, 51}};
    // Messages are drained one by one, because the capture must be looked at between the second
    // press and its release.
    for (const auto& m : messages) {
      for (const XEvent& event : only(post(m.message, m.wparam, point(m.x, 20)), {ButtonPress, ButtonRelease}))
        events.push_back(event);
      if (m.message == c.double_click) {
        EXPECT_EQ(GetCapture(), hwnd) << "the second press takes the capture as the first did";
      }
    }
    ASSERT_EQ(events.size(), 4u);
    const int types[] = {ButtonPress, ButtonRelease, ButtonPress, ButtonRelease};
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, types[i]) << "event " << i;
      EXPECT_EQ(events[i].xbutton.button, c.button) << "event " << i;
    }
    EXPECT_EQ(events[2].xbutton.x, 51);
    EXPECT_EQ(events[2].xbutton.y, 20);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(InputTest, MotionArrivesWithoutAMask) {
  // An empty mask asks for no events at all, and motion is expected regardless.
  XSelectInput(display, window, 0);
  std::vector<XEvent> events = post(WM_MOUSEMOVE, 0, point(-3, 40));
  std::vector<XEvent> motion = only(events, {MotionNotify});
  ASSERT_FALSE(motion.empty());
  // The last motion event is the one checked, so an additional one before it does no harm.
  const XMotionEvent& m = motion.back().xmotion;
  EXPECT_EQ(m.x, -3);
  EXPECT_EQ(m.y, 40);
  POINT screen = to_screen(-3, 40);
  EXPECT_EQ(m.x_root, screen.x);
  EXPECT_EQ(m.y_root, screen.y);
  EXPECT_EQ(m.is_hint, 0);
  EXPECT_EQ(m.same_screen, 1);
  EXPECT_EQ(m.window, window);
  EXPECT_EQ(m.root, 1u);
}

// The number of steps is the size of the delta divided by 120, rounded down but at least 1: 239
// gives 1, -300 gives 2, 60 gives 1. A positive delta is Button4 and anything else Button5, which
// includes 0.
TEST_F(InputTest, WheelDeltasBecomeButtonSteps) {
  struct WheelCase {
    int delta;
    unsigned button;
    size_t steps;
  };
  const WheelCase cases[] = {
      {120,  Button4, 1},
      {-360, Button5, 3},
      {60,   Button4, 1},
      {-60,  Button5, 1},
      {239,  Button4, 1},
      {240,  Button4, 2},
      {-300, Button5, 2},
      {0,    Button5, 1},
  };
  // Wheel messages give screen coordinates, so (30, 40) is offset by the client origin here and
  // the events must have it converted back.
  POINT client_origin = to_screen(0, 0);
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "delta " << c.delta);
    // Cutting the delta to 16 bits keeps its sign inside the high word: -360 becomes 0xFE98, and
    // wparam 0xFE980000.
    WPARAM wparam = static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16;
    // The wheel message carries a screen point.
    std::vector<XEvent> events = only(post(WM_MOUSEWHEEL, wparam, point(client_origin.x + 30, client_origin.y + 40)),
                                      {ButtonPress, ButtonRelease});
    // Each step is a full click, a press followed by its release.
    ASSERT_EQ(events.size(), 2 * c.steps);
    for (size_t i = 0; i < events.size(); ++i) {
      const XButtonEvent& b = events[i].xbutton;
      EXPECT_EQ(b.type, i % 2 == 0 ? ButtonPress : ButtonRelease);
      EXPECT_EQ(b.button, c.button);
      EXPECT_EQ(b.x, 30);
      EXPECT_EQ(b.y, 40);
      // Unlike the events of real buttons, wheel events have their root coordinates at 0.
      EXPECT_EQ(b.x_root, 0);
      EXPECT_EQ(b.y_root, 0);
      EXPECT_EQ(b.window, window);
      EXPECT_EQ(b.same_screen, 1);
      if (i > 0) {
        // Serials rise by one from event to event, across presses and releases alike, so no two
        // events of one wheel message share a serial.
        EXPECT_EQ(b.serial, events[i - 1].xbutton.serial + 1);
      }
    }
  }
}

}  // namespace
