/* Xlib.h - the part of the Xlib interface the display layer serves.
 *
 * Records keep Xlib's member order. `long` and `unsigned long` are 32 bits
 * wide on this ABI, which is the width every record member here is meant to
 * have. The display macros resolve to TSLX functions of the layer. */
#ifndef TSLX_XLIB_H
#define TSLX_XLIB_H

#include <stddef.h>
#include <X11/X.h>

/* Declares the records and C functions through which a program opens a display, creates windows,
   draws and reads events. Nearly every call takes the Display pointer from XOpenDisplay; windows,
   pixmaps and fonts are then named by number, while graphics contexts, font records and images are
   pointers. Input comes back as an XEvent union, whose type member tells which record to read.
   Drawing combines a drawable with a GC that carries colour, font and clipping. The display macros
   depend on tslx.h, which is included once the types it needs exist. */
#define XlibSpecificationRelease 6
#define X_HAVE_UTF8_STRING 1

#ifdef __cplusplus
extern "C" {
#endif

typedef char* XPointer;
typedef int Bool;
/* Functions that return Status give nonzero for success and 0 for failure. XGetWindowProperty
   works the other way round: it returns an int error code, where Success is 0. */
typedef int Status;

/* True and False, like None and Success in X.h, are macros and replace those words in any header
   read later. A header that uses them as its own identifiers has to be included before this one. */
#define True  1
#define False 0

#define QueuedAlready      0
#define QueuedAfterReading 1
#define QueuedAfterFlush   2

/* The complement is taken as a signed long and then converted, which gives 0xFFFFFFFF on this ABI:
   every plane selected, for example as the plane_mask of XGetImage. */
#define AllPlanes ((unsigned long)~0L)

/* The display record is the layer's own; its first member is the default
 * visual, so a Display pointer is also a valid Visual pointer. */
typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef struct _XScreen Screen;

typedef struct {
  void* ext_data;
  int number;
} XExtData;

typedef struct {
  VisualID visualid;
#if defined(__cplusplus) || defined(c_plusplus)
  /* class is a keyword in C++, so the member has another name there. Type and position are the
     same, which lets C and C++ code share one record. */
  int c_class;
#else
  int class;
#endif
  /* Each mask marks the bits of one channel in a pixel. With a red_mask of 0xFF0000 the red value
     is (pixel & red_mask) >> 16; take the shift from the mask, since the channel order can differ. */
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  int bits_per_rgb;
  int map_entries;
} Visual;

typedef struct {
  /* Coordinates in these array records are 16 bits, although the single-shape calls take int. A
     value outside -32768 to 32767 does not fit and must be clipped before it is stored. */
  short x, y;
} XPoint;

typedef struct {
  short x, y;
  /* Unsigned, so a computed size of -1 becomes 65535 instead of an empty rectangle. Check for
     negative sizes before the assignment. */
  unsigned short width, height;
} XRectangle;

typedef struct {
  short x1, y1, x2, y2;
} XSegment;

typedef struct {
  short x, y;
  unsigned short width, height;
  /* Angles are in 64ths of a degree, counter-clockwise from three o'clock, and angle2 is the
     extent from angle1, not an end angle. A full circle is 360 * 64 = 23040, which still fits a
     short. */
  short angle1, angle2;
} XArc;

typedef struct {
  unsigned long pixel;
  /* Channels run from 0 to 65535. An 8-bit value is widened by multiplying with 257, so that 255
     becomes 65535 and 0x80 becomes 0x8080; a plain shift by 8 would leave white slightly short. */
  unsigned short red, green, blue;
  char flags;
  char pad;
} XColor;

/* XCreateGC and XChangeGC use the members whose GC bits are set in valuemask, so the rest may stay
   uninitialised. A member that is filled in without its bit has no effect. */
typedef struct {
  int function;
  unsigned long plane_mask;
  unsigned long foreground;
  unsigned long background;
  int line_width;
  int line_style;
  int cap_style;
  int join_style;
  int fill_style;
  int fill_rule;
  int arc_mode;
  Pixmap tile;
  Pixmap stipple;
  int ts_x_origin;
  int ts_y_origin;
  Font font;
  int subwindow_mode;
  Bool graphics_exposures;
  int clip_x_origin;
  int clip_y_origin;
  Pixmap clip_mask;
  int dash_offset;
  char dashes;
} XGCValues;

typedef struct {
  int x, y;
  /* The size inside the border. The outer width is width + 2 * border_width. */
  int width, height;
  int border_width;
  int depth;
  Visual* visual;
  Window root;
#if defined(__cplusplus) || defined(c_plusplus)
  int c_class;
#else
  int class;
#endif
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  Bool save_under;
  Colormap colormap;
  Bool map_installed;
  int map_state;
  long all_event_masks;
  long your_event_mask;
  long do_not_propagate_mask;
  Bool override_redirect;
  Screen* screen;
} XWindowAttributes;

/* Fonts: the per-character metrics are plain ints in this layer. */
typedef struct {
  /* Bearings are measured from the drawing origin, so the inked width is rbearing - lbearing,
     while width is the advance to the next character. With lbearing -1, rbearing 7 and width 6,
     the ink is 8 pixels wide and overlaps both neighbours. */
  int lbearing;
  int rbearing;
  int width;
  int ascent;
  int descent;
  int attributes;
} XCharStruct;

typedef struct {
  Atom name;
  unsigned long card32;
} XFontProp;

typedef struct {
  /* The number to hand to XSetFont or to XGCValues.font; the XFontStruct pointer itself serves the
     measuring calls. */
  Font fid;
  unsigned direction;
  unsigned min_char_or_byte2;
  unsigned max_char_or_byte2;
  unsigned min_byte1;
  unsigned max_byte1;
  Bool all_chars_exist;
  unsigned default_char;
  int n_properties;
  XFontProp* properties;
  XCharStruct min_bounds;
  XCharStruct max_bounds;
  /* In Xlib this may be null, which means that all characters have the metrics of max_bounds. For
     a single-byte font the entry of character c is per_char[c - min_char_or_byte2], after checking
     that c lies within the range. */
  XCharStruct* per_char;
  int ascent;
  int descent;
} XFontStruct;

/* Client-side images. The function table is part of the record but the
 * layer leaves it empty: XGetPixel, XPutPixel and XDestroyImage are plain
 * functions. */
typedef struct _XImage {
  int width, height;
  int xoffset;
  int format;
  char* data;
  int byte_order;
  int bitmap_unit;
  int bitmap_bit_order;
  int bitmap_pad;
  int depth;
  /* The distance from one row to the next, padding included. Ten pixels of 24 bits take 30 bytes,
     but 32 with a bitmap_pad of 32, so step through rows with this value and not with width times
     pixel size. */
  int bytes_per_line;
  /* The storage size of a pixel, which can exceed depth: 24-bit colour is often kept in 32 bits. */
  int bits_per_pixel;
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  XPointer obdata;
  struct funcs {
    struct _XImage* (*create_image)(Display*, Visual*, unsigned int, int, int, char*, unsigned int,
                                    unsigned int, int, int);
    int (*destroy_image)(struct _XImage*);
    unsigned long (*get_pixel)(struct _XImage*, int, int);
    int (*put_pixel)(struct _XImage*, int, int, unsigned long);
    struct _XImage* (*sub_image)(struct _XImage*, int, int, unsigned int, unsigned int);
    int (*add_pixel)(struct _XImage*, long);
  } f;
} XImage;

/* Events. */
typedef struct {
  /* Most event records begin with these five members in this order, so xany can read them before
     the type is examined. XErrorEvent is the exception in layout, and in some records the fifth
     member has another role, such as the owner or requestor of a selection. */
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
} XAnyEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  /* In X this is the state just before the event. The press of button 1 thus comes without
     Button1Mask, and its release comes with it. */
  unsigned int state;
  unsigned int keycode;
  Bool same_screen;
} XKeyEvent;
typedef XKeyEvent XKeyPressedEvent;
typedef XKeyEvent XKeyReleasedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  unsigned int button;
  Bool same_screen;
} XButtonEvent;
typedef XButtonEvent XButtonPressedEvent;
typedef XButtonEvent XButtonReleasedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  char is_hint;
  Bool same_screen;
} XMotionEvent;
typedef XMotionEvent XPointerMovedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  int mode;
  int detail;
  Bool same_screen;
  Bool focus;
  unsigned int state;
} XCrossingEvent;
typedef XCrossingEvent XEnterWindowEvent;
typedef XCrossingEvent XLeaveWindowEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int mode;
  int detail;
} XFocusChangeEvent;
typedef XFocusChangeEvent XFocusInEvent;
typedef XFocusChangeEvent XFocusOutEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  /* One bit per keycode, 32 * 8 = 256 in all. Keycode 38 is bit 6 of byte 4, since 38 = 4 * 8 + 6. */
  char key_vector[32];
} XKeymapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int x, y;
  int width, height;
  /* At least this many Expose events for the same window still follow. A program that repaints
     everything can wait for 0; one that repaints by area must take in each rectangle. */
  int count;
} XExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  int x, y;
  int width, height;
  int count;
  int major_code;
  int minor_code;
} XGraphicsExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  int major_code;
  int minor_code;
} XNoExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int state;
} XVisibilityEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  /* The window on which the event was selected, while the next member is the window it happened
     to. They differ when a parent selects SubstructureNotifyMask. This member, not the next, lies
     where xany.window is read. */
  Window event;
  Window window;
} XDestroyWindowEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  Bool from_configure;
} XUnmapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  Bool override_redirect;
} XMapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  int x, y;
  int width, height;
  int border_width;
  Window above;
  Bool override_redirect;
} XConfigureEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int width, height;
} XResizeRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom atom;
  Time time;
  /* In X, 0 means that the property got a new value and 1 that it was deleted. */
  int state;
} XPropertyEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom selection;
  Time time;
} XSelectionClearEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window owner;
  Window requestor;
  Atom selection;
  Atom target;
  /* The owner stores the converted data in this property of the requestor, then sends it a
     SelectionNotify event naming the property, or None to refuse. Without that answer the
     requestor keeps waiting. */
  Atom property;
  Time time;
} XSelectionRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window requestor;
  Atom selection;
  Atom target;
  Atom property; /* None when the conversion was refused */
  Time time;
} XSelectionEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom message_type;
  /* 8, 16 or 32, which selects b, s or l below. With a 4-byte long each of the three arrays fills
     the same 20 bytes. */
  int format;
  union {
    char b[20];
    short s[10];
    long l[5];
  } data;
} XClientMessageEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int request;
  int first_keycode;
  int count;
} XMappingEvent;

