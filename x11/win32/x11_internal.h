// x11_internal.h - shared state of the Win32 display layer.
//
// The layer is one module split over several files; this header is the only
// place its shared state and internal helpers are declared. Every file of
// x11/win32 that serves Xlib includes it.
//
//   x11_display.cpp  display record, registries and their definitions,
//                    windows, the window procedure, the event queue,
//                    presentation, the display lock, XCloseDisplay,
//                    make_dib / resize_dib / enqueue / pump_messages,
//                    the TSLX display accessors
//   x11_draw.cpp     pixmaps and bitmaps, GC calls (XSetFont included),
//                    apply_gc / Applied, every drawing primitive,
//                    XCopyArea, XClearWindow, XClearArea
//   x11_font.cpp     widen, XLoadQueryFont, XFreeFont, XTextWidth,
//                    XDrawString, XDrawImageString
//   x11_color.cpp    colours, named colours, atoms, keysym names,
//                    XCreateImage and the pixel calls, XGetImage, XPutImage
//   x11_process.cpp  tsl_win32_register_child / _child_exited / _kill_child
//   x11_input.cpp    state_mask, translate_key_message, translate_char_message,
//                    translate_mouse_message, XLookupString, XLookupKeysym
//   x11_selection.cpp  window properties, selections, XSendEvent, the
//                    bridge between CLIPBOARD and the Windows clipboard,
//                    on_destroy_clipboard
//
// Locking: every public entry point that touches the state below holds g_mu
// while it does. Window management calls (map, unmap, move, resize, raise,
// title, destroy, close) release it before the Win32 calls that send
// messages to the window's thread, so that thread can always take it. The
// window procedure takes g_mu itself (recursively, inside a pump); the two
// translators it calls run under that hold. enqueue relies on its caller
// holding g_mu.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The display record. The default visual comes first so that a Display
// pointer is also a valid Visual pointer (TSLXDefaultVisual returns it).
struct _XDisplay {
  Visual visual;
  GC default_gc = nullptr;
  uint32_t request = 0;
  std::deque<XEvent> events;  // the event queue, oldest first
};

// The graphics context behind Xlib's GC.
struct _XGC {
  uint32_t foreground = 0x000000;
  uint32_t background = 0xFFFFFF;
  int line_width = 1;
  int line_style = LineSolid;
  int cap_style = CapButt;
  int join_style = JoinMiter;
  int function = GXcopy;
  int arc_mode = ArcPieSlice;
  Font font = 0;
  Pixmap clip_mask = 0;
  int clip_x_origin = 0;
  int clip_y_origin = 0;
  std::vector<XRectangle> clip_rects;
  bool has_clip_rects = false;
};

