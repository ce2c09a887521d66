// x11_draw.cpp - pixmaps, graphics contexts and drawing of the Win32 layer.
//
// Sections:
//   1. GC state in GDI (apply_gc, Applied)
//   2. graphics contexts
//   3. pixmaps and bitmaps
//   4. primitives
//   5. area copies and clears
//
// Every primitive draws into the drawable's back buffer through its memory
// device context; nothing here presents anything on screen.
#include "x11_internal.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tslx {

// ---- 1. GC state in GDI ----------------------------------------------------
Applied::Applied(Applied&& other) noexcept
    : pen(other.pen),
      brush(other.brush),
      region(other.region),
      old_pen(other.old_pen),
      old_brush(other.old_brush),
      old_font(other.old_font),
      old_rop2(other.old_rop2),
      hdc(other.hdc) {
  other.hdc = nullptr;
  other.pen = nullptr;
  other.brush = nullptr;
  other.region = nullptr;
}

Applied::~Applied() {
  if (!hdc) return;
  SelectObject(hdc, old_pen);
  SelectObject(hdc, old_brush);
  if (old_font) SelectObject(hdc, old_font);
  SelectClipRgn(hdc, nullptr);
  SetROP2(hdc, old_rop2);
  if (pen) DeleteObject(pen);
  // Deleting the stock null brush is harmless.
  if (brush) DeleteObject(brush);
  if (region) DeleteObject(region);
}

namespace {

HPEN make_pen(const _XGC& gc) {
  const COLORREF colour = to_colorref(gc.foreground);
  const bool dashed = gc.line_style == LineOnOffDash || gc.line_style == LineDoubleDash;
  const DWORD style = dashed ? PS_DASH : PS_SOLID;
  const DWORD cap = gc.cap_style == CapRound        ? PS_ENDCAP_ROUND
                    : gc.cap_style == CapProjecting ? PS_ENDCAP_SQUARE
                                                    : PS_ENDCAP_FLAT;
  const DWORD join = gc.join_style == JoinRound   ? PS_JOIN_ROUND
                     : gc.join_style == JoinBevel ? PS_JOIN_BEVEL
                                                  : PS_JOIN_MITER;
  const int width = gc.line_width <= 1 ? 1 : gc.line_width;
  // The default GC draws with a one-pixel cosmetic pen, which GDI renders
  // exactly like X's thin lines.
  if (gc.line_width <= 1 && !dashed && cap == PS_ENDCAP_FLAT && join == PS_JOIN_MITER) {
    return CreatePen(PS_SOLID, 1, colour);
  }
  LOGBRUSH brush{BS_SOLID, colour, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | style | cap | join, DWORD(width), &brush, 0, nullptr);
  return pen ? pen : CreatePen(PS_SOLID, width, colour);
}

// One rectangle per run of set pixels in each row of the mask.
HRGN region_from_mask(const DrawableImpl& mask, int x_origin, int y_origin) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (int row = 0; row < mask.height; ++row) {
    const uint32_t* line = mask.pixels + size_t(row) * size_t(mask.width);
    int column = 0;
    while (column < mask.width) {
      if (!line[column]) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < mask.width && line[column]) ++column;
      HRGN run = CreateRectRgn(start + x_origin, row + y_origin, column + x_origin,
                               row + y_origin + 1);
      CombineRgn(region, region, run, RGN_OR);
      DeleteObject(run);
    }
  }
  return region;
}

HRGN region_from_rects(const _XGC& gc) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (const XRectangle& r : gc.clip_rects) {
    const int left = r.x + gc.clip_x_origin;
    const int top = r.y + gc.clip_y_origin;
    HRGN part = CreateRectRgn(left, top, left + r.width, top + r.height);
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
  }
  return region;
}

int rop2_of(int function) {
  switch (function) {
    case GXclear: return R2_BLACK;
    case GXnoop: return R2_NOP;
    case GXxor: return R2_XORPEN;
    case GXinvert: return R2_NOT;
    case GXset: return R2_WHITE;
    default: return R2_COPYPEN;
  }
}

}  // namespace