typedef struct {
  int type;
  Display* display;
  XID resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
} XErrorEvent;

typedef union _XEvent {
  int type;
  XAnyEvent xany;
  XKeyEvent xkey;
  XButtonEvent xbutton;
  XMotionEvent xmotion;
  XCrossingEvent xcrossing;
  XFocusChangeEvent xfocus;
  XExposeEvent xexpose;
  XGraphicsExposeEvent xgraphicsexpose;
  XNoExposeEvent xnoexpose;
  XVisibilityEvent xvisibility;
  XDestroyWindowEvent xdestroywindow;
  XUnmapEvent xunmap;
  XMapEvent xmap;
  XConfigureEvent xconfigure;
  XResizeRequestEvent xresizerequest;
  XPropertyEvent xproperty;
  XSelectionClearEvent xselectionclear;
  XSelectionRequestEvent xselectionrequest;
  XSelectionEvent xselection;
  XClientMessageEvent xclient;
  XMappingEvent xmapping;
  XErrorEvent xerror;
  XKeymapEvent xkeymap;
  /* Sets the size of the union: 24 longs are 96 bytes here, more than the largest record,
     XCrossingEvent, which takes 80 in a 64-bit build. A new event record must stay within that to
     keep the size of XEvent. */
  long pad[24];
} XEvent;

