// x11_display.cpp - display, windows and the event queue of the Win32 layer.
//
// Sections:
//   1. module state
//   2. registry lookups
//   3. back buffers (make_dib, resize_dib)
//   4. event queue internals (enqueue, pump_messages)
//   5. window procedure
//   6. display open, lock, flush and close
//   7. windows
//   8. reading the queue
//   9. display accessors (TSLX...)
#include "x11_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tslx {

// ---- 1. module state -------------------------------------------------------
std::unique_ptr<_XDisplay> g_display;
std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
std::vector<std::unique_ptr<_XGC>> g_gcs;
std::map<Font, FontImpl> g_fonts;
std::map<std::string, Atom> g_atoms;
std::map<Atom, std::string> g_atom_names;
std::unordered_map<uint32_t, std::string> g_key_text;
std::map<int, HANDLE> g_children;
uint32_t g_serial = 0;
uint32_t g_next_atom = 100;
uint32_t g_next_font = 1;
std::recursive_mutex g_mu;

namespace {
const wchar_t kWindowClass[] = L"TesselXWin32";
const DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
// Asks the window's own thread to destroy it (DestroyWindow works only there).
const UINT kDestroyRequest = WM_APP + 0x54;
}  // namespace

// ---- 2. registry lookups ---------------------------------------------------
DrawableImpl* find_drawable(XID id) {
  if (id == 0 || id > g_drawables.size()) return nullptr;
  return g_drawables[id - 1].get();
}

DrawableImpl* usable_drawable(XID id) {
  DrawableImpl* record = find_drawable(id);
  return record && record->hdc ? record : nullptr;
}

_XGC* resolve_gc(GC gc) {
  if (gc) return gc;
  return g_display ? g_display->default_gc : nullptr;
}

// ---- 3. back buffers -------------------------------------------------------
bool make_dib(DrawableImpl& record, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc) {
    DeleteObject(bitmap);
    return false;
  }
  SelectObject(hdc, bitmap);
  record.bitmap = bitmap;
  record.pixels = static_cast<uint32_t*>(bits);
  record.hdc = hdc;
  record.width = width;
  record.height = height;
  return true;
}

void resize_dib(DrawableImpl& record, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == record.width && height == record.height) return;
  DrawableImpl fresh;
  if (!make_dib(fresh, width, height)) return;
  std::fill(fresh.pixels, fresh.pixels + size_t(width) * size_t(height), record.background);
  if (record.pixels) {
    const int rows = std::min(record.height, height);
    const int columns = std::min(record.width, width);
    for (int row = 0; row < rows; ++row) {
      std::memcpy(fresh.pixels + size_t(row) * size_t(width),
                  record.pixels + size_t(row) * size_t(record.width), size_t(columns) * 4);
    }
  }
  if (record.hdc) DeleteDC(record.hdc);
  if (record.bitmap) DeleteObject(record.bitmap);
  record.hdc = fresh.hdc;
  record.bitmap = fresh.bitmap;
  record.pixels = fresh.pixels;
  record.width = width;
  record.height = height;
}

// ---- 4. event queue internals ---------------------------------------------
uint32_t enqueue(XEvent& event) {
  const uint32_t serial = ++g_serial;
  event.xany.serial = serial;
  event.xany.send_event = False;
  event.xany.display = g_display.get();
  if (g_display) g_display->events.push_back(event);
  return serial;
}

