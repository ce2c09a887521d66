// x11_font.cpp - X core fonts mapped onto two Windows faces, and text.
//
//   1. widen            UTF-8 to UTF-16 for every string that enters Win32
//   2. Name rules       XLFD fields and alias words to face, size, weight, slant
//   3. XLoadQueryFont   CreateFontW, GDI metrics, the XFontStruct record
//   4. XFreeFont
//   5. Text runs        the font's glyphs, a CJK fallback face, one box per character neither has
//   6. XTextWidth
//   7. XDrawString, XDrawImageString
//   8. TSLX text calls  UTF-8 text for both builds; prefix widths in one call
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
    if (found->second.fallback) DeleteObject(found->second.fallback);
    g_fonts.erase(found);
  }
  return 1;
}

// ---- 5. Text runs --------------------------------------------------------------

namespace tslx {
namespace {

// Implementation note: GDI draws a character its font lacks as that font's
// box, and a character beyond the Basic Multilingual Plane as two boxes, one
// per UTF-16 half, since a font's glyphs are looked up unit by unit; Windows
// links Tahoma to its CJK faces, wine links it to none. So a text is laid out
// here in runs of one face each: the font's own glyphs; a fallback face with
// CJK glyphs, the first of kFallbackFaces the system has, for what the font
// lacks; and one box (the font's glyph 0) for each character neither shows.
// Every measuring and drawing call takes the same runs, so widths and
// pictures agree. A run holds at most kRunUnits units, and drawing passes
// over runs left of the drawable and stops right of it, so a text of any
// length costs what shows of it (a path of 300 KB took seconds a redraw).
enum class RunFace { primary, fallback, box };

struct TextRun {
  RunFace face;
  std::wstring units;  // the characters; for a box run, one unit per box
  int width = 0;
};

struct TextLayout {
  std::vector<TextRun> runs;
  // Per byte of the text: the width of the characters complete at it.
  std::vector<int> byte_widths;
  int width = 0;
};

constexpr size_t kRunUnits = 254;
constexpr WORD kMissing = 0xFFFF;      // GGI_MARK_NONEXISTING_GLYPHS
constexpr wchar_t kCjkProbe = 0x6F22;  // a common ideograph every CJK face has

// Chinese, Japanese and Korean faces of Windows first, then those a Linux
// system offers wine.
const wchar_t* const kFallbackFaces[] = {
    L"Microsoft YaHei",     L"Microsoft JhengHei", L"Yu Gothic",        L"Meiryo",
    L"MS Gothic",           L"SimSun",             L"Malgun Gothic",    L"WenQuanYi Micro Hei",
    L"WenQuanYi Zen Hei",   L"Noto Sans CJK SC",   L"Droid Sans Fallback",
};

WORD glyph_of(HFONT font, wchar_t unit) {
  WORD glyph = kMissing;
  MeasuringDc dc(font);
  if (!dc.hdc || GetGlyphIndicesW(dc.hdc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return kMissing;
  return glyph;
}

// The font's fallback, made once with its size, weight and slant.
HFONT fallback_of(FontImpl& font) {
  if (font.fallback_known) return font.fallback;
  font.fallback_known = true;
  LOGFONTW wanted{};
  if (!GetObjectW(font.hfont, sizeof wanted, &wanted)) return nullptr;
  wanted.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  for (const wchar_t* face : kFallbackFaces) {
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    HFONT candidate = CreateFontIndirectW(&wanted);
    if (!candidate) continue;
    // A face the system lacks gives some other font, which counts only
    // when it shows CJK too.
    if (glyph_of(candidate, kCjkProbe) != kMissing) return font.fallback = candidate;
    DeleteObject(candidate);
  }
  return nullptr;
}

// The glyph indices of the units in `font`, kMissing for what it lacks.
std::vector<WORD> glyphs_in(HFONT font, const std::wstring& units) {
  std::vector<WORD> glyphs(units.size(), kMissing);
  if (units.empty()) return glyphs;
  MeasuringDc dc(font);
  if (!dc.hdc || GetGlyphIndicesW(dc.hdc, units.c_str(), static_cast<int>(units.size()), glyphs.data(),
                                  GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    std::fill(glyphs.begin(), glyphs.end(), kMissing);
  return glyphs;
}

// Measures a run: its width, and the width after each of its units.
int measure_run(FontImpl& font, const TextRun& run, std::vector<int>& extents) {
  extents.assign(run.units.size(), 0);
  if (run.units.empty()) return 0;
  HFONT face = run.face == RunFace::fallback ? font.fallback : font.hfont;
  MeasuringDc dc(face);
  if (!dc.hdc) return 0;
  SIZE extent{};
  if (run.face == RunFace::box) {
    WORD box = 0;
    if (!GetTextExtentPointI(dc.hdc, &box, 1, &extent)) return 0;
    for (size_t i = 0; i < extents.size(); ++i) extents[i] = static_cast<int>(i + 1) * extent.cx;
    return extents.back();
  }
  if (!GetTextExtentExPointW(dc.hdc, run.units.c_str(), static_cast<int>(run.units.size()), 0, nullptr,
                             extents.data(), &extent))
    std::fill(extents.begin(), extents.end(), 0);
  return extents.back();
}

// The text up to its first zero byte, in runs. A font record the layer did
// not make has no runs: its callers measure by bytes.
TextLayout lay_out(FontImpl& font, const char* text, int count) {
  TextLayout layout;
  const size_t size = text && count > 0 ? static_cast<size_t>(count) : 0;
  layout.byte_widths.assign(size + 1, 0);
  // 1. The characters as UTF-16, each with the byte just past it.
  std::wstring units;
  std::vector<size_t> unit_start, char_end;  // per character
  size_t end = size;
  for (size_t i = 0; i < size;) {
    const Utf8Char c = utf8_char_at(text, size, i);
    if (c.code_point == 0) {
      end = i;
      break;
    }
    unit_start.push_back(units.size());
    if (c.code_point >= 0x10000) {
      units.push_back(static_cast<wchar_t>(0xD800 + ((c.code_point - 0x10000) >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + ((c.code_point - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<wchar_t>(c.code_point));
    }
    i = std::min(size, i + c.length);
    char_end.push_back(i);
  }
  const size_t chars = char_end.size();
  unit_start.push_back(units.size());
  // 2. The face of each character: a pair of units, or a lone half, is a
  // character no face shows through these calls.
  const std::vector<WORD> own = glyphs_in(font.hfont, units);
  std::vector<RunFace> faces(chars, RunFace::primary);
  bool any_missing = false;
  for (size_t k = 0; k < chars; ++k) {
    const bool single = unit_start[k + 1] - unit_start[k] == 1;
    const wchar_t unit = units[unit_start[k]];
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (!single || surrogate) faces[k] = RunFace::box;
    else if (own[unit_start[k]] == kMissing) faces[k] = RunFace::fallback, any_missing = true;
  }
  if (any_missing) {
    HFONT fallback = fallback_of(font);
    const std::vector<WORD> other = fallback ? glyphs_in(fallback, units) : std::vector<WORD>(units.size(), kMissing);
    for (size_t k = 0; k < chars; ++k)
      if (faces[k] == RunFace::fallback && other[unit_start[k]] == kMissing) faces[k] = RunFace::box;
  }
  // 3. Runs of one face and at most kRunUnits units, measured; the widths
  // spread back over the bytes of the characters they end.
  int x = 0;
  int before = 0;            // the width before the next character
  size_t previous_end = 0;   // the byte that character starts at
  std::vector<int> extents;
  for (size_t k = 0; k < chars;) {
    TextRun run{faces[k], std::wstring()};
    const size_t first = k;
    while (k < chars && faces[k] == run.face && run.units.size() < kRunUnits) {
      if (run.face == RunFace::box) run.units.push_back(L'?');
      else run.units.append(units, unit_start[k], unit_start[k + 1] - unit_start[k]);
      ++k;
    }
    run.width = measure_run(font, run, extents);
    size_t unit = 0;
    for (size_t c = first; c < k; ++c) {
      unit += run.face == RunFace::box ? 1 : unit_start[c + 1] - unit_start[c];
      const int after = x + extents[unit - 1];
      // Within a character its bytes keep the width before it.
      for (size_t j = previous_end + 1; j < char_end[c]; ++j) layout.byte_widths[j] = before;
      layout.byte_widths[char_end[c]] = after;
      before = after;
      previous_end = char_end[c];
    }
    x += run.width;
    layout.runs.push_back(std::move(run));
  }
  for (size_t j = end + 1; j <= size; ++j) layout.byte_widths[j] = x;
  layout.width = x;
  return layout;
}

}  // namespace
}  // namespace tslx

// ---- 6. XTextWidth ----------------------------------------------------------

extern "C" int XTextWidth(XFontStruct* font_struct, const char* string, int count) {
  if (!font_struct || !string || count <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  auto found = g_fonts.find(font_struct->fid);
  if (found == g_fonts.end() || !found->second.hfont) {
    // Computed wide and clamped to the int range.
    const long long width = static_cast<long long>(count) * font_struct->max_bounds.width;
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, width)));
  }
  return lay_out(found->second, string, count).width;
}

// ---- 7. XDrawString, XDrawImageString ---------------------------------------

extern "C" int XDrawString(Display* /*display*/, Drawable drawable, GC gc, int x, int y,
                           const char* string, int length) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DrawableImpl* target = usable_drawable(drawable);
  _XGC* context = resolve_gc(gc);
  if (!target || !context || !string) return 0;
  Applied applied = apply_gc(*target, *context, false);
  SetTextAlign(target->hdc, TA_BASELINE);
  auto font = g_fonts.find(context->font);
  if (font == g_fonts.end() || !font->second.hfont) {
    // No font of the layer's: GDI's own, the text whole.
    std::wstring text = widen_bytes(string, length);
    if (!text.empty()) TextOutW(target->hdc, x, y, text.c_str(), static_cast<int>(text.size()));
    return 1;
  }
  const TextLayout layout = lay_out(font->second, string, length);
  // Far enough left that no glyph of a passed-over run reaches x = 0.
  constexpr long long kPassedOver = -256;
  long long left = x;
  for (const TextRun& run : layout.runs) {
    if (left > target->width) break;
    if (left + run.width > kPassedOver) {
      const int at = static_cast<int>(left);
      if (run.face == RunFace::fallback) SelectObject(target->hdc, font->second.fallback);
      if (run.face == RunFace::box) {
        const std::vector<WORD> boxes(run.units.size(), 0);
        ExtTextOutW(target->hdc, at, y, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(boxes.data()),
                    static_cast<UINT>(boxes.size()), nullptr);
      } else {
        TextOutW(target->hdc, at, y, run.units.c_str(), static_cast<int>(run.units.size()));
      }
      if (run.face == RunFace::fallback) SelectObject(target->hdc, font->second.hfont);
    }
    left += run.width;
  }
  return 1;
}

// The image form is the plain form: the background stays transparent, so
// callers fill the text box themselves when they want it filled.
extern "C" int XDrawImageString(Display* display, Drawable drawable, GC gc, int x, int y,
                                const char* string, int length) {
  return XDrawString(display, drawable, gc, x, y, string, length);
}

// ---- 8. TSLX text calls -------------------------------------------------------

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

// Every prefix from one layout: the widths the runs give each character,
// spread back over its bytes.
extern "C" void TSLXTextPrefixWidths(XFontStruct* font, const char* text, int count, int* widths) {
  if (!widths) return;
  widths[0] = 0;
  if (!font || !text || count <= 0) {
    for (int i = 1; i <= count; ++i) widths[i] = 0;
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  auto found = g_fonts.find(font->fid);
  if (found == g_fonts.end() || !found->second.hfont) {
    // As XTextWidth: a record the layer did not make measures by bytes.
    for (int i = 1; i <= count; ++i) widths[i] = i * font->max_bounds.width;
    return;
  }
  const TextLayout layout = lay_out(found->second, text, count);
  std::copy(layout.byte_widths.begin(), layout.byte_widths.end(), widths);
}
