// x11_display.cpp - display, windows and the event queue of the Win32 layer.
//
// Sections:
//   1. module state
//   2. registry lookups
//   3. display accessors (TSLX...)
#include "x11_internal.h"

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

}  // namespace tslx

using namespace tslx;

// ---- 3. display accessors --------------------------------------------------
// These read at most the display record and take no lock.
extern "C" {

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