namespace {

// The close request: the window manager's delete protocol as an X client
// message, the way a window manager would send it.
void queue_close_message(Window id, Atom protocol, Time time) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(g_display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      long(protocol ? protocol : XInternAtom(g_display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = long(time);
  enqueue(event);
}

}  // namespace

void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      queue_close_message(0, 0, 0);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---- 5. window procedure ---------------------------------------------------
namespace {

void present(DrawableImpl& record) {
  HDC window_dc = GetDC(record.hwnd);
  if (!window_dc) return;
  BitBlt(window_dc, 0, 0, record.width, record.height, record.hdc, 0, 0, SRCCOPY);
  ReleaseDC(record.hwnd, window_dc);
}

LRESULT on_size(DrawableImpl& record, Window id, LPARAM lparam) {
  const int width = LOWORD(lparam);
  const int height = HIWORD(lparam);
  // A minimised window reports 0 x 0; keep its buffer as it is.
  if (width == 0 || height == 0) return 0;
  if (width == record.width && height == record.height) return 0;
  resize_dib(record, width, height);
  if (record.event_mask & StructureNotifyMask) {
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = id;
    event.xconfigure.window = id;
    event.xconfigure.width = width;
    event.xconfigure.height = height;
    enqueue(event);
  }
  return 0;
}

LRESULT on_paint(HWND hwnd, DrawableImpl* record, Window id) {
  PAINTSTRUCT paint;
  HDC paint_dc = BeginPaint(hwnd, &paint);
  if (record && record->hdc && paint_dc) {
    BitBlt(paint_dc, 0, 0, record->width, record->height, record->hdc, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd, &paint);
  if (record && (record->event_mask & ExposureMask)) {
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.window = id;
    event.xexpose.x = paint.rcPaint.left;
    event.xexpose.y = paint.rcPaint.top;
    event.xexpose.width = std::max<LONG>(0, paint.rcPaint.right - paint.rcPaint.left);
    event.xexpose.height = std::max<LONG>(0, paint.rcPaint.bottom - paint.rcPaint.top);
    enqueue(event);
  }
  return 0;
}

}  // namespace

// Implementation note: Win32 calls this only on the thread that created the
// window, from inside a pump (which holds g_mu) or from inside a Win32 call
// such as ShowWindow or SetWindowPos, which the X calls make after they have
// released g_mu (so that a second thread and the window thread never wait on
// each other). It therefore takes g_mu itself; the mutex is recursive, so
// inside a pump this costs nothing.
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kDestroyRequest) {
    // Posted by destroy_hwnd from another thread: only this thread may
    // destroy the window.
    DestroyWindow(hwnd);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  const Window id = Window(uint32_t(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
  DrawableImpl* record = find_drawable(id);
  switch (message) {
    case WM_DESTROY:
      return 0;
    case WM_SIZE:
      return record ? on_size(*record, id, lparam) : 0;
    case WM_PAINT:
      return on_paint(hwnd, record, id);
    case WM_CLOSE:
      // The window stays: closing is the client's decision.
      queue_close_message(id, record ? record->wm_protocol : 0, GetTickCount());
      return 0;
    case WM_DESTROYCLIPBOARD:
      on_destroy_clipboard(hwnd);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return translate_key_message(hwnd, message, wparam, lparam, id);
    case WM_CHAR:
    case WM_SYSCHAR:
      return translate_char_message(hwnd, message, wparam, lparam, id);
    default:
      if (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) {
        return translate_mouse_message(hwnd, message, wparam, lparam, id);
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

namespace {

// Ends a Win32 window; called without g_mu. The window is first detached
// from its record (user data 0), so whatever message it still gets finds no
// record. Only the thread that created a window can destroy it: from any
// other thread the window is hidden and its own thread is asked to destroy
// it at its next pump (Windows also destroys it when that thread ends).
void destroy_hwnd(HWND hwnd) {
  if (!hwnd) return;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(hwnd);
  } else {
    ShowWindowAsync(hwnd, SW_HIDE);
    PostMessageW(hwnd, kDestroyRequest, 0, 0);
  }
}

// Releases the GDI resources of a record and hands back its Win32 window,
// which the caller ends with destroy_hwnd once g_mu is released.
HWND release_drawable(DrawableImpl& record) {
  HWND hwnd = record.hwnd;
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  if (record.hdc) DeleteDC(record.hdc);
  if (record.bitmap) DeleteObject(record.bitmap);
  record.hwnd = nullptr;
  record.hdc = nullptr;
  record.bitmap = nullptr;
  record.pixels = nullptr;
  return hwnd;
}

void register_window_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  window_class.lpfnWndProc = wnd_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's own icon (resource 1) in the title bar and the task bar;
  // without one, as in the tests' programs, Windows shows its generic icon.
  // Shared icons belong to the system: a class registered again per display
  // takes nothing new.
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1),
                                                       IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  window_class.lpszClassName = kWindowClass;
  // A display opened again registers the class again, which fails harmlessly.
  RegisterClassExW(&window_class);
}

// Outer frame size of a window whose client area is width x height.
SIZE outer_size(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, kWindowStyle, FALSE);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace
}  // namespace tslx

using namespace tslx;

extern "C" {

// ---- 6. display open, lock, flush and close --------------------------------
Status XInitThreads(void) { return 1; }

Display* XOpenDisplay(const char*) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (g_display) return g_display.get();
  g_display = std::make_unique<_XDisplay>();
  Visual& visual = g_display->visual;
  visual.visualid = 33;
  visual.c_class = TrueColor;
  visual.red_mask = 0xFF0000;
  visual.green_mask = 0x00FF00;
  visual.blue_mask = 0x0000FF;
  visual.bits_per_rgb = 8;
  visual.map_entries = 256;

  auto root = std::make_unique<DrawableImpl>();
  root->is_root = true;
  root->depth = 32;
  make_dib(*root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  g_drawables.push_back(std::move(root));

  register_window_class();
  g_display->default_gc = XCreateGC(g_display.get(), 1, 0, nullptr);
  return g_display.get();
}

int XCloseDisplay(Display*) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    for (auto& record : g_drawables) {
      if (!record) continue;
      if (HWND hwnd = release_drawable(*record)) windows.push_back(hwnd);
    }
    g_drawables.clear();
    for (auto& entry : g_fonts) {
      if (entry.second.hfont) DeleteObject(entry.second.hfont);
      if (entry.second.fallback) DeleteObject(entry.second.fallback);
    }
    g_fonts.clear();
    g_gcs.clear();
    forget_selections();
    g_display.reset();
  }
  // Implementation note: the Win32 windows end after the lock is released,
  // already detached from their (freed) records; a window of another thread
  // is ended by its own thread (destroy_hwnd).
  for (HWND hwnd : windows) destroy_hwnd(hwnd);
  return 0;
}

void XLockDisplay(Display*) { g_mu.lock(); }
void XUnlockDisplay(Display*) { g_mu.unlock(); }

int XFlush(Display*) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (g_display) ++g_display->request;
  for (auto& record : g_drawables) {
    if (record && record->is_window && record->mapped && record->hwnd && record->hdc) {
      present(*record);
    }
  }
  GdiFlush();
  return 0;
}

int XSync(Display* display, Bool discard) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    pump_messages();
    if (discard && g_display) g_display->events.clear();
  }
  return XFlush(display);
}

