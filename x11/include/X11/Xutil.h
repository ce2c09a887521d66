/* Xutil.h - window-manager hints, key lookup and image pixel access. */
#ifndef TSLX_XUTIL_H
#define TSLX_XUTIL_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NoValue     0x0000
#define XValue      0x0001
#define YValue      0x0002
#define WidthValue  0x0004
#define HeightValue 0x0008
/* Covers the four value bits only, 1 + 2 + 4 + 8 = 15, and leaves out the two sign bits. */
#define AllValues   0x000F
/* The sign needs its own bit because a geometry offset of -0 differs from +0: it is measured from
   the opposite edge. */
#define XNegative   0x0010
#define YNegative   0x0020

#define USPosition  (1L << 0)
#define USSize      (1L << 1)
#define PPosition   (1L << 2)
#define PSize       (1L << 3)
#define PMinSize    (1L << 4)
#define PMaxSize    (1L << 5)
#define PResizeInc  (1L << 6)
#define PAspect     (1L << 7)
#define PBaseSize   (1L << 8)
#define PWinGravity (1L << 9)
/* Leaves out PBaseSize and PWinGravity as well as the two US bits, so these must be added by name. */
#define PAllHints   (PPosition | PSize | PMinSize | PMaxSize | PResizeInc | PAspect)

typedef struct {
  /* Says which of the fields below are valid; a field set without its bit has no effect. */
  long flags;
  int x, y;
  int width, height;
  int min_width, min_height;
  int max_width, max_height;
  int width_inc, height_inc;
  /* A ratio kept as two integers, x over y, so 4 and 3 stand for 4:3. */
  struct {
    int x;
    int y;
  } min_aspect, max_aspect;
  int base_width, base_height;
  int win_gravity;
} XSizeHints;

typedef struct {
  char* res_name;
  char* res_class;
} XClassHint;

typedef struct {
  XPointer compose_ptr;
  int chars_matched;
} XComposeStatus;

#define IsKeypadKey(keysym)       (((KeySym)(keysym) >= 0xFF80) && ((KeySym)(keysym) <= 0xFFBD))
/* The upper bound is exclusive here, unlike in the neighbouring range tests. */
#define IsCursorKey(keysym)       (((KeySym)(keysym) >= 0xFF50) && ((KeySym)(keysym) < 0xFF60))
#define IsFunctionKey(keysym)     (((KeySym)(keysym) >= 0xFFBE) && ((KeySym)(keysym) <= 0xFFE0))
/* The argument is evaluated up to four times, so it must have no side effects. The two single
   values are Mode_switch and Num_Lock, which lie outside the main modifier range. */
#define IsModifierKey(keysym)                                          \
  ((((KeySym)(keysym) >= 0xFFE1) && ((KeySym)(keysym) <= 0xFFEE)) || \
   ((KeySym)(keysym) == 0xFF7E) || ((KeySym)(keysym) == 0xFF7F))

void XSetWMNormalHints(Display* display, Window window, XSizeHints* hints);
/* WM_CLASS: the two names, each ended by a zero byte, as a STRING property. */
int XSetClassHint(Display* display, Window window, XClassHint* class_hints);
int XLookupString(XKeyEvent* event, char* buffer, int bytes_buffer, KeySym* keysym_return,
                  XComposeStatus* status_in_out);

/* Plain functions here, where Xlib has macros over the image's function table. */
int XDestroyImage(XImage* image);
unsigned long XGetPixel(XImage* image, int x, int y);
int XPutPixel(XImage* image, int x, int y, unsigned long pixel);

#ifdef __cplusplus
}
#endif

#endif /* TSLX_XUTIL_H */
