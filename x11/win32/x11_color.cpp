// x11_color.cpp - colours, atoms, keysym names and images of the Win32 layer.
//
// Sections:
//   1. colours
//   2. atoms
//   3. keysym names
//   4. image records and their pixels
//   5. image transfer (XGetImage, XPutImage)
#include "x11_internal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tslx;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Each row pairs a lower-case name with a pixel packed as 0xRRGGBB, the layout the image masks
// below describe. Orange, 0xFFA500, is red 255, green 165 and blue 0.
struct NamedColour {
  const char* name;
  uint32_t pixel;
};

const NamedColour kNamedColours[] = {
    {"black",   0x000000},
    {"white",   0xFFFFFF},
    {"red",     0xFF0000},
    {"green",   0x00FF00},
    {"blue",    0x0000FF},
    {"yellow",  0xFFFF00},
    {"cyan",    0x00FFFF},
    {"magenta", 0xFF00FF},
    {"gray",    0x808080},
    {"grey",    0x808080},
    {"orange",  0xFFA500},
    {"purple",  0x800080},
};

struct KeysymName {
  KeySym keysym;
  const char* name;
};

// Both directions use this table: XKeysymToString scans it row by row, and keysyms_by_name builds
// its map from it. A name must fit the 16-byte buffer of XKeysymToString, terminator included.
const KeysymName kKeysymNames[] = {
    {0xFF08, "BackSpace"},
    {0xFF09, "Tab"},
    {0xFF0D, "Return"},
    {0xFF1B, "Escape"},
    {0xFF50, "Home"},
    {0xFF51, "Left"},
    {0xFF52, "Up"},
    {0xFF53, "Right"},
    {0xFF54, "Down"},
    {0xFF55, "Page_Up"},
    {0xFF56, "Page_Down"},
    {0xFF57, "End"},
    {0xFF63, "Insert"},
    {0xFFFF, "Delete"},
};

// The map is built on the first call and is constant afterwards. C++ makes the initialisation of a
// local static thread-safe, so callers read it without g_mu.
const std::map<std::string, uint32_t>& named_colours() {
  static const std::map<std::string, uint32_t> table = [] {
    std::map<std::string, uint32_t> built;
    for (const NamedColour& row : kNamedColours) built[row.name] = row.pixel;
    return built;
  }();
  return table;
}

const std::map<std::string, KeySym>& keysyms_by_name() {
  static const std::map<std::string, KeySym> table = [] {
    std::map<std::string, KeySym> built;
    for (const KeysymName& row : kKeysymNames) built[row.name] = row.keysym;
    // This name exists in the name-to-keysym direction alone: XKeysymToString answers 0x20 with
    // the character itself, from its printable range.
    built["space"] = 0x20;
    return built;
  }();
  return table;
}

// Fills pixel and the three channels but leaves flags untouched. A null colour is accepted, so
// XAllocNamedColor can pass on either of its outputs unchecked.
void set_colour(XColor* colour, uint32_t pixel) {
  if (!colour) return;
  colour->pixel = pixel;
  // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 0xFF becomes 0xFFFF
  // and 0x80 becomes 0x8080. XAllocColor keeps the high byte, so a colour survives the round trip.
  colour->red = static_cast<unsigned short>(((pixel >> 16) & 0xFF) * 257);
  colour->green = static_cast<unsigned short>(((pixel >> 8) & 0xFF) * 257);
  colour->blue = static_cast<unsigned short>((pixel & 0xFF) * 257);
}

// The shared bounds test for pixel access. It also rejects a null image and an image without data,
// so callers can compute an address as soon as it returns true.
bool inside(const XImage* image, int x, int y) {
  return image && image->data && x >= 0 && y >= 0 && x < image->width && y < image->height;
}

