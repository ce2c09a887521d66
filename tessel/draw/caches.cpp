/*
 * Answers the drawing layer's requests for fonts, text widths and colour pixels from maps that
 * live as long as the process. Font and colour requests share one look-up template, while text
 * widths have their own path with a length limit and a wholesale clear. A request first consults
 * the switch, then its map, and goes to the X libraries on a miss. Entries hold values tied to a
 * display connection, so forget_display has to run while that connection is still open.
 */
#include "tessel/draw/caches.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tessel/draw/retained.h"
#include "tslx.h"

namespace xf {

// Returned by reference so that caching_enabled can store its decision here; writing kCacheUnread
// back makes the next call read the environment again.
int& no_cache() {
    static int state = kCacheUnread;
    return state;
}

bool caching_enabled() {
    int& state = no_cache();
    if (state == kCacheUnread) {
        const char* value = std::getenv("TESSEL_NO_CACHE");
        bool off = value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
        state = off ? kCacheOff : kCacheOn;
    }
    return state == kCacheOn;
}

FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

// A replaced loader affects only later misses; fonts already in the cache are still returned for
// their key.
FontLoader& font_loader() {
    static FontLoader loader = &TSLXLoadQueryFont;
    return loader;
}

TextWidthCache& text_width_cache() {
    static TextWidthCache cache;
    return cache;
}

ColorCache& color_cache() {
    static ColorCache cache;
    return cache;
}

int& font_cache_hits() { static int n = 0; return n; }
int& font_cache_misses() { static int n = 0; return n; }
int& text_cache_hits() { static int n = 0; return n; }
int& text_cache_misses() { static int n = 0; return n; }
int& color_cache_hits() { static int n = 0; return n; }
int& color_cache_misses() { static int n = 0; return n; }
int& cache_hits() { static int n = 0; return n; }
int& cache_misses() { static int n = 0; return n; }

// Masking makes out-of-range channels wrap: (300, 0, -1) packs to 0x2C00FF, since 300 & 255 is 44
// (0x2C).
unsigned long pack_rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r & 255) << 16) | (static_cast<unsigned long>(g & 255) << 8) |
           static_cast<unsigned long>(b & 255);
}

namespace {

// The font and colour caches' look-up: a hit returns the kept value; a miss,
// and every call while caching is off, counts as a miss and asks `make`,
// whose value is kept only when it is one. Failures are not remembered, so
// the next request tries again.
template <typename Cache, typename Make>
std::optional<typename Cache::mapped_type> look_up(Cache& cache, const typename Cache::key_type& key, int& hits,
                                                   int& misses, Make make) {
    // Read once, so that the search and the store below follow the same decision.
    const bool caching = caching_enabled();
    if (caching) {
        auto found = cache.find(key);
        if (found != cache.end()) {
            ++hits;
            return found->second;
        }
    }
    ++misses;
    std::optional<typename Cache::mapped_type> made = make();
    if (made && caching) cache[key] = *made;
    return made;
}

}  // namespace

XFontStruct* load_font_cached(Display* display, const std::string& name) {
    if (name.empty()) return nullptr;
    // A null font becomes nullopt, which keeps look_up from storing it; value_or turns it back
    // into null for the caller.
    const auto load = [&]() -> std::optional<XFontStruct*> {
        XFontStruct* font = font_loader()(display, name.c_str());
        if (font == nullptr) return std::nullopt;
        return font;
    };
    return look_up(font_cache(), std::make_pair(display, name), font_cache_hits(), font_cache_misses(), load)
        .value_or(nullptr);
}

// The digits never contain a NUL, so the first one always ends the font id: font 4 with "2a" and
// font 42 with "a" get different keys. The font must not be null.
std::string text_width_key(const XFontStruct* font, const std::string& text) {
    std::string key = std::to_string(static_cast<std::uint32_t>(font->fid));
    key.push_back('\0');
    key += text;
    return key;
}

int text_width_cached(XFontStruct* font, const std::string& text) {
    if (font == nullptr) return 8 * static_cast<int>(text.size());
    const auto measure = [&] { return TSLXTextWidth(font, text.data(), static_cast<int>(text.size())); };
    // Neither this return nor the next touches the counters, unlike look_up, which counts a miss
    // while caching is off.
    if (!caching_enabled()) return measure();
    if (text.size() > kTextWidthCacheMaxText) return measure();
    TextWidthCache& cache = text_width_cache();
    std::string key = text_width_key(font, text);
    auto found = cache.find(key);
    if (found != cache.end()) {
        ++text_cache_hits();
        return found->second;
    }
    ++text_cache_misses();
    int width = measure();
    // Clearing wholesale bounds memory without per-entry bookkeeping.
    if (cache.size() > kTextWidthCacheLimit) cache.clear();
    // The size is tested before inserting, so the map can reach 8193 entries; the next miss then
    // empties it and stores just its own. The key is moved only here, after its last use.
    cache.emplace(std::move(key), width);
    return width;
}

std::vector<int> text_prefix_widths(XFontStruct* font, const std::string& text) {
    // One element more than the bytes, for the empty prefix: with a null font "ab" gives 0, 8, 16.
    std::vector<int> widths(text.size() + 1, 0);
    if (font == nullptr) {
        for (size_t i = 0; i <= text.size(); ++i) widths[i] = 8 * static_cast<int>(i);
        return widths;
    }
    TSLXTextPrefixWidths(font, text.data(), static_cast<int>(text.size()), widths.data());
    return widths;
}

unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b) {
    const auto allocate = [&]() -> std::optional<unsigned long> {
        XColor color;
        std::memset(&color, 0, sizeof color);
        // X channels are 16 bits wide, so the 8-bit value goes in the high byte. The mask drops
        // the same bits as pack_rgb: 300 becomes 0x2C00, as 44 does, so colours sharing a key also
        // request the same pixel.
        color.red = static_cast<unsigned short>((static_cast<unsigned>(r) << 8) & 0xFFFFu);
        color.green = static_cast<unsigned short>((static_cast<unsigned>(g) << 8) & 0xFFFFu);
        color.blue = static_cast<unsigned short>((static_cast<unsigned>(b) << 8) & 0xFFFFu);
        color.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, DefaultColormap(display, screen), &color) == 0) return std::nullopt;
        return color.pixel;
    };
    const auto key = std::make_tuple(display, screen, pack_rgb(r, g, b));
    // The optional keeps a failed allocation apart from a valid pixel whose value is 0.
    const std::optional<unsigned long> pixel =
        look_up(color_cache(), key, color_cache_hits(), color_cache_misses(), allocate);
    return pixel ? *pixel : BlackPixel(display, screen);
}

void forget_display(Display* display) {
    FontCache& fonts = font_cache();
    for (auto entry = fonts.begin(); entry != fonts.end();) {
        if (entry->first.first != display) {
            ++entry;
            continue;
        }
        // Freed before the erase, which destroys the entry holding the pointer; erase then returns
        // the next entry, so the loop never steps from a removed one.
        XFreeFont(display, entry->second);
        entry = fonts.erase(entry);
    }
    ColorCache& colors = color_cache();
    for (auto entry = colors.begin(); entry != colors.end();) {
        entry = std::get<0>(entry->first) == display ? colors.erase(entry) : std::next(entry);
    }
    // The keys carry no display, so one connection's widths cannot be picked out and all are
    // dropped; other displays just measure again.
    text_width_cache().clear();
    retained_forget(display);
}

}  // namespace xf