unsigned long XNextRequest(Display* display) {
  if (!display) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  return ++display->request;
}

Bool XQueryExtension(Display*, const char*, int* major_opcode, int* first_event,
                     int* first_error) {
  if (major_opcode) *major_opcode = 0;
  if (first_event) *first_event = 0;
  if (first_error) *first_error = 0;
  return False;
}

int XFree(void* data) {
  std::free(data);
  return 1;
}

// ---- 7. windows --------------------------------------------------------------
Window XCreateSimpleWindow(Display* display, Window, int x, int y, unsigned int width,
                           unsigned int height, unsigned int, unsigned long,
                           unsigned long background) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (!display) XOpenDisplay(nullptr);
  auto record = std::make_unique<DrawableImpl>();
  record->is_window = true;
  record->depth = 32;
  record->background = uint32_t(background);
  if (!make_dib(*record, int(width), int(height))) return 0;
  std::fill(record->pixels, record->pixels + size_t(record->width) * size_t(record->height),
            record->background);

  const SIZE outer = outer_size(int(width), int(height));
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"Tessel", kWindowStyle, x, y, outer.cx, outer.cy,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) {
    release_drawable(*record);
    return 0;
  }
  record->hwnd = hwnd;
  g_drawables.push_back(std::move(record));
  const Window id = Window(g_drawables.size());
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(id));
  return id;
}