Applied apply_gc(DrawableImpl& drawable, const _XGC& gc, bool hollow) {
  Applied applied;
  HDC hdc = drawable.hdc;
  applied.pen = make_pen(gc);
  applied.brush = hollow ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                         : CreateSolidBrush(to_colorref(gc.foreground));
  applied.old_pen = SelectObject(hdc, applied.pen);
  applied.old_brush = SelectObject(hdc, applied.brush);
  applied.hdc = hdc;

  SetTextColor(hdc, to_colorref(gc.foreground));
  SetBkColor(hdc, to_colorref(gc.background));
  SetBkMode(hdc, TRANSPARENT);

  auto font = g_fonts.find(gc.font);
  if (font != g_fonts.end() && font->second.hfont) {
    applied.old_font = SelectObject(hdc, font->second.hfont);
  }

  if (gc.clip_mask) {
    // A mask that names nothing drawable does not clip at all.
    const DrawableImpl* mask = find_drawable(gc.clip_mask);
    if (mask && mask->pixels) {
      applied.region = region_from_mask(*mask, gc.clip_x_origin, gc.clip_y_origin);
    }
  } else if (gc.has_clip_rects) {
    applied.region = region_from_rects(gc);
  }
  SelectClipRgn(hdc, applied.region);

  applied.old_rop2 = SetROP2(hdc, rop2_of(gc.function));
  return applied;
}

}  // namespace tslx

using namespace tslx;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The drawable and GC of one drawing call, or nulls when it cannot draw.
struct Target {
  DrawableImpl* drawable = nullptr;
  _XGC* gc = nullptr;
  explicit operator bool() const { return drawable && gc; }
};

Target target_of(Drawable drawable, GC gc) {
  Target target{usable_drawable(drawable), resolve_gc(gc)};
  if (!target) return Target{};
  return target;
}

// The box X's arcs are inscribed in: one pixel wider and taller than
// width x height, the way XDrawRectangle outlines it.
RECT arc_box(int x, int y, unsigned int width, unsigned int height) {
  return RECT{x, y, x + int(width) + 1, y + int(height) + 1};
}

// The two radial end points GDI wants for an arc from angle1 through angle2
// (both in 1/64 degree, counter-clockwise from three o'clock).
std::pair<POINT, POINT> arc_points(int x, int y, unsigned int width, unsigned int height,
                                   int angle1, int angle2) {
  const double pi = 3.141592653589793;
  const double rx = width * 0.5;
  const double ry = height * 0.5;
  auto at = [&](int angle) {
    const double radians = (angle / 64.0) * pi / 180.0;
    return POINT{LONG(std::round(x + rx + std::cos(radians) * rx)),
                 LONG(std::round(y + ry - std::sin(radians) * ry))};
  };
  POINT start = at(angle1);
  POINT end = at(angle1 + angle2);
  // Equal points make GDI draw the whole ellipse, so a short arc moves its
  // end one pixel further along its own direction of travel. A step in a
  // fixed direction would, on half of the ellipse, land behind the start
  // and turn the short arc into the whole ellipse less a sliver.
  if (start.x == end.x && start.y == end.y && angle2 != 0) {
    const double radians = ((angle1 + angle2) / 64.0) * pi / 180.0;
    // Counter-clockwise on screen, where y grows downwards.
    double along_x = -std::sin(radians) * rx;
    double along_y = -std::cos(radians) * ry;
    if (angle2 < 0) {
      along_x = -along_x;
      along_y = -along_y;
    }
    // The nearest of the eight neighbouring pixels in that direction.
    const double longer = std::max(std::fabs(along_x), std::fabs(along_y));
    const double tan_22_5_degrees = 0.41421356;
    if (std::fabs(along_x) >= longer * tan_22_5_degrees) end.x += along_x > 0 ? 1 : -1;
    if (std::fabs(along_y) >= longer * tan_22_5_degrees) end.y += along_y > 0 ? 1 : -1;
  }
  // GDI always goes counter-clockwise from start to end.
  if (angle2 < 0) std::swap(start, end);
  return {start, end};
}

// Implementation note: wine's SetPixelV honours the device context's ROP2,
// while X (and Windows) draw single pixels in the plain foreground. The
// stroke is finished, so the copy mode can be set for the point; Applied
// restores the caller's mode afterwards.
void plain_pixel(HDC hdc, int x, int y, uint32_t pixel) {
  SetROP2(hdc, R2_COPYPEN);
  SetPixelV(hdc, x, y, to_colorref(pixel));
}