/* Display macros, served by the layer through the TSLX functions that the
 * code above the layer also calls by name in both builds. */
#ifdef __cplusplus
}
#endif
#include "tslx.h"
#ifdef __cplusplus
extern "C" {
#endif

/* tslx.h and this header include each other, and the include guards make either order work. The
   macros name functions that are looked up where a macro is used, by which time both headers have
   been read. */
#define DefaultScreen(dpy)           TSLXDefaultScreen(dpy)
#define RootWindow(dpy, scr)         TSLXRootWindow((dpy), (scr))
/* Expands dpy twice, so pass a plain variable; a call such as XOpenDisplay as the argument would
   run twice. */
#define DefaultRootWindow(dpy)       TSLXRootWindow((dpy), TSLXDefaultScreen(dpy))
#define BlackPixel(dpy, scr)         TSLXBlackPixel((dpy), (scr))
#define WhitePixel(dpy, scr)         TSLXWhitePixel((dpy), (scr))
#define DefaultDepth(dpy, scr)       TSLXDefaultDepth((dpy), (scr))
#define DefaultVisual(dpy, scr)      TSLXDefaultVisual((dpy), (scr))
#define DefaultGC(dpy, scr)          TSLXDefaultGC((dpy), (scr))
#define DefaultColormap(dpy, scr)    TSLXDefaultColormap((dpy), (scr))
#define DisplayWidth(dpy, scr)       TSLXDisplayWidth((dpy), (scr))
#define DisplayHeight(dpy, scr)      TSLXDisplayHeight((dpy), (scr))

/* Display, windows and the event queue. */
Status XInitThreads(void);
Display* XOpenDisplay(const char* display_name);
int XCloseDisplay(Display* display);
/* In Xlib, locking works after XInitThreads, which has to come before the other Xlib calls. Every
   lock needs its matching unlock. */
void XLockDisplay(Display* display);
void XUnlockDisplay(Display* display);
int XFlush(Display* display);
/* Waits until the requests sent so far have been handled, which XFlush does not. With discard True
   the events in the queue are thrown away, user input included. */
int XSync(Display* display, Bool discard);
unsigned long XNextRequest(Display* display);
Bool XQueryExtension(Display* display, const char* name, int* major_opcode, int* first_event,
                     int* first_error);
int XFree(void* data);

/* The new window stays invisible until XMapWindow. Select its events first, or the first Expose
   can be missed. */
Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width,
                           unsigned int height, unsigned int border_width, unsigned long border,
                           unsigned long background);