// Implementation note: the window management calls below read what they
// need under g_mu and make their Win32 calls after releasing it. ShowWindow,
// SetWindowPos, SetWindowTextW and the like send messages to the window's
// thread and wait for them; made from another thread under g_mu, they would
// wait for a window thread that waits for g_mu.
namespace {

// The Win32 window of a valid drawable, read under g_mu; null without one.
HWND window_handle(Window window) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  return record ? record->hwnd : nullptr;
}

}  // namespace

int XMapWindow(Display*, Window window) {
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    DrawableImpl* record = find_drawable(window);
    if (!record || !record->hwnd) return 0;
    record->mapped = true;
    hwnd = record->hwnd;
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (record && record->hwnd == hwnd && record->hdc) present(*record);
  return 1;
}

int XUnmapWindow(Display*, Window window) {
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    DrawableImpl* record = find_drawable(window);
    if (!record || !record->hwnd) return 0;
    record->mapped = false;
    hwnd = record->hwnd;
  }
  ShowWindow(hwnd, SW_HIDE);
  return 1;
}

int XDestroyWindow(Display*, Window window) {
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    DrawableImpl* record = find_drawable(window);
    if (!record) return 0;
    hwnd = record->hwnd;
    // Cleared first so that messages sent during the destruction find no
    // window to present into.
    record->hwnd = nullptr;
    record->mapped = false;
  }
  destroy_hwnd(hwnd);
  return 1;
}

int XRaiseWindow(Display*, Window window) {
  if (HWND hwnd = window_handle(window)) {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
  }
  return 1;
}

int XMoveWindow(Display*, Window window, int x, int y) {
  if (HWND hwnd = window_handle(window)) {
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  }
  return 1;
}

int XResizeWindow(Display*, Window window, unsigned int width, unsigned int height) {
  HWND hwnd = window_handle(window);
  if (!hwnd) return 0;
  const SIZE outer = outer_size(int(width), int(height));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE);
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (record && record->hwnd == hwnd) resize_dib(*record, int(width), int(height));
  return 1;
}

int XMoveResizeWindow(Display* display, Window window, int x, int y, unsigned int width,
                      unsigned int height) {
  XMoveWindow(display, window, x, y);
  return XResizeWindow(display, window, width, height);
}

int XStoreName(Display*, Window window, const char* window_name) {
  if (HWND hwnd = window_handle(window)) SetWindowTextW(hwnd, widen(window_name).c_str());
  return 1;
}

int XSelectInput(Display*, Window window, long event_mask) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (DrawableImpl* record = find_drawable(window)) record->event_mask = uint32_t(event_mask);
  return 1;
}

Status XSetWMProtocols(Display*, Window window, Atom* protocols, int count) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (record && protocols && count > 0) record->wm_protocol = protocols[0];
  return 1;
}

void XSetWMNormalHints(Display*, Window, XSizeHints*) {}

int XSetWindowBackground(Display*, Window window, unsigned long background_pixel) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (DrawableImpl* record = find_drawable(window)) {
    record->background = uint32_t(background_pixel);
  }
  return 1;
}

Status XGetWindowAttributes(Display*, Window window, XWindowAttributes* attributes) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (!record || !attributes) return 0;
  *attributes = XWindowAttributes{};
  RECT frame;
  if (record->hwnd && GetWindowRect(record->hwnd, &frame)) {
    attributes->x = frame.left;
    attributes->y = frame.top;
  }
  attributes->width = record->width;
  attributes->height = record->height;
  attributes->depth = record->depth;
  attributes->visual = reinterpret_cast<Visual*>(g_display.get());
  attributes->root = 1;
  attributes->colormap = 1;
  attributes->map_state = record->mapped ? IsViewable : IsUnmapped;
  attributes->all_event_masks = long(record->event_mask);
  attributes->your_event_mask = long(record->event_mask);
  return 1;
}

