// x11_input.cpp - keyboard and mouse messages turned into X events.
//
//   1. state_mask            modifier and button bits from GetKeyState
//   2. Keysym table          virtual-key code to keysym, Shift and Caps Lock rules
//   3. Keyboard translation  KeyPress / KeyRelease, text from WM_CHAR
//   4. Mouse translation     buttons with capture, motion, wheel steps
//   5. XLookupString, XLookupKeysym, TSLXLookupString
//
// A key event carries no text of its own in the Xlib record, so the text and
// keysym of each key event are kept in g_key_text under the event's serial.
// Any copy of one of the latest 4096 key events finds them again, however
// late it is looked up; older entries are dropped so the map stays bounded.
#include "x11/win32/x11_internal.h"

#include "platform/utf.h"
#include "tslx.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace tslx {
namespace {

constexpr uint32_t kKeysymKeyBit = 0x80000000u;  // key of the keysym entry: serial + this
constexpr int kWheelStep = 120;                  // WHEEL_DELTA: one notch

bool key_held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }
bool key_toggled(int virtual_key) { return (GetKeyState(virtual_key) & 0x1) != 0; }

}  // namespace

// ---- 1. state_mask ------------------------------------------------------------

uint32_t state_mask() {
  uint32_t state = 0;
  if (key_held(VK_SHIFT)) state |= ShiftMask;
  if (key_toggled(VK_CAPITAL)) state |= LockMask;
  if (key_held(VK_CONTROL)) state |= ControlMask;
  if (key_held(VK_MENU)) state |= Mod1Mask;
  if (key_held(VK_LBUTTON)) state |= Button1Mask;
  if (key_held(VK_MBUTTON)) state |= Button2Mask;
  if (key_held(VK_RBUTTON)) state |= Button3Mask;
  return state;
}

