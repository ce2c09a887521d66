// What every widget shares: the common header of fields, the hit test, the
// text inset, colour overriding on a private style copy, and the helpers the
// widgets use to measure text and take default colours from the theme.
//
// Widgets are plain classes without virtual operations. The application keeps
// one pointer per widget, calls draw() on each after every consumed event and
// offers each event to the widgets in a fixed order until one takes it.
// Handlers return true when they consumed the event and never draw.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

#include "tessel/draw/design.h"
#include "tessel/draw/style.h"

// Keysyms the widgets react to. Written out as numbers so that the widgets do
// not depend on which keysym names a given set of X headers defines.
namespace tsl_key {
constexpr KeySym kSpace = 0x0020;
constexpr KeySym kLeftTab = 0xFE20;  // ISO_Left_Tab: what Shift+Tab gives
constexpr KeySym kBackSpace = 0xFF08;
constexpr KeySym kTab = 0xFF09;
constexpr KeySym kReturn = 0xFF0D;
constexpr KeySym kEscape = 0xFF1B;
constexpr KeySym kHome = 0xFF50;
constexpr KeySym kLeft = 0xFF51;
constexpr KeySym kUp = 0xFF52;
constexpr KeySym kRight = 0xFF53;
constexpr KeySym kDown = 0xFF54;
constexpr KeySym kPageUp = 0xFF55;
constexpr KeySym kPageDown = 0xFF56;
constexpr KeySym kEnd = 0xFF57;
constexpr KeySym kKeypadEnter = 0xFF8D;
constexpr KeySym kDelete = 0xFFFF;
}  // namespace tsl_key

// The common widget header. Every widget class starts with these fields, in
// this order. Width and height are always derived from the two corners.
struct TslWidget {
    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x;
    int y;
    int x2;
    int y2;
    std::string type_name;
    std::string text;
    std::string style_name;
    bool visible = true;
    bool sensitive = true;
    bool has_focus = false;

    TslWidget(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
              int width, int height, const char* type_name, const char* text);

    int width() const { return x2 - x; }
    int height() const { return y2 - y; }

    // Places the widget's rectangle anew, as the constructor does; a negative
    // size counts as 0. The entry and the list view have their own, which
    // also bring their scroll positions into the new size: call it on the
    // widget's own type.
    void set_geometry(int x, int y, int width, int height);

    // The widget's style, looked up again at every call; the copy is the
    // caller's to alter for one draw. Without a registry it is the empty style.
    SStyle resolve_style() const;

    // Whether a window point is inside the widget: the inclusive rectangle,
    // minus the cut-off corners while the rounded design is in force.
    bool contains(int px, int py) const;
};

// The four colour slots of a style that a widget may replace on its copy.
enum class TslStyleSlot { background, active_background, border, foreground };

// Replaces one colour of a private style copy: the pixel comes from the colour
// cache of the registry's display and screen, the triple is kept beside it and
// the copy is marked as carrying real colours. The registry is not touched.
void tsl_widget_set_color(const TslWidget& widget, SStyle& style, TslStyleSlot slot, Srgb color);

// The box of an editable field (entry, spin button): the rounded fill in the
// base colour, or the insensitive one, and the outline, which while the field
// has focus is two pixels wide in the focus colour.
void tsl_widget_draw_field_box(const TslWidget& widget, const SStyle& style, Srgb base, Srgb insensitive_base,
                               Srgb focus);

// The pixel of a widget-owned colour, through the colour cache.
unsigned long tsl_widget_pixel(const TslWidget& widget, Srgb color);

// Whether the rounded design is in force; evaluated afresh at each use.
bool tsl_rounded_in_force();

// Width of a text in the style's font, or 8 pixels per byte without one.
int tsl_text_width(const SStyle& style, const std::string& text);

// Font height (ascent + descent) of a style, 0 without a font.
int tsl_font_height(const SStyle& style);

// Horizontal space between a label's or button's edge and its text, on each side.
int tsl_text_inset(const SStyle& style);

// The byte index in 0..length of the character boundary of `text` whose
// prefix width is closest to `target`; ties go to the lower index. One walk
// over the text, so clicking into a long text costs its length once.
int tsl_nearest_boundary(const SStyle& style, const std::string& text, int target);
// The byte index of the character drawn at `target` pixels from the text's
// origin: the last character boundary at or left of it (0 left of the text,
// the length right of it).
int tsl_character_under(const SStyle& style, const std::string& text, int target);

// The text with every bidirectional control character replaced by a visible
// mark naming it, such as "<RLO>" (utf8_visible_bidi: the terminal's report
// shows the same marks). Drawn as they are, they reorder what follows them,
// and a name such as "invoice<RLO>gnp.exe" would show as "invoice" "exe.png".
std::string tsl_visible_controls(const std::string& text);

// Theme colour roles the widgets take their defaults from.
enum class TslThemeRole { background, foreground, surface, accent, selection, border, muted };

// The active theme's colour for a role, or `fallback` when no theme is chosen.
Srgb tsl_theme_color(TslThemeRole role, Srgb fallback);

// Which way a key moves the keyboard focus: 1 for Tab, -1 for Shift+Tab
// (ISO_Left_Tab, or Tab with ShiftMask in the key's state), 0 for any other
// key. No widget takes Tab or Shift+Tab, so a key that every widget
// declined can be asked here.
int tsl_focus_direction(KeySym keysym, unsigned state);

// Moves the focus one step along `chain` (the focus order), in `direction`
// (1 forward, -1 back), skipping widgets that are hidden or insensitive and
// wrapping round at the ends. The step starts from the first widget of the
// chain that has focus; with none, forward goes to the first widget that can
// take focus and back to the last. Afterwards exactly the widget returned has
// `has_focus` among the chain's. Null, and no change, when no widget of the
// chain can take focus or direction is 0.
TslWidget* tsl_focus_move(TslWidget* const* chain, size_t count, int direction);

// Integer helpers for the drawing rules: a double truncated toward zero, and
// division rounded toward minus infinity.
int tsl_trunc(double value);
int tsl_floor_div(int numerator, int denominator);