bool full_circle(int angle2) { return angle2 >= 23040 || angle2 <= -23040; }

std::vector<POINT> absolute_points(const XPoint* points, int count, int mode) {
  std::vector<POINT> result(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    result[i] = POINT{points[i].x, points[i].y};
    if (mode == CoordModePrevious && i > 0) {
      result[i].x += result[i - 1].x;
      result[i].y += result[i - 1].y;
    }
  }
  return result;
}

}  // namespace

extern "C" {

// ---- 2. graphics contexts ----------------------------------------------------
GC XCreateGC(Display* display, Drawable, unsigned long valuemask, XGCValues* values) {
  Lock lock(g_mu);
  g_gcs.push_back(std::make_unique<_XGC>());
  GC gc = g_gcs.back().get();
  if (values && valuemask) XChangeGC(display, gc, valuemask, values);
  return gc;
}

int XChangeGC(Display*, GC gc, unsigned long valuemask, XGCValues* values) {
  if (!gc || !values) return 0;
  Lock lock(g_mu);
  if (valuemask & GCFunction) gc->function = values->function;
  if (valuemask & GCForeground) gc->foreground = uint32_t(values->foreground);
  if (valuemask & GCBackground) gc->background = uint32_t(values->background);
  if (valuemask & GCLineWidth) gc->line_width = values->line_width;
  if (valuemask & GCLineStyle) gc->line_style = values->line_style;
  if (valuemask & GCCapStyle) gc->cap_style = values->cap_style;
  if (valuemask & GCJoinStyle) gc->join_style = values->join_style;
  if (valuemask & GCFont) gc->font = values->font;
  if (valuemask & GCClipXOrigin) gc->clip_x_origin = values->clip_x_origin;
  if (valuemask & GCClipYOrigin) gc->clip_y_origin = values->clip_y_origin;
  if (valuemask & GCClipMask) {
    gc->clip_mask = values->clip_mask;
    gc->has_clip_rects = false;
  }
  if (valuemask & GCArcMode) gc->arc_mode = values->arc_mode;
  return 1;
}

int XFreeGC(Display*, GC gc) {
  Lock lock(g_mu);
  auto it = std::find_if(g_gcs.begin(), g_gcs.end(),
                         [gc](const std::unique_ptr<_XGC>& entry) { return entry.get() == gc; });
  if (!gc || it == g_gcs.end()) return 0;
  if (g_display && g_display->default_gc == gc) g_display->default_gc = nullptr;
  g_gcs.erase(it);
  return 1;
}

int XSetForeground(Display*, GC gc, unsigned long foreground) {
  Lock lock(g_mu);
  if (gc) gc->foreground = uint32_t(foreground);
  return 1;
}

int XSetBackground(Display*, GC gc, unsigned long background) {
  Lock lock(g_mu);
  if (gc) gc->background = uint32_t(background);
  return 1;
}

int XSetLineAttributes(Display*, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style) {
  Lock lock(g_mu);
  if (gc) {
    gc->line_width = int(line_width);
    gc->line_style = line_style;
    gc->cap_style = cap_style;
    gc->join_style = join_style;
  }
  return 1;
}

int XSetFunction(Display*, GC gc, int function) {
  Lock lock(g_mu);
  if (gc) gc->function = function;
  return 1;
}

int XSetFont(Display*, GC gc, Font font) {
  Lock lock(g_mu);
  if (gc) gc->font = font;
  return 1;
}

int XSetClipMask(Display*, GC gc, Pixmap pixmap) {
  Lock lock(g_mu);
  if (gc) {
    gc->clip_mask = pixmap;
    gc->has_clip_rects = false;
  }
  return 1;
}

int XSetClipOrigin(Display*, GC gc, int clip_x_origin, int clip_y_origin) {
  Lock lock(g_mu);
  if (gc) {
    gc->clip_x_origin = clip_x_origin;
    gc->clip_y_origin = clip_y_origin;
  }
  return 1;
}

int XSetClipRectangles(Display*, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int) {
  Lock lock(g_mu);
  if (!gc) return 1;
  gc->clip_mask = 0;
  gc->clip_x_origin = clip_x_origin;
  gc->clip_y_origin = clip_y_origin;
  // A negative count or a missing array gives an empty list, which clips
  // everything away rather than reading memory that is not there.
  if (rectangles && n > 0) {
    gc->clip_rects.assign(rectangles, rectangles + n);
  } else {
    gc->clip_rects.clear();
  }
  gc->has_clip_rects = true;
  return 1;
}

// ---- 3. pixmaps and bitmaps --------------------------------------------------
Pixmap XCreatePixmap(Display*, Drawable, unsigned int width, unsigned int height,
                     unsigned int depth) {
  Lock lock(g_mu);
  auto record = std::make_unique<DrawableImpl>();
  record->depth = int(depth);
  if (!make_dib(*record, int(width), int(height))) return 0;
  std::fill(record->pixels, record->pixels + size_t(record->width) * size_t(record->height), 0u);
  g_drawables.push_back(std::move(record));
  return Pixmap(g_drawables.size());
}

Pixmap XCreateBitmapFromData(Display* display, Drawable drawable, const char* data,
                             unsigned int width, unsigned int height) {
  const Pixmap pixmap = XCreatePixmap(display, drawable, width, height, 1);
  if (!pixmap || !data) return pixmap;
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(pixmap);
  if (!record || !record->pixels) return pixmap;
  const size_t row_bytes = (size_t(width) + 7) / 8;
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned column = 0; column < width; ++column) {
      const unsigned char byte = static_cast<unsigned char>(data[row * row_bytes + column / 8]);
      record->pixels[size_t(row) * width + column] = (byte >> (column % 8)) & 1u;
    }
  }
  return pixmap;
}

