#include "tessel/draw/card.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tessel/draw/caches.h"

namespace {

constexpr std::uint64_t kHashSeed = 0x14650fb0739d0383ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t sign_extended(int v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }

// (r << 16) | (g << 8) | b over the whole ints, as a signed 32-bit value.
std::uint64_t packed_component(Srgb c) {
    std::uint32_t bits = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) |
                         static_cast<std::uint32_t>(c.b);
    return sign_extended(static_cast<std::int32_t>(bits));
}

int round_channel(double v) { return static_cast<int>(std::lround(v)); }

std::uint32_t pack(int alpha, int r, int g, int b) {
    return (static_cast<std::uint32_t>(alpha & 255) << 24) | (static_cast<std::uint32_t>(r & 255) << 16) |
           (static_cast<std::uint32_t>(g & 255) << 8) | static_cast<std::uint32_t>(b & 255);
}

// Signed distance from a point to the edge of a w x h rounded rectangle with
// corner radius r, negative inside.
double rounded_box_distance(double px, double py, double w, double h, double r) {
    double qx = std::fabs(px - w / 2) - (w / 2 - r);
    double qy = std::fabs(py - h / 2) - (h / 2 - r);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Everything of a card pixel outside the interior, shared by the ARGB and
// the opaque rendering.
struct RimSample {
    double coverage;        // of the card itself
    double shadow_opacity;  // of the shadow beneath it
    Srgb colour;            // card colour, border band blended in; black without coverage
};

// Walks every pixel of the image and hands interior pixels (row colour) and
// rim pixels (a RimSample) to the two callbacks.
template <typename Interior, typename Rim>
void walk_card(const xf::CardSpec& spec, int pad, Interior interior, Rim rim) {
    const int w = spec.width;
    const int h = spec.height;
    const int r = spec.radius;
    const int b = spec.border_width;
    const int image_width = w + 2 * pad;
    const int image_height = h + 2 * pad;
    for (int row = 0; row < image_height; ++row) {
        const int y = row - pad;
        double t = h <= 1 ? 0.0 : std::min(std::max(static_cast<double>(y) / (h - 1), 0.0), 1.0);
        Srgb row_colour = {round_channel(spec.top.r + (spec.bottom.r - spec.top.r) * t),
                           round_channel(spec.top.g + (spec.bottom.g - spec.top.g) * t),
                           round_channel(spec.top.b + (spec.bottom.b - spec.top.b) * t)};
        for (int col = 0; col < image_width; ++col) {
            const int x = col - pad;
            const std::size_t index = static_cast<std::size_t>(row) * image_width + col;
            // The interior needs no distance: only the rim, corners and shadow cost square roots.
            if (r < x && x < w - r - 1 && b < y && y < h - b - 1 && b < x && x < w - b - 1) {
                interior(index, row_colour);
                continue;
            }
            double d = rounded_box_distance(x + 0.5, y + 0.5, w, h, r);
            RimSample sample;
            sample.coverage = std::min(std::max(0.5 - d, 0.0), 1.0);
            sample.shadow_opacity = 0.0;
            if (spec.shadow_alpha > 0) {
                double ds = rounded_box_distance(x + 0.5, y - spec.shadow_dy + 0.5, w, h, r);
                double s = 0.5 - ds / std::max(spec.shadow_blur, 1);
                double smooth = s >= 1 ? 1.0 : (s <= 0 ? 0.0 : s * s * (3 - 2 * s));
                sample.shadow_opacity = spec.shadow_alpha * smooth;
            }
            sample.colour = {0, 0, 0};
            if (sample.coverage > 0) {
                sample.colour = row_colour;
                if (b > 0 && d > -b) {
                    double f = std::min(std::max((d + b) / b, 0.0), 1.0);
                    sample.colour = {round_channel(row_colour.r + (spec.border.r - row_colour.r) * f),
                                     round_channel(row_colour.g + (spec.border.g - row_colour.g) * f),
                                     round_channel(row_colour.b + (spec.border.b - row_colour.b) * f)};
                }
            }
            rim(index, sample);
        }
    }
}

bool valid_size(const xf::CardSpec& spec) { return spec.width > 0 && spec.height > 0; }

}  // namespace