int XMapWindow(Display* display, Window window);
int XUnmapWindow(Display* display, Window window);
int XDestroyWindow(Display* display, Window window);
int XRaiseWindow(Display* display, Window window);
int XMoveWindow(Display* display, Window window, int x, int y);
int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height);
int XMoveResizeWindow(Display* display, Window window, int x, int y, unsigned int width,
                      unsigned int height);
int XStoreName(Display* display, Window window, const char* window_name);
/* Replaces the client's earlier mask for this window and does not add to it, so pass every wanted
   bit each time. */
int XSelectInput(Display* display, Window window, long event_mask);
Status XSetWMProtocols(Display* display, Window window, Atom* protocols, int count);
int XSetWindowBackground(Display* display, Window window, unsigned long background_pixel);
Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes);
Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                    unsigned int* width, unsigned int* height, unsigned int* border_width,
                    unsigned int* depth);

/* XPending returns the number of waiting events without blocking, while XNextEvent blocks on an
   empty queue. A loop with other work to do calls XNextEvent as long as XPending is above 0. */
int XPending(Display* display);
int XNextEvent(Display* display, XEvent* event);
int XPeekEvent(Display* display, XEvent* event);
/* The XCheck calls do not wait: they return False when nothing matches. A match is removed even if
   older events of other kinds stand before it, so the order between kinds is lost. */
Bool XCheckTypedEvent(Display* display, int event_type, XEvent* event);
Bool XCheckTypedWindowEvent(Display* display, Window window, int event_type, XEvent* event);
Bool XCheckMaskEvent(Display* display, long event_mask, XEvent* event);

/* Selections and window properties. There are no predefined atoms: intern
 * "PRIMARY", "CLIPBOARD", "UTF8_STRING", "STRING", "TARGETS" and "ATOM" by
 * name, which gives the same atoms as Xlib's predefined ones natively.
 * Format-32 property data are arrays of long, as in Xlib. */
int XSetSelectionOwner(Display* display, Atom selection, Window owner, Time time);
/* Ask this after XSetSelectionOwner to learn whether the claim succeeded, as a claim with an
   outdated time is ignored. */
Window XGetSelectionOwner(Display* display, Atom selection);
int XConvertSelection(Display* display, Atom selection, Atom target, Atom property,
                      Window requestor, Time time);
/* nelements counts items of the given format, not bytes: three atoms in format 32 are 3, although
   they take 12 bytes here. */
int XChangeProperty(Display* display, Window window, Atom property, Atom type, int format,
                    int mode, const unsigned char* data, int nelements);
/* Offset and length count 32-bit units, whatever the format. Reading 10000 bytes of format 8 with
   long_length 1000 returns 4000 items and leaves bytes_after at 6000; the next read starts at
   offset 1000. Release each returned buffer with XFree. */
int XGetWindowProperty(Display* display, Window window, Atom property, long long_offset,
                       long long_length, Bool delete_property, Atom req_type,
                       Atom* actual_type_return, int* actual_format_return,
                       unsigned long* nitems_return, unsigned long* bytes_after_return,
                       unsigned char** prop_return);
