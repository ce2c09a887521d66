// x11_font.cpp - X core fonts mapped onto two Windows faces, and text.
//
//   1. widen            UTF-8 to UTF-16 for every string that enters Win32
//   2. Name rules       XLFD fields and alias words to face, size, weight, slant
//   3. XLoadQueryFont   CreateFontW, GDI metrics, the XFontStruct record
//   4. XFreeFont
//   5. XTextWidth
//   6. XDrawString, XDrawImageString
//   7. TSLX text calls  UTF-8 text for both builds; prefix widths in one call
//
// Only two faces exist on the Windows side: a fixed-pitch one for names that
// ask for fixed, courier or mono, and a proportional one for everything else.
// Sizes are character (em) heights in pixels, so "-...--13-..." really gives
// 13-pixel text.
#include "x11/win32/x11_internal.h"

#include "platform/utf.h"
#include "tslx.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace tslx {

// ---- 1. widen -------------------------------------------------------------

std::wstring widen(const char* utf8) { return utf8 ? fs_widen(utf8) : std::wstring(); }

namespace {

// The first `count` bytes as UTF-16; a zero byte among them ends the text.
std::wstring widen_bytes(const char* bytes, int count) {
  if (!bytes || count <= 0) return std::wstring();
  std::string copy(bytes, static_cast<size_t>(count));
  return widen(copy.c_str());
}

// ---- 2. Name rules ----------------------------------------------------------

struct FontRequest {
  int height;          // negative: character height in pixels
  int weight;          // FW_NORMAL or FW_BOLD
  bool italic;
  bool fixed;          // Consolas rather than Tahoma
};

constexpr int kDefaultPixelSize = 13;
constexpr int kPixelSizeField = 7;  // counting from 0; a leading '-' makes field 0 empty

std::vector<std::string> split_fields(const std::string& name) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : name) {
    if (c == '-') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

// atoi's reading of the field, but without its undefined behaviour on
// overflow: out-of-range values saturate instead.
long leading_number(const std::string& field) {
  return std::strtol(field.c_str(), nullptr, 10);
}

bool contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

FontRequest parse_font_name(const char* requested) {
  std::string name = requested ? requested : "fixed";
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  FontRequest request{};
  request.height = -kDefaultPixelSize;
  std::vector<std::string> fields = split_fields(name);
  if (fields.size() > kPixelSizeField) {
    long pixels = leading_number(fields[kPixelSizeField]);
    if (pixels > 0) request.height = pixels >= INT_MAX ? -INT_MAX : -static_cast<int>(pixels);
  }
  request.fixed = contains(lower, "fixed") || contains(lower, "courier") || contains(lower, "mono");
  request.weight = contains(lower, "bold") ? FW_BOLD : FW_NORMAL;
  request.italic = contains(lower, "-i-") || contains(lower, "italic") || contains(lower, "oblique");
  return request;
}

// A memory device context with one font selected, for measuring. The old
// font goes back and the context is deleted when the scope ends.
struct MeasuringDc {
  HDC hdc = nullptr;
  HGDIOBJ old_font = nullptr;

  explicit MeasuringDc(HFONT font) : hdc(CreateCompatibleDC(nullptr)) {
    if (hdc) old_font = SelectObject(hdc, font);
  }
  ~MeasuringDc() {
    if (!hdc) return;
    SelectObject(hdc, old_font);
    DeleteDC(hdc);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
};

}  // namespace
}  // namespace tslx

using namespace tslx;

// ---- 3. XLoadQueryFont ------------------------------------------------------

extern "C" XFontStruct* XLoadQueryFont(Display* /*display*/, const char* name) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  FontRequest request = parse_font_name(name);
  const wchar_t* face = request.fixed ? L"Consolas" : L"Tahoma";
  DWORD pitch_and_family = request.fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
  HFONT hfont = CreateFontW(request.height, 0, 0, 0, request.weight, request.italic ? TRUE : FALSE,
                            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            CLEARTYPE_QUALITY, pitch_and_family, face);
  if (!hfont) return nullptr;

  TEXTMETRICW metrics{};
  SIZE m_extent{};
  {
    MeasuringDc dc(hfont);
    if (dc.hdc) {
      GetTextMetricsW(dc.hdc, &metrics);
      GetTextExtentPoint32W(dc.hdc, L"M", 1, &m_extent);
    }
  }

  auto info = std::make_unique<XFontStruct>();
  *info = XFontStruct{};
  info->fid = g_next_font++;
  info->direction = 0;
  info->min_char_or_byte2 = 32;
  info->max_char_or_byte2 = 255;
  info->ascent = metrics.tmAscent;
  info->descent = metrics.tmDescent;
  info->min_bounds.ascent = info->max_bounds.ascent = metrics.tmAscent;
  info->min_bounds.descent = info->max_bounds.descent = metrics.tmDescent;
  if (request.fixed) {
    info->min_bounds.width = info->max_bounds.width = m_extent.cx;
  } else {
    info->min_bounds.width = metrics.tmAveCharWidth;
    info->max_bounds.width = metrics.tmMaxCharWidth;
  }

  XFontStruct* record = info.get();
  FontImpl& entry = g_fonts[record->fid];
  entry.hfont = hfont;
  entry.info = std::move(info);
  return record;
}

