// x11_selection.cpp - window properties, selections and the Windows clipboard.
//
// The process is one X client: every selection owner is one of its windows,
// and the layer delivers SelectionRequest, SelectionNotify and
// SelectionClear the way an X server delivers them between the windows of
// one client. CLIPBOARD is also the Windows clipboard:
//
//   - Owning CLIPBOARD empties the Windows clipboard into the owner's
//     window and sends the owner a SelectionRequest for UTF8_STRING whose
//     requestor is the root (the layer itself, as a clipboard manager would
//     ask). The owner's usual answer, XChangeProperty on the root and
//     XSendEvent of SelectionNotify, puts the text on the Windows clipboard
//     as CF_UNICODETEXT at once, so other programs can paste it at any time,
//     also after this process has ended.
//   - Converting CLIPBOARD while no window of ours owns it reads
//     CF_UNICODETEXT and answers at once with a SelectionNotify.
//   - When another program empties the Windows clipboard, the owner gets
//     SelectionClear.
//
// Text crosses as UTF-8 <-> UTF-16 through platform/utf.h, with line ends
// "\n" on the X side and "\r\n" on the Windows side. PRIMARY and every other
// selection stay inside the process, since Windows has no such thing.
//
// Sections:
//   1. module state and helpers
//   2. window properties
//   3. the Windows clipboard
//   4. selections and XSendEvent
//   5. the window procedure's part
#include "x11_internal.h"

#include "platform/utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tslx {

// ---- 1. module state and helpers ---------------------------------------------
namespace {

// The process is one X client, so every selection owner is one of its own
// windows; CLIPBOARD is also mirrored onto the Windows clipboard.
struct SelectionOwner {
  Window owner = 0;
  Time time = 0;  // when ownership last changed
};
// The Windows clipboard while CLIPBOARD's owner holds it. `export_property`
// is the property on the root that the owner's answer to the layer's own
// request fills; 0 when no answer is awaited. `taking` counts the layer's
// own EmptyClipboard calls under way, whose WM_DESTROYCLIPBOARD to one of
// its windows is no loss.
struct ClipboardBridge {
  HWND hwnd = nullptr;
  bool held = false;
  int taking = 0;
  Atom export_property = 0;
};

std::map<Atom, SelectionOwner> g_selections;
ClipboardBridge g_clipboard;

}  // namespace

void forget_selections() {
  g_selections.clear();
  g_clipboard = ClipboardBridge{};
}

}  // namespace tslx

using namespace tslx;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

static_assert(sizeof(long) == 4, "format-32 property elements are 32-bit longs");

Atom atom_of(const char* name) { return XInternAtom(g_display.get(), name, False); }

// The root and windows that still have their Win32 window: the drawables an
// X server would call windows. A destroyed window is gone for selections.
DrawableImpl* live_window(Window id) {
  DrawableImpl* record = find_drawable(id);
  if (!record) return nullptr;
  if (record->is_root) return record;
  return record->is_window && record->hwnd ? record : nullptr;
}

// The owner of a selection; an owner whose window has been destroyed has
// given the selection up, as in X.
Window current_owner(Atom selection) {
  auto found = g_selections.find(selection);
  if (found == g_selections.end()) return None;
  if (!live_window(found->second.owner)) {
    g_selections.erase(found);
    return None;
  }
  return found->second.owner;
}

// enqueue, with send_event set as XSendEvent's events carry it.
void enqueue_sent(XEvent& event) {
  enqueue(event);
  if (g_display) g_display->events.back().xany.send_event = True;
}

void queue_selection_clear(Window owner, Atom selection, Time time) {
  XEvent event{};
  event.xselectionclear.type = SelectionClear;
  event.xselectionclear.window = owner;
  event.xselectionclear.selection = selection;
  event.xselectionclear.time = time;
  enqueue(event);
}

void queue_selection_request(Window owner, Window requestor, Atom selection, Atom target,
                             Atom property, Time time) {
  XEvent event{};
  event.xselectionrequest.type = SelectionRequest;
  event.xselectionrequest.owner = owner;
  event.xselectionrequest.requestor = requestor;
  event.xselectionrequest.selection = selection;
  event.xselectionrequest.target = target;
  event.xselectionrequest.property = property;
  event.xselectionrequest.time = time;
  enqueue(event);
}

void queue_selection_notify(Window requestor, Atom selection, Atom target, Atom property,
                            Time time) {
  XEvent event{};
  event.xselection.type = SelectionNotify;
  event.xselection.requestor = requestor;
  event.xselection.selection = selection;
  event.xselection.target = target;
  event.xselection.property = property;
  event.xselection.time = time;
  enqueue(event);
}