int XDeleteProperty(Display* display, Window window, Atom property);
Status XSendEvent(Display* display, Window window, Bool propagate, long event_mask,
                  XEvent* event_send);

/* Graphics contexts, pixmaps and drawing. */
GC XCreateGC(Display* display, Drawable drawable, unsigned long valuemask, XGCValues* values);
int XChangeGC(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
int XFreeGC(Display* display, GC gc);
int XSetForeground(Display* display, GC gc, unsigned long foreground);
int XSetBackground(Display* display, GC gc, unsigned long background);
int XSetLineAttributes(Display* display, GC gc, unsigned int line_width, int line_style,
                       int cap_style, int join_style);
int XSetFunction(Display* display, GC gc, int function);
int XSetFont(Display* display, GC gc, Font font);
int XSetClipMask(Display* display, GC gc, Pixmap pixmap);
int XSetClipOrigin(Display* display, GC gc, int clip_x_origin, int clip_y_origin);
/* Replaces any earlier clip, and the rectangles are relative to the clip origin. With n at 0
   nothing is drawn at all; to remove clipping, call XSetClipMask with None. */
int XSetClipRectangles(Display* display, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int ordering);

/* A new pixmap has undefined contents, so fill it before copying from it. */
Pixmap XCreatePixmap(Display* display, Drawable drawable, unsigned int width, unsigned int height,
                     unsigned int depth);
/* Each row starts on a new byte and the lowest bit is the leftmost pixel. A bitmap 10 pixels wide
   thus takes 2 bytes per row. */
Pixmap XCreateBitmapFromData(Display* display, Drawable drawable, const char* data,
                             unsigned int width, unsigned int height);
int XFreePixmap(Display* display, Pixmap pixmap);

int XDrawPoint(Display* display, Drawable drawable, GC gc, int x, int y);
int XDrawPoints(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints, int mode);
int XDrawLine(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2);
int XDrawLines(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints, int mode);
/* The outline covers width + 1 by height + 1 pixels: at x 0 with width 10 it touches columns 0 to
   10. XFillRectangle with the same numbers fills columns 0 to 9, so a frame around a filled area
   needs sizes smaller by 1. */
int XDrawRectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XDrawRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n);
int XFillRectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XFillRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n);
int XDrawArc(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillArc(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillPolygon(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints,
                 int shape, int mode);
int XCopyArea(Display* display, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y);
int XClearWindow(Display* display, Window window);
/* A width or height of 0 reaches to the right or bottom edge of the window, so an empty update
   area must be skipped by the caller. */
int XClearArea(Display* display, Window window, int x, int y, unsigned int width,
               unsigned int height, Bool exposures);

/* Fonts and text. */
XFontStruct* XLoadQueryFont(Display* display, const char* name);
int XFreeFont(Display* display, XFontStruct* font_struct);
int XTextWidth(XFontStruct* font_struct, const char* string, int count);
/* y is the baseline and not the top of the text: add the font's ascent to a top edge. Glyph pixels
   alone are painted, whereas XDrawImageString also fills the background behind them. */
int XDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* string,
                int length);
int XDrawImageString(Display* display, Drawable drawable, GC gc, int x, int y,
                     const char* string, int length);

/* Colours, atoms, keysyms and images. */
Status XAllocColor(Display* display, Colormap colormap, XColor* screen_in_out);
int XQueryColor(Display* display, Colormap colormap, XColor* def_in_out);
Status XAllocNamedColor(Display* display, Colormap colormap, const char* color_name,
                        XColor* screen_def_return, XColor* exact_def_return);
/* With only_if_exists True an unknown name gives None, which callers have to check; with False the
   atom is created. */
Atom XInternAtom(Display* display, const char* atom_name, Bool only_if_exists);
char* XGetAtomName(Display* display, Atom atom);
char* XKeysymToString(KeySym keysym);
KeySym XStringToKeysym(const char* string);
KeySym XLookupKeysym(XKeyEvent* key_event, int index);
/* In Xlib the image keeps the data pointer without a copy, and XDestroyImage frees that buffer
   with the record. It must therefore come from the heap, or data must be set to null first. */
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset,
                     char* data, unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line);
XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned int width,
                  unsigned int height, unsigned long plane_mask, int format);
int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y,
              int dest_x, int dest_y, unsigned int width, unsigned int height);

#ifdef __cplusplus
}
#endif

#endif /* TSLX_XLIB_H */