// ---- 4. XFreeFont -----------------------------------------------------------

extern "C" int XFreeFont(Display* /*display*/, XFontStruct* font_struct) {
  if (!font_struct) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  auto found = g_fonts.find(font_struct->fid);
  if (found != g_fonts.end()) {
    if (found->second.hfont) DeleteObject(found->second.hfont);
    g_fonts.erase(found);
  }
  return 1;
}

// ---- 5. XTextWidth ----------------------------------------------------------

extern "C" int XTextWidth(XFontStruct* font_struct, const char* string, int count) {
  if (!font_struct || !string || count <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  auto found = g_fonts.find(font_struct->fid);
  if (found == g_fonts.end() || !found->second.hfont) {
    // Computed wide and clamped to the int range.
    const long long width = static_cast<long long>(count) * font_struct->max_bounds.width;
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, width)));
  }

  std::wstring text = widen_bytes(string, count);
  if (text.empty()) return 0;
  MeasuringDc dc(found->second.hfont);
  SIZE extent{};
  if (!dc.hdc || !GetTextExtentPoint32W(dc.hdc, text.c_str(), static_cast<int>(text.size()), &extent))
    return 0;
  return extent.cx;
}

// ---- 6. XDrawString, XDrawImageString ---------------------------------------

extern "C" int XDrawString(Display* /*display*/, Drawable drawable, GC gc, int x, int y,
                           const char* string, int length) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* target = usable_drawable(drawable);
  _XGC* context = resolve_gc(gc);
  if (!target || !context || !string) return 0;
  Applied applied = apply_gc(*target, *context, false);
  SetTextAlign(target->hdc, TA_BASELINE);
  std::wstring text = widen_bytes(string, length);
  if (!text.empty()) TextOutW(target->hdc, x, y, text.c_str(), static_cast<int>(text.size()));
  return 1;
}

// The image form is the plain form: the background stays transparent, so
// callers fill the text box themselves when they want it filled.
extern "C" int XDrawImageString(Display* display, Drawable drawable, GC gc, int x, int y,
                                const char* string, int length) {
  return XDrawString(display, drawable, gc, x, y, string, length);
}

// ---- 7. TSLX text calls -------------------------------------------------------

extern "C" XFontStruct* TSLXLoadQueryFont(Display* display, const char* name) {
  return XLoadQueryFont(display, name);
}

extern "C" int TSLXTextWidth(XFontStruct* font, const char* text, int count) {
  return XTextWidth(font, text, count);
}

extern "C" int TSLXDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* text,
                              int count) {
  return XDrawString(display, drawable, gc, x, y, text, count);
}

// GetTextExtentExPointW gives the extent of every prefix of the UTF-16 text
// in one pass, the same extents GetTextExtentPoint32W gives each prefix
// alone; they are spread back over the bytes of the characters they end.
extern "C" void TSLXTextPrefixWidths(XFontStruct* font, const char* text, int count, int* widths) {
  if (!widths) return;
  widths[0] = 0;
  if (!font || !text || count <= 0) {
    for (int i = 1; i <= count; ++i) widths[i] = 0;
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  const size_t size = static_cast<size_t>(count);
  std::wstring units;
  std::vector<size_t> unit_end_of_byte(size + 1, 0);  // UTF-16 units complete at each byte
  size_t end = size;
  for (size_t i = 0; i < size;) {
    const Utf8Char c = utf8_char_at(text, size, i);
    if (c.code_point == 0) {
      end = i;  // a zero byte ends the text
      break;
    }
    const size_t next = std::min(size, i + c.length);
    for (size_t j = i + 1; j < next; ++j) unit_end_of_byte[j] = units.size();
    if (c.code_point >= 0x10000) {
      units.push_back(static_cast<wchar_t>(0xD800 + ((c.code_point - 0x10000) >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + ((c.code_point - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<wchar_t>(c.code_point));
    }
    unit_end_of_byte[next] = units.size();
    i = next;
  }
  for (size_t j = end + 1; j <= size; ++j) unit_end_of_byte[j] = units.size();

  std::vector<int> extents(units.size(), 0);
  auto found = g_fonts.find(font->fid);
  if (found == g_fonts.end() || !found->second.hfont) {
    // As XTextWidth: a record the layer did not make measures by bytes.
    for (size_t i = 1; i <= size; ++i) widths[i] = static_cast<int>(i) * font->max_bounds.width;
    return;
  }
  if (!units.empty()) {
    MeasuringDc dc(found->second.hfont);
    SIZE extent{};
    if (!dc.hdc || !GetTextExtentExPointW(dc.hdc, units.c_str(), static_cast<int>(units.size()), 0, nullptr,
                                          extents.data(), &extent))
      std::fill(extents.begin(), extents.end(), 0);
  }
  for (size_t i = 1; i <= size; ++i) {
    const size_t done = unit_end_of_byte[i];
    widths[i] = done == 0 ? 0 : extents[done - 1];
  }
}