void set_property(DrawableImpl& window, Atom property, Atom type, int format,
                  const void* data, size_t bytes) {
  PropertyImpl& stored = window.properties[property];
  stored.type = type;
  stored.format = format;
  stored.bytes.assign(static_cast<const char*>(data), bytes);
}

// ---- text between the two sides -----------------------------------------------
std::wstring windows_line_ends(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

std::string x_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// STRING is ISO 8859-1: characters beyond it become '?'.
std::string latin1_of_utf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_char_at(text.data(), text.size(), i);
    out += c.code_point <= 0xFF ? char(c.code_point) : '?';
    i += c.length;
  }
  return out;
}

std::wstring wide_of_latin1(const std::string& text) {
  std::wstring out;
  for (unsigned char byte : text) out += wchar_t(byte);
  return out;
}

}  // namespace

extern "C" {

// ---- 2. window properties -------------------------------------------------------
int XChangeProperty(Display*, Window window, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements) {
  if (format != 8 && format != 16 && format != 32) return 0;
  if (nelements < 0 || (nelements > 0 && !data) || property == None) return 0;
  if (mode != PropModeReplace && mode != PropModePrepend && mode != PropModeAppend) return 0;
  Lock lock(g_mu);
  DrawableImpl* record = live_window(window);
  if (!record) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t length = size_t(nelements) * size_t(format / 8);
  auto found = record->properties.find(property);
  if (mode == PropModeReplace || found == record->properties.end()) {
    set_property(*record, property, type, format, bytes, length);
    return 1;
  }
  // Adding to a property of another type or format is BadMatch in X.
  PropertyImpl& stored = found->second;
  if (stored.type != type || stored.format != format) return 0;
  if (mode == PropModeAppend)
    stored.bytes.append(bytes, length);
  else
    stored.bytes.insert(0, bytes, length);
  return 1;
}

int XGetWindowProperty(Display*, Window window, Atom property, long long_offset,
                       long long_length, Bool delete_property, Atom req_type,
                       Atom* actual_type_return, int* actual_format_return,
                       unsigned long* nitems_return, unsigned long* bytes_after_return,
                       unsigned char** prop_return) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* result = nullptr;
  int status = Success;
  {
    Lock lock(g_mu);
    DrawableImpl* record = live_window(window);
    if (!record) {
      status = BadWindow;
    } else if (auto found = record->properties.find(property); found != record->properties.end()) {
      const PropertyImpl& stored = found->second;
      type = stored.type;
      format = stored.format;
      const uint64_t size = stored.bytes.size();
      // Offset and length count 32-bit units and travel as CARD32, so a
      // negative length reads as very large: "all of it".
      const uint64_t start = uint64_t(uint32_t(long_offset)) * 4;
      if (req_type != AnyPropertyType && req_type != stored.type) {
        // The protocol's answer to a type mismatch: the real type and
        // format and the whole length, no data, nothing deleted. Xlib still
        // hands out an empty, terminated buffer.
        after = (unsigned long)size;
        result = static_cast<unsigned char*>(std::calloc(1, 1));
        if (!result) status = BadAlloc;
      } else if (start > size) {
        status = BadValue;
        type = None;
        format = 0;
      } else {
        const uint64_t length = std::min(size - start, uint64_t(uint32_t(long_length)) * 4);
        // One zero byte more, as Xlib gives, so text reads as a C string.
        result = static_cast<unsigned char*>(std::malloc(size_t(length) + 1));
        if (!result) {
          status = BadAlloc;
          type = None;
          format = 0;
        } else {
          std::memcpy(result, stored.bytes.data() + start, size_t(length));
          result[length] = 0;
          items = (unsigned long)(length / uint64_t(format / 8));
          after = (unsigned long)(size - start - length);
          if (delete_property && after == 0) record->properties.erase(found);
        }
      }
    }
  }
  if (actual_type_return) *actual_type_return = type;
  if (actual_format_return) *actual_format_return = format;
  if (nitems_return) *nitems_return = items;
  if (bytes_after_return) *bytes_after_return = after;
  if (prop_return) {
    *prop_return = result;
  } else {
    std::free(result);
  }
  return status;
}

// As Xlib writes it: res_name and res_class, each with its zero byte.
int XSetClassHint(Display* display, Window window, XClassHint* class_hints) {
  if (!class_hints) return 0;
  std::string names = class_hints->res_name ? class_hints->res_name : "";
  names += '\0';
  names += class_hints->res_class ? class_hints->res_class : "";
  names += '\0';
  Lock lock(g_mu);
  return XChangeProperty(display, window, atom_of("WM_CLASS"), atom_of("STRING"), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(names.data()), int(names.size()));
}

int XDeleteProperty(Display*, Window window, Atom property) {
  Lock lock(g_mu);
  DrawableImpl* record = live_window(window);
  if (!record) return 0;
  record->properties.erase(property);
  return 1;
}

}  // extern "C"