namespace {

// ---- 2. Keysym table ------------------------------------------------------------

// Keys with one keysym, or one without and one with Shift. The punctuation
// rows follow a US layout whatever the active layout is; the text of a key
// press, not its keysym, is what follows the layout.
struct KeyRow {
  unsigned virtual_key;
  KeySym plain;
  KeySym shifted;
};

constexpr KeyRow kKeyRows[] = {
    {VK_BACK,       XK_BackSpace,   XK_BackSpace},
    {VK_TAB,        XK_Tab,         XK_ISO_Left_Tab},
    {VK_RETURN,     XK_Return,      XK_Return},
    {VK_SHIFT,      XK_Shift_L,     XK_Shift_L},
    {VK_CONTROL,    XK_Control_L,   XK_Control_L},
    {VK_MENU,       XK_Alt_L,       XK_Alt_L},
    {VK_CAPITAL,    XK_Caps_Lock,   XK_Caps_Lock},
    {VK_ESCAPE,     XK_Escape,      XK_Escape},
    {VK_SPACE,      XK_space,       XK_space},
    {VK_PRIOR,      XK_Page_Up,     XK_Page_Up},
    {VK_NEXT,       XK_Page_Down,   XK_Page_Down},
    {VK_END,        XK_End,         XK_End},
    {VK_HOME,       XK_Home,        XK_Home},
    {VK_LEFT,       XK_Left,        XK_Left},
    {VK_UP,         XK_Up,          XK_Up},
    {VK_RIGHT,      XK_Right,       XK_Right},
    {VK_DOWN,       XK_Down,        XK_Down},
    {VK_INSERT,     XK_Insert,      XK_Insert},
    {VK_DELETE,     XK_Delete,      XK_Delete},
    {VK_MULTIPLY,   XK_KP_Multiply, XK_KP_Multiply},
    {VK_ADD,        XK_KP_Add,      XK_KP_Add},
    {VK_SUBTRACT,   XK_KP_Subtract, XK_KP_Subtract},
    {VK_DECIMAL,    XK_KP_Decimal,  XK_KP_Decimal},
    {VK_DIVIDE,     XK_KP_Divide,   XK_KP_Divide},
    {VK_OEM_1,      XK_semicolon,   XK_colon},
    {VK_OEM_PLUS,   XK_equal,       XK_plus},
    {VK_OEM_COMMA,  XK_comma,       XK_less},
    {VK_OEM_MINUS,  XK_minus,       XK_underscore},
    {VK_OEM_PERIOD, XK_period,      XK_greater},
    {VK_OEM_2,      XK_slash,       XK_question},
    {VK_OEM_3,      XK_grave,       XK_asciitilde},
    {VK_OEM_4,      XK_bracketleft, XK_braceleft},
    {VK_OEM_5,      XK_backslash,   XK_bar},
    {VK_OEM_6,      XK_bracketright, XK_braceright},
    {VK_OEM_7,      XK_apostrophe,  XK_quotedbl},
};

// Runs of keys whose keysyms follow their codes one to one.
struct KeyRange {
  unsigned first;
  unsigned last;
  KeySym first_keysym;
};

constexpr KeyRange kKeyRanges[] = {
    {'0',        '9',        XK_0},
    {VK_NUMPAD0, VK_NUMPAD9, XK_KP_0},
    {VK_F1,      VK_F24,     XK_F1},
};

constexpr LPARAM kExtendedKeyBit = 1 << 24;

// The keysym of a virtual key, or 0 (NoSymbol) for a key the table leaves out.
KeySym keysym_for(unsigned virtual_key, LPARAM lparam) {
  bool shift = key_held(VK_SHIFT);
  if (virtual_key >= 'A' && virtual_key <= 'Z') {
    bool upper = shift != key_toggled(VK_CAPITAL);
    return upper ? virtual_key : virtual_key + ('a' - 'A');
  }
  // The keypad's Enter is the extended twin of the main one.
  if (virtual_key == VK_RETURN && (lparam & kExtendedKeyBit)) return XK_KP_Enter;
  for (const KeyRange& range : kKeyRanges)
    if (virtual_key >= range.first && virtual_key <= range.last)
      return range.first_keysym + (virtual_key - range.first);
  for (const KeyRow& row : kKeyRows)
    if (row.virtual_key == virtual_key) return shift ? row.shifted : row.plain;
  return NoSymbol;
}

// ---- 3. Keyboard translation --------------------------------------------------

// Implementation note: the text of a key press comes from the WM_CHAR
// messages that TranslateMessage (in the pump) posts for it, not from asking
// the layout again: a second look-up would disturb the state of dead keys,
// and keys typed through a layout mapped after start, an input method or
// VK_PACKET reach the window only as characters. The pump translates a key
// message before it dispatches it, so its characters are queued already
// when the key press is handled, and are taken from the queue here.
//
// A character outside the Basic Multilingual Plane arrives as two UTF-16
// units, each in a message of its own (VK_PACKET sends a key press per
// unit); the high unit waits here for the low one.
wchar_t g_high_surrogate = 0;  // g_mu

bool high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Adds one UTF-16 unit to `units`, joining surrogate pairs; a unit of a
// pair without its partner is dropped.
void add_unit(std::wstring& units, wchar_t unit) {
  if (high_surrogate(unit)) {
    g_high_surrogate = unit;
    return;
  }
  if (low_surrogate(unit)) {
    if (g_high_surrogate != 0) {
      units.push_back(g_high_surrogate);
      units.push_back(unit);
    }
  } else {
    units.push_back(unit);
  }
  g_high_surrogate = 0;
}

// Takes the characters of this key press off the window's queue. A dead
// key's character is taken too, and types nothing until the next key.
std::wstring take_typed_units(HWND hwnd, bool system_key) {
  const UINT typed = system_key ? WM_SYSCHAR : WM_CHAR;
  const UINT dead = system_key ? WM_SYSDEADCHAR : WM_DEADCHAR;
  std::wstring units;
  MSG message;
  while (PeekMessageW(&message, hwnd, dead, dead, PM_REMOVE)) {
  }
  while (PeekMessageW(&message, hwnd, typed, typed, PM_REMOVE))
    add_unit(units, static_cast<wchar_t>(message.wParam));
  return units;
}

// The keysym X gives a character: Latin-1 characters are their own keysym,
// every other one is 0x01000000 plus its code point, and the control
// characters a key types are the keysyms of those keys.
KeySym keysym_of_text(const std::wstring& units) {
  if (units.empty()) return NoSymbol;
  uint32_t code = units[0];
  if (high_surrogate(units[0]) && units.size() > 1)
    code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(units[1]) - 0xDC00);
  switch (code) {
    case '\b': return XK_BackSpace;
    case '\t': return XK_Tab;
    case '\r': return XK_Return;
    case 0x1B: return XK_Escape;
    default: break;
  }
  if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) return code;
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return NoSymbol;
  return 0x01000000u + code;
}

