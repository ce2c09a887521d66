// Process-wide caches of the drawing layer: fonts, text widths and colours,
// the switch that turns all three off, and the hit and miss counters (the
// card cache of card.h counts in cache_hits/cache_misses).
//
// Everything here lives in function-local statics created on first use and
// is used by the GUI thread only; nothing is locked.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace xf {

// The cache switch: kCacheUnread until first consulted, then kCacheOff
// (when TESSEL_NO_CACHE was exactly "1" or "on") or kCacheOn for the rest of
// the process.
enum CacheSwitch : int { kCacheUnread = -1, kCacheOn = 0, kCacheOff = 1 };
int& no_cache();

// Consults the switch (reading TESSEL_NO_CACHE while it is still -1) and
// returns true when the three caches are in use.
bool caching_enabled();

// Fonts by (display, name); only successful loads, owned for the life of the
// process and never freed.
using FontCache = std::map<std::pair<Display*, std::string>, XFontStruct*>;
FontCache& font_cache();

// How fonts are loaded; XLoadQueryFont unless a test puts a loader of its own here.
using FontLoader = XFontStruct* (*)(Display* display, const char* name);
FontLoader& font_loader();

// Text widths by key: decimal fid of the font (as an unsigned 32-bit number),
// one NUL byte, the text bytes. Cleared wholesale when it grows past the limit.
using TextWidthCache = std::unordered_map<std::string, int>;
TextWidthCache& text_width_cache();
constexpr std::size_t kTextWidthCacheLimit = 8192;
std::string text_width_key(const XFontStruct* font, const std::string& text);

// Allocated pixels by (display, screen, packed 0xRRGGBB colour).
using ColorCache = std::map<std::tuple<Display*, int, unsigned long>, unsigned long>;
ColorCache& color_cache();

// ((r & 255) << 16) | ((g & 255) << 8) | (b & 255)
unsigned long pack_rgb(int r, int g, int b);

// Null for an empty name or a font the display cannot load; failures are not
// remembered, so the next request tries again.
XFontStruct* load_font_cached(Display* display, const std::string& name);

// Width of the text in pixels; 8 pixels per byte when the font is null.
// Texts longer than kTextWidthCacheMaxText bytes are measured afresh and
// not kept: measuring one costs about what hashing its key does, and a few
// thousand keys of a long path would hold hundreds of megabytes.
int text_width_cached(XFontStruct* font, const std::string& text);
constexpr std::size_t kTextWidthCacheMaxText = 4096;

// The width of every prefix of the text, in one walk: element i is the
// width of the characters that end at or before byte i (0..size), so at
// each character boundary it is what text_width_cached gives that prefix.
// 8 pixels per byte when the font is null.
std::vector<int> text_prefix_widths(XFontStruct* font, const std::string& text);

// A pixel for the colour on the screen's default colormap; the screen's black
// pixel when the allocation fails (not cached, so a later call retries).
unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b);

// Drops everything the drawing state holds of a display that is about to be
// closed: its fonts (freed), its colours, every text width (they are keyed
// by font id, which another connection may hand out again) and the retained
// copy of its window. A display opened later, even at the same address,
// starts afresh. Call before XCloseDisplay.
void forget_display(Display* display);

// Counters, only ever incremented.
int& font_cache_hits();
int& font_cache_misses();
int& text_cache_hits();
int& text_cache_misses();
int& color_cache_hits();
int& color_cache_misses();
int& cache_hits();    // card cache
int& cache_misses();  // card cache

}  // namespace xf