// ---- 3. the Windows clipboard ------------------------------------------------------
namespace {

// Implementation note: only one thread of the machine can have the
// clipboard open, and programs keep it open for a moment while they copy,
// so opening is tried for about half a second before it is given up.
bool open_clipboard(HWND hwnd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (OpenClipboard(hwnd)) return true;
    Sleep(10);
  }
  return false;
}

// Empties the Windows clipboard into `hwnd` and, when `text` is given, puts
// it there as CF_UNICODETEXT. Called without g_mu: EmptyClipboard sends
// WM_DESTROYCLIPBOARD to the previous owner, which may be a window of
// another thread of this process that needs g_mu to answer.
bool take_clipboard(HWND hwnd, const std::wstring* text) {
  {
    Lock lock(g_mu);
    ++g_clipboard.taking;
  }
  bool done = open_clipboard(hwnd);
  if (done) {
    done = EmptyClipboard() != 0;
    if (done && text) {
      const size_t bytes = (text->size() + 1) * sizeof(wchar_t);
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
      void* target = memory ? GlobalLock(memory) : nullptr;
      if (target) {
        std::memcpy(target, text->c_str(), bytes);
        GlobalUnlock(memory);
        // On success the clipboard owns the memory.
        done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!done) GlobalFree(memory);
      } else {
        if (memory) GlobalFree(memory);
        done = false;
      }
    }
    CloseClipboard();
  }
  Lock lock(g_mu);
  --g_clipboard.taking;
  return done;
}