// The source pixel of XPutImage: 0 outside the image, so a source rectangle
// larger than the image writes black.
uint32_t source_pixel(const XImage* image, int x, int y) {
  if (!inside(image, x, y)) return 0;
  if (image->bits_per_pixel == 1) {
    const unsigned char byte =
        static_cast<unsigned char>(image->data[size_t(y) * image->bytes_per_line + x / 8]);
    // The leftmost pixel is the lowest bit of its byte, matching the LSBFirst bit order set in
    // XCreateImage. Pixel x = 10 is bit 2 of byte 1.
    return (byte >> (x % 8)) & 1u;
  }
  uint32_t word;
  // Copied with memcpy because the caller chooses the data pointer and row length, so the word
  // need not be aligned for a direct uint32_t read.
  std::memcpy(&word, image->data + size_t(y) * image->bytes_per_line + size_t(x) * 4, 4);
  // The top byte carries no colour and is dropped, so pixels compare equal to plain 0xRRGGBB
  // values.
  return word & 0xFFFFFF;
}

}  // namespace

extern "C" {

// ---- 1. colours ----------------------------------------------------------------
Status XAllocColor(Display*, Colormap, XColor* colour) {
  if (!colour) return 0;
  // The pixel is computed from the high byte of each channel, with no colour map to fill. Red
  // 0xFFFF, green 0x8080 and blue 0 give 0xFF8000. The channels in the record stay as the caller
  // set them.
  colour->pixel = (unsigned long)(colour->red >> 8) << 16 | (unsigned long)(colour->green >> 8) << 8 |
                  (unsigned long)(colour->blue >> 8);
  return 1;
}

int XQueryColor(Display*, Colormap, XColor* colour) {
  if (!colour) return 0;
  const unsigned char flags = static_cast<unsigned char>(colour->flags);
  set_colour(colour, uint32_t(colour->pixel));
  colour->flags = static_cast<char>(flags);
  return 1;
}

Status XAllocNamedColor(Display*, Colormap, const char* color_name, XColor* screen_def,
                        XColor* exact_def) {
  const auto& table = named_colours();
  // A std::string key cannot be made from a null pointer, so a null name is looked up as an empty
  // one. The match is exact, including case.
  auto found = table.find(color_name ? color_name : "");
  if (found == table.end()) {
    // An unknown name still writes both outputs, as black, so the caller does not read stale
    // values beside the 0 status.
    set_colour(screen_def, 0);
    set_colour(exact_def, 0);
    return 0;
  }
  set_colour(screen_def, found->second);
  set_colour(exact_def, found->second);
  return 1;
}

// ---- 2. atoms --------------------------------------------------------------------
Atom XInternAtom(Display*, const char* atom_name, Bool only_if_exists) {
  Lock lock(g_mu);
  const std::string name = atom_name ? atom_name : "";
  auto found = g_atoms.find(name);
  if (found != g_atoms.end()) return found->second;
  if (only_if_exists) return None;
  const Atom atom = g_next_atom++;
  // The two maps mirror each other and must change together under g_mu; otherwise XGetAtomName
  // could not name an atom handed out here.
  g_atoms[name] = atom;
  g_atom_names[atom] = name;
  return atom;
}

char* XGetAtomName(Display*, Atom atom) {
  Lock lock(g_mu);
  auto found = g_atom_names.find(atom);
  if (found == g_atom_names.end()) return nullptr;
  // The caller owns the copy and releases it with XFree, which calls std::free, so it has to come
  // from malloc. The extra byte holds the terminator.
  char* copy = static_cast<char*>(std::malloc(found->second.size() + 1));
  if (copy) std::memcpy(copy, found->second.c_str(), found->second.size() + 1);
  return copy;
}

// ---- 3. keysym names ---------------------------------------------------------------
char* XKeysymToString(KeySym keysym) {
  // Each thread gets its own buffer, valid until its next call.
  thread_local char buffer[16];
  if (keysym >= 32 && keysym <= 126) {
    buffer[0] = char(keysym);
    buffer[1] = '\0';
    return buffer;
  }
  for (const KeysymName& row : kKeysymNames) {
    if (row.keysym == keysym) {
      std::snprintf(buffer, sizeof buffer, "%s", row.name);
      return buffer;
    }
  }
  if (keysym >= 0xFFBE && keysym <= 0xFFE0) {
    // The number counts up from 0xFFBE: that keysym gives 1, hence "F1", and the last one, 0xFFE0,
    // gives 35, hence "F35".
    std::snprintf(buffer, sizeof buffer, "F%lu", keysym - 0xFFBD);
    return buffer;
  }
  return nullptr;
}

KeySym XStringToKeysym(const char* string) {
  if (!string || !string[0]) return NoSymbol;
  // A one-character name stands for its own code. The cast to unsigned char keeps bytes above 127
  // from turning into huge keysyms through sign extension.
  if (!string[1]) return static_cast<unsigned char>(string[0]);
  const auto& table = keysyms_by_name();
  auto found = table.find(string);
  return found == table.end() ? NoSymbol : found->second;
}

// ---- 4. image records and their pixels -----------------------------------------------
XImage* XCreateImage(Display*, Visual*, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line) {
  // A size whose rows or row length do not fit an int is refused.
  const unsigned long long row_bytes =
      depth < 2 ? (static_cast<unsigned long long>(width) + 7) / 8
                : static_cast<unsigned long long>(width) * 4;
  if (width > unsigned(INT_MAX) || height > unsigned(INT_MAX) || row_bytes > unsigned(INT_MAX))
    return nullptr;
  XImage* image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
  if (!image) return nullptr;
  image->width = int(width);
  image->height = int(height);
  image->xoffset = offset;
  image->format = format;
  // The image takes over the caller's buffer without copying it. XDestroyImage passes it to
  // std::free, so it must come from malloc or be null.
  image->data = data;
  image->byte_order = LSBFirst;
  image->bitmap_unit = 32;
  image->bitmap_bit_order = LSBFirst;
  image->bitmap_pad = bitmap_pad ? bitmap_pad : 32;
  image->depth = int(depth);
  if (depth < 2) {
    image->bits_per_pixel = 1;
    // Zero asks for a tightly packed row; another value is taken as the caller's own row length.
    image->bytes_per_line = bytes_per_line ? bytes_per_line : int(row_bytes);
  } else {
    image->bits_per_pixel = 32;
    image->bytes_per_line = bytes_per_line ? bytes_per_line : int(row_bytes);
  }
  image->red_mask = 0xFF0000;
  image->green_mask = 0x00FF00;
  image->blue_mask = 0x0000FF;
  return image;
}

int XDestroyImage(XImage* image) {
  if (!image) return 0;
  std::free(image->data);
  std::free(image);
  return 1;
}

unsigned long XGetPixel(XImage* image, int x, int y) {
  if (!inside(image, x, y)) return 0;
  return source_pixel(image, x, y);
}

int XPutPixel(XImage* image, int x, int y, unsigned long pixel) {
  if (!inside(image, x, y)) return 0;
  if (image->bits_per_pixel == 1) {
    // Eight pixels share this byte, so the bit is set or cleared in place and its neighbours are
    // kept. A nonzero pixel value counts as 1.
    char& byte = image->data[size_t(y) * image->bytes_per_line + x / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
    byte = static_cast<char>(pixel ? (static_cast<unsigned char>(byte) | bit)
                                   : (static_cast<unsigned char>(byte) & ~bit));
  } else {
    const uint32_t word = uint32_t(pixel);
    std::memcpy(image->data + size_t(y) * image->bytes_per_line + size_t(x) * 4, &word, 4);
  }
  return 1;
}

// ---- 5. image transfer -------------------------------------------------------------
// Pixels come from the back buffer, so a window's image shows what has been
// drawn whether or not it reached the screen.
XImage* XGetImage(Display*, Drawable drawable, int x, int y, unsigned int width,
                  unsigned int height, unsigned long, int format) {
  // Held for the whole copy, because resize_dib frees the old back buffer when the size changes
  // and record->pixels would then dangle.
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(drawable);
  if (!record || !record->pixels) return nullptr;
  // The row length in bytes must fit an int and the image the address space.
  const unsigned long long row_bytes = static_cast<unsigned long long>(width) * 4;
  // A width of 0x1FFFFFFF gives 0x7FFFFFFC bytes and passes, while 0x20000000 gives 0x80000000 and
  // is refused. Testing height first avoids a division by zero.
  if (row_bytes > unsigned(INT_MAX) || height > unsigned(INT_MAX) ||
      (height && row_bytes > SIZE_MAX / height))
    return nullptr;
  XImage* image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
  if (!image) return nullptr;
  image->width = int(width);
  image->height = int(height);
  image->format = format;
  image->byte_order = LSBFirst;
  image->bitmap_unit = 32;
  image->bitmap_bit_order = LSBFirst;
  image->bitmap_pad = 32;
  image->depth = 32;
  image->bytes_per_line = int(row_bytes);
  image->bits_per_pixel = 32;
  image->red_mask = 0xFF0000;
  image->green_mask = 0x00FF00;
  image->blue_mask = 0x0000FF;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  // An empty image gets one byte, since malloc(0) may return null and would look like a failure.
  image->data = static_cast<char*>(std::malloc(bytes ? bytes : 1));
  if (!image->data) {
    std::free(image);
    return nullptr;
  }
  // Points outside the back buffer read as 0; the part of each row inside it
  // is copied in one piece.
  std::memset(image->data, 0, bytes);
  uint32_t* out = reinterpret_cast<uint32_t*>(image->data);
  // The columns of the image that overlap the buffer, as a half-open range. With x = -2, width 5
  // and a buffer 100 wide it is 2 to 5, so three pixels are copied from buffer column 0. Without
  // overlap the range is empty and the loop does not run.
  const long long first_column = std::max<long long>(0, -static_cast<long long>(x));
  const long long end_column =
      std::min<long long>(width, static_cast<long long>(record->width) - x);
  for (unsigned row = 0; row < height && first_column < end_column; ++row) {
    const long long source_y = static_cast<long long>(y) + row;
    if (source_y < 0 || source_y >= record->height) continue;
    const uint32_t* line = record->pixels + size_t(source_y) * size_t(record->width);
    std::memcpy(out + size_t(row) * width + first_column, line + x + first_column,
                size_t(end_column - first_column) * 4);
  }
  return image;
}

int XPutImage(Display*, Drawable drawable, GC gc, XImage* image, int src_x, int src_y,
              int dest_x, int dest_y, unsigned int width, unsigned int height) {
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(drawable);
  if (!record || !record->pixels || !image || !image->data) return 0;
  _XGC* context = resolve_gc(gc);
  const int w = int(width);
  const int h = int(height);

  // Without a clip the pixels are written straight into the back buffer, each destination row and
  // column being checked against its bounds. This path needs no device context.
  if (!context || (!context->clip_mask && !context->has_clip_rects)) {
    for (int row = 0; row < h; ++row) {
      const long long y = static_cast<long long>(dest_y) + row;
      if (y < 0 || y >= record->height) continue;
      uint32_t* line = record->pixels + size_t(y) * size_t(record->width);
      for (int column = 0; column < w; ++column) {
        const long long x = static_cast<long long>(dest_x) + column;
        if (x < 0 || x >= record->width) continue;
        line[x] = source_pixel(image, src_x + column, src_y + row);
      }
    }
    return 1;
  }

  // A clipping GC: stage the pixels in a bitmap of their own and blit them
  // through the GC's clip region.
  if (!record->hdc) return 0;
  DrawableImpl staging;
  // make_dib refuses a size of zero or less, so a clipped call with an empty rectangle returns 0,
  // whereas the unclipped path returns 1.
  if (!make_dib(staging, w, h)) return 0;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      staging.pixels[size_t(row) * size_t(w) + column] =
          source_pixel(image, src_x + column, src_y + row);
    }
  }
  {
    // The block limits the life of the applied GC state to the blit, so it ends before the staging
    // handles are deleted.
    Applied applied = apply_gc(*record, *context, false);
    BitBlt(record->hdc, dest_x, dest_y, w, h, staging.hdc, 0, 0, SRCCOPY);
  }
  // The context goes first because GDI does not delete a bitmap that is still selected into one.
  // DrawableImpl is filled by make_dib, and these two handles are released by hand here.
  DeleteDC(staging.hdc);
  DeleteObject(staging.bitmap);
  return 1;
}

}  // extern "C"