namespace tslx {

// One window property: format-8 bytes, format-16 shorts or format-32 longs
// (32 bits on this ABI), kept as the bytes of those elements.
struct PropertyImpl {
  Atom type = 0;
  int format = 8;
  std::string bytes;
};

// One window, pixmap or the root. Every drawable draws into its own 32-bit
// top-down DIB section; pixels are 0x00RRGGBB, which is both the X pixel of
// the default visual and the memory order of the DIB.
struct DrawableImpl {
  bool is_window = false;
  bool is_root = false;
  HWND hwnd = nullptr;       // null for pixmaps, the root and destroyed windows
  HDC hdc = nullptr;         // memory DC with `bitmap` selected
  HBITMAP bitmap = nullptr;  // the DIB section
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int depth = 0;
  uint32_t background = 0;
  uint32_t event_mask = 0;
  Atom wm_protocol = 0;
  bool mapped = false;
  std::map<Atom, PropertyImpl> properties;  // windows and the root only
};

// A loaded font: the GDI font and the record handed to the caller.
struct FontImpl {
  HFONT hfont = nullptr;
  std::unique_ptr<XFontStruct> info;
  // The face for the characters hfont lacks (x11_font.cpp), looked for on
  // the first such character; null when the system has none. Owned.
  HFONT fallback = nullptr;
  bool fallback_known = false;
};

// ---- Module state (defined in x11_display.cpp), guarded by g_mu ----------
extern std::unique_ptr<_XDisplay> g_display;
extern std::vector<std::unique_ptr<DrawableImpl>> g_drawables;  // id - 1; null = empty slot
extern std::vector<std::unique_ptr<_XGC>> g_gcs;
extern std::map<Font, FontImpl> g_fonts;
extern std::map<std::string, Atom> g_atoms;
extern std::map<Atom, std::string> g_atom_names;
extern std::unordered_map<uint32_t, std::string> g_key_text;  // serial -> text, serial|0x80000000 -> keysym
extern std::map<int, HANDLE> g_children;
extern uint32_t g_serial;     // serial of the last queued event
extern uint32_t g_next_atom;  // starts at 100
extern uint32_t g_next_font;  // starts at 1
extern std::recursive_mutex g_mu;

// ---- Selections (x11_selection.cpp), guarded by g_mu ---------------------
// The owners of the selections and the bridge between CLIPBOARD and the
// Windows clipboard are that file's own.
// Forgets owners and the bridge; XCloseDisplay calls it under g_mu.
void forget_selections();

// ---- Registry lookups (x11_display.cpp); callers hold g_mu ---------------
// The record of a valid identifier (non-zero, inside the registry, slot not
// empty), else null.
DrawableImpl* find_drawable(XID id);
// find_drawable, and the drawable also has a device context; else null.
DrawableImpl* usable_drawable(XID id);
// The GC to draw with: gc itself, or the display's default GC for null
// (which is null too when no display is open or the default was freed).
_XGC* resolve_gc(GC gc);

// ---- Back buffers and the event queue (x11_display.cpp) ------------------
// Builds a width x height 32-bit top-down DIB section with its memory DC
// into `record`. Pixels are left uninitialised. False on failure, with
// `record` untouched.
bool make_dib(DrawableImpl& record, int width, int height);
// Grows or shrinks the back buffer, keeping the top-left content and filling
// new area with the background. Keeps the old buffer when allocation fails.
void resize_dib(DrawableImpl& record, int width, int height);
// Stamps serial, send_event and display into `event` and appends it to the
// queue (drops it when no display is open). Returns the serial it assigned.
// The caller holds g_mu.
uint32_t enqueue(XEvent& event);
// Dispatches every Win32 message waiting for the calling thread.
void pump_messages();
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// ---- GC state in GDI (x11_draw.cpp) --------------------------------------
inline COLORREF to_colorref(uint32_t pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// What apply_gc selected into one device context; the destructor puts the
// device context back (old pen, brush, font, ROP2, no clipping) and deletes
// the pen, brush and region it created. Move-only.
struct Applied {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;  // created, or the stock NULL_BRUSH
  HRGN region = nullptr;
  HGDIOBJ old_pen = nullptr;
  HGDIOBJ old_brush = nullptr;
  HGDIOBJ old_font = nullptr;  // null when no font was selected
  int old_rop2 = 0;
  HDC hdc = nullptr;  // null: nothing to undo

  Applied() = default;
  Applied(Applied&& other) noexcept;
  Applied& operator=(Applied&&) = delete;
  Applied(const Applied&) = delete;
  Applied& operator=(const Applied&) = delete;
  ~Applied();
};

// Selects pen, brush (hollow: the null brush), text colours, the GC's font
// when g_fonts has it, the clip region and the raster operation into the
// drawable's device context. Caller holds g_mu and has checked `drawable`
// is usable.
Applied apply_gc(DrawableImpl& drawable, const _XGC& gc, bool hollow);

// ---- Fonts and text (x11_font.cpp) ---------------------------------------
// UTF-8 (null allowed) to UTF-16 without the terminating zero.
std::wstring widen(const char* utf8);

// ---- Keyboard and mouse (x11_input.cpp) ----------------------------------
// Called by wnd_proc on the window thread with g_mu held. `id` is the window
// identifier from the window's user data, 0 when there is none. They return
// the window procedure's result (DefWindowProcW's for what they pass on).
// translate_key_message: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP.
LRESULT translate_key_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id);
// translate_char_message: WM_CHAR and WM_SYSCHAR that no key press took.
LRESULT translate_char_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id);
// translate_mouse_message: WM_MOUSEMOVE through WM_MOUSEWHEEL.
LRESULT translate_mouse_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Window id);
// The X modifier and button mask from GetKeyState.
uint32_t state_mask();

// ---- The Windows clipboard (x11_selection.cpp) ---------------------------
// Called by wnd_proc with g_mu held for WM_DESTROYCLIPBOARD: another
// program emptied the Windows clipboard, so CLIPBOARD's owner has lost it.
void on_destroy_clipboard(HWND hwnd);

}  // namespace tslx