// The keysym a key outside the table was given by its text, so that its
// release carries the same one; by virtual key.
KeySym g_typed_keysyms[256] = {};  // g_mu

// The key text is kept for the latest kKeptKeyEvents key events only; the
// entries of older events are dropped, oldest first.
constexpr size_t kKeptKeyEvents = 4096;
std::deque<uint32_t> g_key_serials;  // serials with entries in g_key_text, oldest first; g_mu

void forget_old_key_text(uint32_t serial) {
  g_key_serials.push_back(serial);
  while (g_key_serials.size() > kKeptKeyEvents) {
    const uint32_t old = g_key_serials.front();
    g_key_serials.pop_front();
    g_key_text.erase(old);
    g_key_text.erase(old + kKeysymKeyBit);
  }
}

}  // namespace

namespace {

// Queues a key event; returns its serial.
uint32_t queue_key(HWND hwnd, int type, unsigned virtual_key, Window id) {
  XEvent event{};
  XKeyEvent& key = event.xkey;
  key.type = type;
  key.window = id;
  key.root = 1;
  key.time = GetTickCount();
  POINT cursor{};
  if (GetCursorPos(&cursor)) ScreenToClient(hwnd, &cursor);
  key.x = cursor.x;
  key.y = cursor.y;
  key.state = state_mask();
  key.keycode = virtual_key;
  key.same_screen = 1;
  return enqueue(event);
}

void keep_key_text(uint32_t serial, bool press, const std::wstring& units, KeySym keysym) {
  if (press) g_key_text[serial] = units.empty() ? std::string() : fs_narrow(units);
  g_key_text[serial + kKeysymKeyBit] = std::to_string(keysym);
  forget_old_key_text(serial);
}

}  // namespace

LRESULT translate_key_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id) {
  unsigned virtual_key = static_cast<unsigned>(wparam);
  bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  bool system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  std::wstring units = press ? take_typed_units(hwnd, system_key) : std::wstring();
  KeySym keysym = keysym_for(virtual_key, lparam);
  KeySym& typed_keysym = g_typed_keysyms[virtual_key & 0xFF];
  if (keysym == NoSymbol) {
    // A key the table leaves out counts when it types something: a letter
    // of another layout, an input method's character, VK_PACKET.
    keysym = press ? keysym_of_text(units) : typed_keysym;
    typed_keysym = press ? keysym : NoSymbol;
    if (keysym == NoSymbol) {
      // The first half of a character in two units types nothing yet.
      if (press && g_high_surrogate != 0) return 0;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }
  uint32_t serial = queue_key(hwnd, press ? KeyPress : KeyRelease, virtual_key, id);
  keep_key_text(serial, press, units, keysym);
  // Translated keys stay away from DefWindowProcW, so Alt+F4 and the menu
  // key handling of system keys never run behind the client's back.
  return 0;
}

LRESULT translate_char_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id) {
  // Characters of a key press were taken with it; what arrives here came
  // on its own (sent by an input method, or posted): a key press of its own.
  std::wstring units;
  add_unit(units, static_cast<wchar_t>(wparam));
  if (units.empty()) return 0;
  KeySym keysym = keysym_of_text(units);
  if (keysym == NoSymbol && message != WM_CHAR) return DefWindowProcW(hwnd, message, wparam, lparam);
  uint32_t serial = queue_key(hwnd, KeyPress, 0, id);
  keep_key_text(serial, true, units, keysym);
  (void)lparam;
  return 0;
}

// ---- 4. Mouse translation -----------------------------------------------------