int XFreePixmap(Display*, Pixmap pixmap) {
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(pixmap);
  if (!record || record->is_window || record->is_root) return 0;
  if (record->hdc) DeleteDC(record->hdc);
  if (record->bitmap) DeleteObject(record->bitmap);
  record->hdc = nullptr;
  record->bitmap = nullptr;
  record->pixels = nullptr;
  record->width = 0;
  record->height = 0;
  return 1;
}

// ---- 4. primitives -------------------------------------------------------------
int XDrawPoint(Display*, Drawable drawable, GC gc, int x, int y) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target) return 0;
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  plain_pixel(target.drawable->hdc, x, y, target.gc->foreground);
  return 1;
}

int XDrawPoints(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints,
                int mode) {
  if (!points) return 1;
  int x = 0;
  int y = 0;
  for (int i = 0; i < npoints; ++i) {
    if (mode == CoordModePrevious && i > 0) {
      x += points[i].x;
      y += points[i].y;
    } else {
      x = points[i].x;
      y = points[i].y;
    }
    XDrawPoint(display, drawable, gc, x, y);
  }
  return 1;
}

int XDrawLine(Display*, Drawable drawable, GC gc, int x1, int y1, int x2, int y2) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target) return 0;
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  HDC hdc = target.drawable->hdc;
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x2, y2);
  // GDI leaves out the last pixel of a line; X draws it.
  plain_pixel(hdc, x2, y2, target.gc->foreground);
  return 1;
}

int XDrawLines(Display*, Drawable drawable, GC gc, XPoint* points, int npoints, int mode) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target || !points || npoints <= 1) return 0;
  const std::vector<POINT> path = absolute_points(points, npoints, mode);
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  HDC hdc = target.drawable->hdc;
  Polyline(hdc, path.data(), npoints);
  plain_pixel(hdc, path.back().x, path.back().y, target.gc->foreground);
  return 1;
}

int XDrawRectangle(Display*, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target) return 0;
  Applied applied = apply_gc(*target.drawable, *target.gc, true);
  HDC hdc = target.drawable->hdc;
  if (width == 0 && height == 0) {
    // Implementation note: wine's Rectangle draws nothing for a box of a
    // single pixel, where X draws that pixel; a one-pixel stroke draws it,
    // under the GC's raster operation like the outline would be.
    MoveToEx(hdc, x, y, nullptr);
    LineTo(hdc, x + 1, y);
  } else {
    Rectangle(hdc, x, y, x + int(width) + 1, y + int(height) + 1);
  }
  return 1;
}

int XDrawRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n) {
  for (int i = 0; rectangles && i < n; ++i) {
    const XRectangle& r = rectangles[i];
    XDrawRectangle(display, drawable, gc, r.x, r.y, r.width, r.height);
  }
  return 1;
}

int XFillRectangle(Display*, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target) return 0;
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  RECT area{x, y, x + int(width), y + int(height)};
  FillRect(target.drawable->hdc, &area, applied.brush);
  return 1;
}

int XFillRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n) {
  for (int i = 0; rectangles && i < n; ++i) {
    const XRectangle& r = rectangles[i];
    XFillRectangle(display, drawable, gc, r.x, r.y, r.width, r.height);
  }
  return 1;
}

namespace {

// The shared body of XDrawArc and XFillArc: a full circle is an ellipse, any
// other sweep goes to the GDI call given (Arc for outlines, Pie or Chord for
// fills), which all take the bounding box and the two end points.
using ArcCall = BOOL(WINAPI*)(HDC, int, int, int, int, int, int, int, int);

int arc_shape(Drawable drawable, GC gc, int x, int y, unsigned int width, unsigned int height, int angle1,
              int angle2, bool outline) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target) return 0;
  Applied applied = apply_gc(*target.drawable, *target.gc, outline);
  HDC hdc = target.drawable->hdc;
  const RECT box = arc_box(x, y, width, height);
  if (full_circle(angle2)) {
    Ellipse(hdc, box.left, box.top, box.right, box.bottom);
    return 1;
  }
  const auto ends = arc_points(x, y, width, height, angle1, angle2);
  ArcCall call = outline ? Arc : target.gc->arc_mode != ArcChord ? Pie : Chord;
  call(hdc, box.left, box.top, box.right, box.bottom, ends.first.x, ends.first.y, ends.second.x, ends.second.y);
  return 1;
}

}  // namespace

int XDrawArc(Display*, Drawable drawable, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2) {
  return arc_shape(drawable, gc, x, y, width, height, angle1, angle2, true);
}

int XFillArc(Display*, Drawable drawable, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2) {
  return arc_shape(drawable, gc, x, y, width, height, angle1, angle2, false);
}

int XFillPolygon(Display*, Drawable drawable, GC gc, XPoint* points, int npoints, int,
                 int mode) {
  Lock lock(g_mu);
  Target target = target_of(drawable, gc);
  if (!target || !points || npoints <= 2) return 0;
  const std::vector<POINT> outline = absolute_points(points, npoints, mode);
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  Polygon(target.drawable->hdc, outline.data(), npoints);
  return 1;
}

// ---- 5. area copies and clears -------------------------------------------------
int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
  Lock lock(g_mu);
  DrawableImpl* source = usable_drawable(src);
  Target target = target_of(dest, gc);
  if (!source || !target) return 0;
  // The GC is applied for its clip region only; the copy is always SRCCOPY.
  Applied applied = apply_gc(*target.drawable, *target.gc, false);
  BitBlt(target.drawable->hdc, dest_x, dest_y, int(width), int(height), source->hdc, src_x, src_y,
         SRCCOPY);
  return 1;
}

int XClearWindow(Display*, Window window) {
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (!record || !record->pixels) return 0;
  std::fill(record->pixels, record->pixels + size_t(record->width) * size_t(record->height),
            record->background);
  return 1;
}

int XClearArea(Display*, Window window, int x, int y, unsigned int width, unsigned int height,
               Bool exposures) {
  Lock lock(g_mu);
  DrawableImpl* record = find_drawable(window);
  if (!record || !record->pixels) return 0;
  const long long right = std::min<long long>(static_cast<long long>(x) + width, record->width);
  const long long bottom = std::min<long long>(static_cast<long long>(y) + height, record->height);
  for (long long row = std::max(y, 0); row < bottom; ++row) {
    uint32_t* line = record->pixels + size_t(row) * size_t(record->width);
    for (long long column = std::max(x, 0); column < right; ++column) {
      line[column] = record->background;
    }
  }
  if (exposures) {
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.window = window;
    event.xexpose.x = x;
    event.xexpose.y = y;
    event.xexpose.width = int(width);
    event.xexpose.height = int(height);
    enqueue(event);
  }
  return 1;
}

}  // extern "C"