namespace xf {

bool operator==(const CardSpec& a, const CardSpec& b) {
    return a.width == b.width && a.height == b.height && a.radius == b.radius &&
           a.border_width == b.border_width && a.shadow_dy == b.shadow_dy && a.shadow_blur == b.shadow_blur &&
           a.shadow_alpha == b.shadow_alpha && a.top == b.top && a.bottom == b.bottom && a.border == b.border &&
           a.shadow == b.shadow;
}

std::size_t CardKeyHash::operator()(const CardKey& key) const {
    const std::uint64_t alpha_hash =
        key.shadow_alpha == 0.0 ? 0 : static_cast<std::uint64_t>(std::hash<double>()(key.shadow_alpha));
    const std::uint64_t components[] = {
        sign_extended(key.width),       sign_extended(key.height),    sign_extended(key.radius),
        sign_extended(key.border_width), sign_extended(key.shadow_dy), sign_extended(key.shadow_blur),
        alpha_hash,                     packed_component(key.top),    packed_component(key.bottom),
        packed_component(key.border),   packed_component(key.shadow),
    };
    std::uint64_t hash = kHashSeed;
    for (std::uint64_t component : components) {
        hash ^= component;
        hash *= kHashPrime;
    }
    return static_cast<std::size_t>(hash);
}

CardCache& card_cache() {
    static CardCache cache;
    return cache;
}

int card_pad(const CardSpec& spec) {
    return spec.shadow_alpha > 0 ? std::abs(spec.shadow_dy) + spec.shadow_blur + 2 : 2;
}

// The image both renderers fill: the card plus its pad on every side, all
// zero; empty (and 0 x 0) for a size that cannot be drawn.
static std::vector<std::uint32_t> card_canvas(const CardSpec& spec, int& width, int& height) {
    width = 0;
    height = 0;
    if (!valid_size(spec)) return {};
    const int pad = card_pad(spec);
    width = spec.width + 2 * pad;
    height = spec.height + 2 * pad;
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0);
}

std::vector<std::uint32_t> render_card_rgba(const CardSpec& spec, int& width, int& height) {
    std::vector<std::uint32_t> pixels = card_canvas(spec, width, height);
    if (pixels.empty()) return pixels;
    const int pad = card_pad(spec);
    walk_card(
        spec, pad, [&](std::size_t i, Srgb c) { pixels[i] = pack(255, c.r, c.g, c.b); },
        [&](std::size_t i, const RimSample& s) {
            double opacity = s.shadow_opacity * (1 - s.coverage) + s.coverage;
            if (opacity <= 0) return;
            // Colours are stored scaled so that blending darkens what lies
            // under the shadow towards black.
            double scale = s.coverage / opacity;
            pixels[i] = pack(std::min(round_channel(255 * opacity), 255), round_channel(s.colour.r * scale),
                             round_channel(s.colour.g * scale), round_channel(s.colour.b * scale));
        });
    return pixels;
}

std::vector<std::uint32_t> render_card(const CardSpec& spec, int& width, int& height) {
    std::vector<std::uint32_t> pixels = card_canvas(spec, width, height);
    if (pixels.empty()) return pixels;
    const int pad = card_pad(spec);
    const Srgb back = spec.shadow;
    walk_card(
        spec, pad, [&](std::size_t i, Srgb c) { pixels[i] = pack(0, c.r, c.g, c.b); },
        [&](std::size_t i, const RimSample& s) {
            Srgb backdrop = {round_channel(back.r - back.r * s.shadow_opacity),
                             round_channel(back.g - back.g * s.shadow_opacity),
                             round_channel(back.b - back.b * s.shadow_opacity)};
            Srgb out = backdrop;
            if (s.coverage > 0) {
                out = {round_channel(backdrop.r + (s.colour.r - backdrop.r) * s.coverage),
                       round_channel(backdrop.g + (s.colour.g - backdrop.g) * s.coverage),
                       round_channel(backdrop.b + (s.colour.b - backdrop.b) * s.coverage)};
            }
            pixels[i] = pack(0, out.r, out.g, out.b);
        });
    return pixels;
}

