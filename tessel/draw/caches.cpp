#include "tessel/draw/caches.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace xf {

int& no_cache() {
    static int state = -1;
    return state;
}

bool caching_enabled() {
    int& state = no_cache();
    if (state == -1) {
        const char* value = std::getenv("TESSEL_NO_CACHE");
        bool off = value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
        state = off ? 1 : 0;
    }
    return state == 0;
}

FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

FontLoader& font_loader() {
    static FontLoader loader = &XLoadQueryFont;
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

unsigned long pack_rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r & 255) << 16) | (static_cast<unsigned long>(g & 255) << 8) |
           static_cast<unsigned long>(b & 255);
}

XFontStruct* load_font_cached(Display* display, const std::string& name) {
    if (name.empty()) return nullptr;
    bool caching = caching_enabled();
    auto key = std::make_pair(display, name);
    if (caching) {
        auto found = font_cache().find(key);
        if (found != font_cache().end()) {
            ++font_cache_hits();
            return found->second;
        }
    }
    ++font_cache_misses();
    XFontStruct* font = font_loader()(display, name.c_str());
    if (font != nullptr && caching) font_cache()[key] = font;
    return font;
}

std::string text_width_key(const XFontStruct* font, const std::string& text) {
    std::string key = std::to_string(static_cast<std::uint32_t>(font->fid));
    key.push_back('\0');
    key += text;
    return key;
}

int text_width_cached(XFontStruct* font, const std::string& text) {
    if (font == nullptr) return 8 * static_cast<int>(text.size());
    if (!caching_enabled()) return XTextWidth(font, text.data(), static_cast<int>(text.size()));
    TextWidthCache& cache = text_width_cache();
    std::string key = text_width_key(font, text);
    auto found = cache.find(key);
    if (found != cache.end()) {
        ++text_cache_hits();
        return found->second;
    }
    ++text_cache_misses();
    int width = XTextWidth(font, text.data(), static_cast<int>(text.size()));
    // Clearing wholesale bounds memory without per-entry bookkeeping.
    if (cache.size() > kTextWidthCacheLimit) cache.clear();
    cache.emplace(std::move(key), width);
    return width;
}

unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b) {
    bool caching = caching_enabled();
    auto key = std::make_tuple(display, screen, pack_rgb(r, g, b));
    if (caching) {
        auto found = color_cache().find(key);
        if (found != color_cache().end()) {
            ++color_cache_hits();
            return found->second;
        }
    }
    ++color_cache_misses();
    XColor color;
    std::memset(&color, 0, sizeof color);
    color.red = static_cast<unsigned short>((static_cast<unsigned>(r) << 8) & 0xFFFFu);
    color.green = static_cast<unsigned short>((static_cast<unsigned>(g) << 8) & 0xFFFFu);
    color.blue = static_cast<unsigned short>((static_cast<unsigned>(b) << 8) & 0xFFFFu);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &color) == 0) {
        return BlackPixel(display, screen);
    }
    if (caching) color_cache()[key] = color.pixel;
    return color.pixel;
}

}  // namespace xf