namespace {

int signed_low_word(LPARAM value) { return static_cast<short>(value & 0xFFFF); }
int signed_high_word(LPARAM value) { return static_cast<short>((value >> 16) & 0xFFFF); }

// Members every button event shares; each event is built afresh, so each
// gets its own time and modifier state.
void fill_button_common(XEvent& event, int type, unsigned button, Window id) {
  XButtonEvent& press = event.xbutton;
  press.type = type;
  press.window = id;
  press.root = 1;
  press.time = GetTickCount();
  press.state = state_mask();
  press.button = button;
  press.same_screen = 1;
}

void queue_motion(HWND hwnd, LPARAM lparam, Window id) {
  XEvent event{};
  XMotionEvent& motion = event.xmotion;
  motion.type = MotionNotify;
  motion.window = id;
  motion.root = 1;
  motion.time = GetTickCount();
  POINT point{signed_low_word(lparam), signed_high_word(lparam)};
  motion.x = point.x;
  motion.y = point.y;
  ClientToScreen(hwnd, &point);
  motion.x_root = point.x;
  motion.y_root = point.y;
  motion.state = state_mask();
  motion.is_hint = 0;
  motion.same_screen = 1;
  enqueue(event);
}

void queue_button(HWND hwnd, int type, unsigned button, LPARAM lparam, Window id) {
  XEvent event{};
  fill_button_common(event, type, button, id);
  POINT point{signed_low_word(lparam), signed_high_word(lparam)};
  event.xbutton.x = point.x;
  event.xbutton.y = point.y;
  ClientToScreen(hwnd, &point);
  event.xbutton.x_root = point.x;
  event.xbutton.y_root = point.y;
  enqueue(event);
}

void queue_wheel_steps(HWND hwnd, WPARAM wparam, LPARAM lparam, Window id) {
  POINT point{signed_low_word(lparam), signed_high_word(lparam)};
  ScreenToClient(hwnd, &point);
  int delta = static_cast<short>((wparam >> 16) & 0xFFFF);
  int magnitude = delta < 0 ? -delta : delta;
  // A fast spin arrives as one message of several notches; anything less
  // than two notches, a partial one from a smooth wheel included, is one step.
  int steps = magnitude > 2 * kWheelStep - 1 ? magnitude / kWheelStep : 1;
  unsigned button = delta > 0 ? Button4 : Button5;
  for (int step = 0; step < steps; ++step) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent event{};
      fill_button_common(event, type, button, id);
      event.xbutton.x = point.x;
      event.xbutton.y = point.y;
      enqueue(event);
    }
  }
}

}  // namespace

LRESULT translate_mouse_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id) {
  switch (message) {
    case WM_MOUSEMOVE:
      queue_motion(hwnd, lparam, id);
      return 0;
    // The window class asks for double clicks, so the second press of one
    // arrives as a double-click message; it is a press all the same, as X
    // delivers it, and the client judges double clicks for itself.
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      unsigned button = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK   ? Button1
                        : message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK ? Button2
                                                                                   : Button3;
      SetCapture(hwnd);
      queue_button(hwnd, ButtonPress, button, lparam, id);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
      unsigned button = message == WM_LBUTTONUP ? Button1 : message == WM_MBUTTONUP ? Button2 : Button3;
      if (!(wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
      queue_button(hwnd, ButtonRelease, button, lparam, id);
      return 0;
    }
    case WM_MOUSEWHEEL:
      queue_wheel_steps(hwnd, wparam, lparam, id);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace tslx

using namespace tslx;

// ---- 5. XLookupString, XLookupKeysym --------------------------------------------

namespace {

KeySym stored_keysym(uint32_t serial) {
  auto found = g_key_text.find(serial + kKeysymKeyBit);
  if (found == g_key_text.end()) return NoSymbol;
  return static_cast<KeySym>(std::strtoul(found->second.c_str(), nullptr, 10));
}

}  // namespace

extern "C" int XLookupString(XKeyEvent* event, char* buffer, int bytes_buffer, KeySym* keysym_return,
                             XComposeStatus* /*status_in_out*/) {
  if (!event) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  uint32_t serial = static_cast<uint32_t>(event->serial);
  if (keysym_return) *keysym_return = stored_keysym(serial);
  auto found = g_key_text.find(serial);
  if (found == g_key_text.end() || !buffer || bytes_buffer <= 0) return 0;
  size_t count = std::min(static_cast<size_t>(bytes_buffer), found->second.size());
  found->second.copy(buffer, count);
  return static_cast<int>(count);
}

extern "C" KeySym XLookupKeysym(XKeyEvent* event, int /*index*/) {
  if (!event) return NoSymbol;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  return stored_keysym(static_cast<uint32_t>(event->serial));
}

// The key text is UTF-8 already (the characters through the codec).
extern "C" int TSLXLookupString(XKeyEvent* event, char* buffer, int size, KeySym* keysym) {
  return XLookupString(event, buffer, size, keysym, nullptr);
}