namespace {

// Wraps a caller-owned 32-bit buffer in an image, puts it at (x, y) and
// releases the image without freeing the buffer. False when no image could
// be made or the display wants another pixel layout than ours.
bool put_buffer(Display* display, Drawable drawable, GC gc, std::vector<std::uint32_t>& buffer, int width,
                int height, int x, int y) {
    const int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                                 static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(buffer.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    if (image == nullptr) return false;
    bool usable = image->bits_per_pixel == 32;
    if (usable) {
        image->byte_order = LSBFirst;
        XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    image->data = nullptr;  // the buffer belongs to the caller
    XDestroyImage(image);
    return usable;
}

std::uint32_t blend(std::uint32_t card, std::uint32_t destination) {
    const std::uint32_t a = card >> 24;
    if (a == 255) return card & 0xFFFFFFu;
    if (a == 0) return destination & 0xFFFFFFu;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t c = (card >> shift) & 255u;
        std::uint32_t d = (destination >> shift) & 255u;
        out |= ((c * a + d * (255u - a)) / 255u) << shift;
    }
    return out;
}

// The renderer writes 32-bit pixels of 8 bits per channel.
bool true_colour_display(Display* display) {
    const int screen = DefaultScreen(display);
    return DefaultVisual(display, screen)->c_class == TrueColor && DefaultDepth(display, screen) >= 24;
}

// A w x h card with the design's border and shadow, the shadow's opacity
// scaled by strength.
CardSpec spec_of(int w, int h, int radius, Srgb top, Srgb bottom, Srgb border, double strength,
                 const Srgb* shadow) {
    const Design& design = design_ref();
    CardSpec spec;
    spec.width = w;
    spec.height = h;
    spec.radius = std::min(radius, std::min(w, h) >> 1);
    spec.border_width = design.border_width;
    spec.shadow_dy = design.shadow_dy;
    spec.shadow_blur = design.shadow_blur;
    spec.shadow_alpha = strength * design.shadow_alpha;
    spec.top = top;
    spec.bottom = bottom;
    spec.border = border;
    spec.shadow = shadow != nullptr ? *shadow : design.shadow_rgb;
    return spec;
}

// The card of the cache, rendered and inserted on a miss.
const CachedCard& cached_card(const CardSpec& spec) {
    CardCache& cache = card_cache();
    auto found = cache.find(spec);
    if (found != cache.end()) {
        ++cache_hits();
        return found->second;
    }
    ++cache_misses();
    CachedCard card;
    card.pixels = render_card_rgba(spec, card.width, card.height);
    card.pad = card_pad(spec);
    if (cache.size() > kCardCacheLimit) cache.clear();
    return cache.emplace(spec, std::move(card)).first->second;
}

// The part of an image placed at (image_x, image_y) that lies on the drawable.
struct Clip {
    int left = 0;
    int top = 0;
    int width = 0;   // 0 when the image misses the drawable
    int height = 0;
};

// False when the display cannot tell the drawable's size.
bool clip_to_drawable(Display* display, Drawable drawable, int image_x, int image_y, const CachedCard& card,
                      Clip& clip) {
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned drawable_width = 0, drawable_height = 0, border_width = 0, depth = 0;
    if (XGetGeometry(display, drawable, &root, &gx, &gy, &drawable_width, &drawable_height, &border_width,
                     &depth) == 0) {
        return false;
    }
    const int left = std::max(image_x, 0);
    const int top = std::max(image_y, 0);
    const int right = std::min(image_x + card.width, static_cast<int>(drawable_width));
    const int bottom = std::min(image_y + card.height, static_cast<int>(drawable_height));
    if (left < right && top < bottom) clip = {left, top, right - left, bottom - top};
    return true;
}

// A pixel of an image read back from a drawable: straight from its bytes
// when they are little-endian 32-bit words, else through XGetPixel.
std::uint32_t pixel_at(XImage* image, bool direct, int col, int row) {
    if (!direct) return static_cast<std::uint32_t>(XGetPixel(image, col, row));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(image->data) +
                             static_cast<std::size_t>(row) * image->bytes_per_line + 4 * col;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The clipped part of the card blended over the pixels read from under it.
std::vector<std::uint32_t> blend_over(const CachedCard& card, int image_x, int image_y, const Clip& clip,
                                      XImage* under) {
    const bool direct = under->bits_per_pixel == 32 && under->byte_order == LSBFirst;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(clip.width) * clip.height);
    for (int row = 0; row < clip.height; ++row) {
        const std::uint32_t* card_row = card.pixels.data() +
                                        static_cast<std::size_t>(clip.top - image_y + row) * card.width +
                                        (clip.left - image_x);
        for (int col = 0; col < clip.width; ++col) {
            out[static_cast<std::size_t>(row) * clip.width + col] =
                blend(card_row[col], pixel_at(under, direct, col, row));
        }
    }
    return out;
}

}  // namespace

bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2, int radius,
               Srgb top, Srgb bottom, Srgb border, double strength, const Srgb* shadow) {
    const int w = x2 - x1;
    const int h = y2 - y1;
    if (w <= 2 || h <= 2 || !true_colour_display(display)) return false;
    const CardSpec spec = spec_of(w, h, radius, top, bottom, border, strength, shadow);
    const CachedCard& card = cached_card(spec);
    const int image_x = x1 - card.pad;
    const int image_y = y1 - card.pad;
    Clip clip;
    if (!clip_to_drawable(display, drawable, image_x, image_y, card, clip)) return false;
    if (clip.width == 0) return true;

    XImage* under = XGetImage(display, drawable, clip.left, clip.top, static_cast<unsigned>(clip.width),
                              static_cast<unsigned>(clip.height), AllPlanes, ZPixmap);
    if (under == nullptr) {
        // What cannot be read back gets the opaque card, whole: the display
        // clips it.
        int opaque_width = 0, opaque_height = 0;
        std::vector<std::uint32_t> opaque = render_card(spec, opaque_width, opaque_height);
        return put_buffer(display, drawable, gc, opaque, opaque_width, opaque_height, image_x, image_y);
    }
    std::vector<std::uint32_t> out = blend_over(card, image_x, image_y, clip, under);
    XDestroyImage(under);
    return put_buffer(display, drawable, gc, out, clip.width, clip.height, clip.left, clip.top);
}

}  // namespace xf