Status XGetGeometry(Display*, Drawable drawable, Window* root, int* x, int* y,
                    unsigned int* width, unsigned int* height, unsigned int* border_width,
                    unsigned int* depth) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* record = find_drawable(drawable);
  if (!record) return 0;
  if (root) *root = 1;
  if (x) *x = 0;
  if (y) *y = 0;
  if (width) *width = unsigned(record->width);
  if (height) *height = unsigned(record->height);
  if (border_width) *border_width = 0;
  if (depth) *depth = unsigned(record->depth);
  return 1;
}

// ---- 8. reading the queue ----------------------------------------------------
}  // extern "C"

namespace {

long mask_of_type(int type) {
  switch (type) {
    case KeyPress: return KeyPressMask;
    case KeyRelease: return KeyReleaseMask;
    case ButtonPress: return ButtonPressMask;
    case ButtonRelease: return ButtonReleaseMask;
    case MotionNotify: return PointerMotionMask;
    case Expose: return ExposureMask;
    case ConfigureNotify: return StructureNotifyMask;
    default: return 0;
  }
}

template <typename Match>
Bool take_first(XEvent* event, Match matches) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  pump_messages();
  if (!g_display) return False;
  auto& events = g_display->events;
  for (auto it = events.begin(); it != events.end(); ++it) {
    if (matches(*it)) {
      if (event) *event = *it;
      events.erase(it);
      return True;
    }
  }
  return False;
}

}  // namespace

extern "C" {

int XPending(Display*) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  pump_messages();
  return g_display ? int(g_display->events.size()) : 0;
}

}  // extern "C"

namespace {

// XNextEvent (take) and XPeekEvent (leave the head queued): the copy and the
// removal happen under one hold of g_mu, so a peek never lets another thread
// see the queue without its head.
int wait_for_event(XEvent* event, bool take) {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(g_mu);
      pump_messages();
      if (g_display && !g_display->events.empty()) {
        if (event) *event = g_display->events.front();
        if (take) g_display->events.pop_front();
        return 0;
      }
    }
    // Implementation note: WaitMessage alone would sleep through an event
    // that another thread queued (only Win32 messages of this thread wake
    // it), so the wait also ends after a short time and the queue is
    // looked at again.
    MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace

extern "C" {

int XNextEvent(Display*, XEvent* event) { return wait_for_event(event, true); }

int XPeekEvent(Display*, XEvent* event) {
  return wait_for_event(event, false);
}

Bool XCheckTypedEvent(Display*, int event_type, XEvent* event) {
  return take_first(event, [event_type](const XEvent& queued) { return queued.type == event_type; });
}

Bool XCheckTypedWindowEvent(Display*, Window window, int event_type, XEvent* event) {
  return take_first(event, [window, event_type](const XEvent& queued) {
    return queued.type == event_type && queued.xany.window == window;
  });
}

Bool XCheckMaskEvent(Display*, long event_mask, XEvent* event) {
  return take_first(event, [event_mask](const XEvent& queued) {
    return queued.type >= KeyPress && queued.type <= ConfigureNotify &&
           (mask_of_type(queued.type) & event_mask) != 0;
  });
}

// ---- 9. display accessors ----------------------------------------------------
// These read at most the display record and take no lock.
int TSLXDefaultScreen(Display*) { return 0; }
Window TSLXRootWindow(Display*, int) { return 1; }
unsigned long TSLXBlackPixel(Display*, int) { return 0x000000; }
unsigned long TSLXWhitePixel(Display*, int) { return 0xFFFFFF; }
int TSLXDefaultDepth(Display*, int) { return 32; }
Visual* TSLXDefaultVisual(Display* display, int) { return reinterpret_cast<Visual*>(display); }
GC TSLXDefaultGC(Display* display, int) { return display ? display->default_gc : nullptr; }
Colormap TSLXDefaultColormap(Display*, int) { return 1; }
int TSLXDisplayWidth(Display*, int) { return GetSystemMetrics(SM_CXSCREEN); }
int TSLXDisplayHeight(Display*, int) { return GetSystemMetrics(SM_CYSCREEN); }

}  // extern "C"