// The CF_UNICODETEXT of the Windows clipboard, without its terminating
// zero; nothing when there is none. Called without g_mu: the owner may be
// another program that renders the text only now (WM_RENDERFORMAT).
std::optional<std::wstring> read_clipboard() {
  if (!open_clipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
      size_t length = 0;
      while (length < capacity && units[length]) ++length;
      text.emplace(units, length);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// CLIPBOARD's owner has lost the Windows clipboard to another program: it
// is told so, and an answer still awaited no longer goes to the clipboard.
// Caller holds g_mu.
void lose_clipboard() {
  const Atom clipboard = atom_of("CLIPBOARD");
  g_clipboard.held = false;
  g_clipboard.export_property = None;
  auto found = g_selections.find(clipboard);
  if (found == g_selections.end()) return;
  const SelectionOwner lost = found->second;
  g_selections.erase(found);
  if (live_window(lost.owner)) queue_selection_clear(lost.owner, clipboard, lost.time);
}

// The WM_DESTROYCLIPBOARD that tells of a loss may still be waiting in the
// owner thread's queue (or never come, where the other program emptied the
// clipboard without opening it for a window); the owner of record settles
// it. Caller holds g_mu.
void check_clipboard_held() {
  if (g_clipboard.held && g_clipboard.taking == 0 && GetClipboardOwner() != g_clipboard.hwnd) {
    lose_clipboard();
  }
}

// The answer of the Windows clipboard to a conversion of CLIPBOARD that no
// window of ours owns: the text in the target's form on the requestor's
// property, or property None. Caller holds g_mu.
void answer_from_clipboard(Window requestor, Atom target, Atom property, Time time,
                           const std::optional<std::wstring>& text) {
  const Atom clipboard = atom_of("CLIPBOARD");
  const Atom utf8_string = atom_of("UTF8_STRING");
  const Atom string = atom_of("STRING");
  const Atom targets = atom_of("TARGETS");
  DrawableImpl* record = live_window(requestor);
  if (!record) return;
  Atom answered = None;
  if (text) {
    const std::string utf8 = x_line_ends(fs_narrow(*text));
    if (target == utf8_string) {
      set_property(*record, property, utf8_string, 8, utf8.data(), utf8.size());
      answered = property;
    } else if (target == string) {
      const std::string latin1 = latin1_of_utf8(utf8);
      set_property(*record, property, string, 8, latin1.data(), latin1.size());
      answered = property;
    } else if (target == targets) {
      const long list[] = {long(targets), long(utf8_string), long(string)};
      set_property(*record, property, atom_of("ATOM"), 32, list, sizeof list);
      answered = property;
    }
  }
  queue_selection_notify(requestor, clipboard, target, answered, time);
}

// The owner's answer to the layer's own request: the text it put on the
// root goes to the Windows clipboard. `notify` is the SelectionNotify the
// owner sent to the root.
void finish_export(const XSelectionEvent& notify) {
  HWND hwnd = nullptr;
  std::wstring text;
  {
    Lock lock(g_mu);
    const Atom expected = g_clipboard.export_property;
    if (!expected || notify.selection != atom_of("CLIPBOARD")) return;
    // Answered or refused (property None), the request is over.
    g_clipboard.export_property = None;
    DrawableImpl* root = find_drawable(1);
    if (!root || notify.property != expected || !g_clipboard.hwnd) return;
    auto found = root->properties.find(expected);
    if (found == root->properties.end()) return;
    const PropertyImpl answer = found->second;
    root->properties.erase(found);
    if (answer.format != 8) return;
    if (answer.type == atom_of("UTF8_STRING")) {
      text = windows_line_ends(fs_widen(answer.bytes));
    } else if (answer.type == atom_of("STRING")) {
      text = windows_line_ends(wide_of_latin1(answer.bytes));
    } else {
      return;
    }
    hwnd = g_clipboard.hwnd;
  }
  const bool done = take_clipboard(hwnd, &text);
  Lock lock(g_mu);
  if (g_clipboard.hwnd == hwnd) g_clipboard.held = done;
}

}  // namespace

extern "C" {

// ---- 4. selections and XSendEvent -----------------------------------------------------
int XSetSelectionOwner(Display*, Atom selection, Window owner, Time time) {
  HWND take = nullptr;
  {
    Lock lock(g_mu);
    if (selection == None || (owner != None && !live_window(owner))) return 0;
    const Time when = time == CurrentTime ? Time(GetTickCount()) : time;
    const Atom clipboard = atom_of("CLIPBOARD");
    if (selection == clipboard) check_clipboard_held();
    const Window previous = current_owner(selection);
    if (previous && when < g_selections[selection].time) return 1;  // older than the owner's claim
    if (owner == None) {
      // Giving a selection up tells the owner, as the X server does; a new
      // owner among this client's own windows does not.
      g_selections.erase(selection);
      if (previous) queue_selection_clear(previous, selection, when);
    } else {
      g_selections[selection] = SelectionOwner{owner, when};
    }
    if (selection != clipboard) return 1;
    g_clipboard.export_property = None;
    if (owner == None) {
      // What was copied stays on the Windows clipboard for other programs.
      g_clipboard.held = false;
      return 1;
    }
    take = live_window(owner)->hwnd;
    if (!take) return 1;  // the root owns CLIPBOARD only inside the process
    g_clipboard.hwnd = take;
    g_clipboard.held = false;
    g_clipboard.export_property = atom_of("_TSLX_CLIPBOARD");
    queue_selection_request(owner, 1, clipboard, atom_of("UTF8_STRING"),
                            g_clipboard.export_property, when);
  }
  const bool held = take_clipboard(take, nullptr);
  Lock lock(g_mu);
  if (g_clipboard.hwnd == take) g_clipboard.held = held;
  return 1;
}

Window XGetSelectionOwner(Display*, Atom selection) {
  Lock lock(g_mu);
  if (selection == atom_of("CLIPBOARD")) check_clipboard_held();
  return current_owner(selection);
}

int XConvertSelection(Display*, Atom selection, Atom target, Atom property, Window requestor,
                      Time time) {
  // An old client's property None means "the target's name".
  if (property == None) property = target;
  {
    Lock lock(g_mu);
    if (selection == None || target == None || !live_window(requestor)) return 0;
    const bool clipboard = selection == atom_of("CLIPBOARD");
    if (clipboard) check_clipboard_held();
    if (const Window owner = current_owner(selection)) {
      queue_selection_request(owner, requestor, selection, target, property, time);
      return 1;
    }
    if (!clipboard) {
      queue_selection_notify(requestor, selection, target, None, time);
      return 1;
    }
  }
  const std::optional<std::wstring> text = read_clipboard();
  Lock lock(g_mu);
  answer_from_clipboard(requestor, target, property, time, text);
  return 1;
}

Status XSendEvent(Display*, Window window, Bool, long event_mask, XEvent* event_send) {
  if (!event_send) return 0;
  {
    Lock lock(g_mu);
    DrawableImpl* record = live_window(window);
    if (!record) return 0;
    const bool to_layer = window == 1 && event_send->type == SelectionNotify;
    if (!to_layer) {
      // A mask of 0 sends to the window's client, which is this one;
      // otherwise only a window that selected one of the mask's events gets it.
      if (event_mask == 0 || (record->event_mask & uint32_t(event_mask)) != 0) {
        XEvent copy = *event_send;
        enqueue_sent(copy);
      }
      return 1;
    }
  }
  finish_export(event_send->xselection);
  return 1;
}

}  // extern "C"

// ---- 5. the window procedure's part ---------------------------------------------------
namespace tslx {

void on_destroy_clipboard(HWND hwnd) {
  if (g_clipboard.held && g_clipboard.taking == 0 && hwnd == g_clipboard.hwnd) lose_clipboard();
}

}  // namespace tslx
