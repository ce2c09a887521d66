/* X.h - the protocol-level types and constants of the display layer.
 *
 * Every identifier is a 32-bit unsigned value; the layer runs on the LLP64
 * Windows ABI, where `unsigned long` is exactly that, so the identifiers keep
 * Xlib's spelling and code written against Xlib compiles unchanged. */
#ifndef TSLX_X_H
#define TSLX_X_H

#define X_PROTOCOL 11
#define X_PROTOCOL_REVISION 0

/* These are plain aliases of one integer type, so the compiler accepts a Pixmap where a Window is
   meant, and C++ cannot overload on them. */
typedef unsigned long XID;
typedef unsigned long Mask;
typedef unsigned long Atom;
typedef unsigned long VisualID;
typedef unsigned long Time;

typedef XID Window;
/* Drawable is the argument type of calls that take either a Window or a Pixmap. */
typedef XID Drawable;
typedef XID Font;
typedef XID Pixmap;
typedef XID Cursor;
typedef XID Colormap;
typedef XID GContext;
typedef XID KeySym;

/* A KeyCode is one byte and names a physical key, while a KeySym names the symbol on it. Storing a
   KeySym here would cut it: 0xFF50 becomes 0x50. */
typedef unsigned char KeyCode;

#ifdef __cplusplus
/* Stops the build where unsigned long is 8 bytes, as on 64-bit Linux. C++ and C spell the check
   differently, hence the two branches. */
static_assert(sizeof(XID) == 4, "Xlib identifiers must be 32 bits wide");
#else
_Static_assert(sizeof(XID) == 4, "Xlib identifiers must be 32 bits wide");
#endif

/* Reserved resource and constant definitions. */
#define None            0L
/* Several names here share the value 0 or 1, so a value has a meaning only together with the
   argument or field it is used in. */
#define ParentRelative  1L
#define CopyFromParent  0L
#define PointerWindow   0L
#define InputFocus      1L
#define PointerRoot     1L
#define AnyPropertyType 0L
#define AnyKey          0L
#define AnyButton       0L
#define AllTemporary    0L
#define CurrentTime     0L
#define NoSymbol        0L

/* Input event masks. */
#define NoEventMask              0L
/* Mask bits and event types are numbered separately: KeyPressMask is bit 0 but KeyPress is 2. A
   mask therefore cannot be made by shifting 1 by an event type, and one mask can select several
   types, as StructureNotifyMask does. */
#define KeyPressMask             (1L << 0)
#define KeyReleaseMask           (1L << 1)
#define ButtonPressMask          (1L << 2)
#define ButtonReleaseMask        (1L << 3)
#define EnterWindowMask          (1L << 4)
#define LeaveWindowMask          (1L << 5)
#define PointerMotionMask        (1L << 6)
#define PointerMotionHintMask    (1L << 7)
#define Button1MotionMask        (1L << 8)
#define Button2MotionMask        (1L << 9)
#define Button3MotionMask        (1L << 10)
#define Button4MotionMask        (1L << 11)
#define Button5MotionMask        (1L << 12)
#define ButtonMotionMask         (1L << 13)
#define KeymapStateMask          (1L << 14)
#define ExposureMask             (1L << 15)
#define VisibilityChangeMask     (1L << 16)
#define StructureNotifyMask      (1L << 17)
#define ResizeRedirectMask       (1L << 18)
#define SubstructureNotifyMask   (1L << 19)
#define SubstructureRedirectMask (1L << 20)
#define FocusChangeMask          (1L << 21)
#define PropertyChangeMask       (1L << 22)
#define ColormapChangeMask       (1L << 23)
#define OwnerGrabButtonMask      (1L << 24)

/* Event types. */
#define KeyPress          2
/* Types start at 2 because the X protocol keeps 0 and 1 for errors and replies. */
#define KeyRelease        3
#define ButtonPress       4
#define ButtonRelease     5
#define MotionNotify      6
#define EnterNotify       7
#define LeaveNotify       8
#define FocusIn           9
#define FocusOut          10
#define KeymapNotify      11
#define Expose            12
#define GraphicsExpose    13
#define NoExpose          14
#define VisibilityNotify  15
#define CreateNotify      16
#define DestroyNotify     17
#define UnmapNotify       18
#define MapNotify         19
#define MapRequest        20
#define ReparentNotify    21
#define ConfigureNotify   22
#define ConfigureRequest  23
#define GravityNotify     24
#define ResizeRequest     25
#define CirculateNotify   26
#define CirculateRequest  27
#define PropertyNotify    28
#define SelectionClear    29
#define SelectionRequest  30
#define SelectionNotify   31
#define ColormapNotify    32
#define ClientMessage     33
#define MappingNotify     34
#define GenericEvent      35
/* One more than the highest type, so a table of LASTEvent entries can be indexed by any type
   above. */
#define LASTEvent         36

/* Key and button modifier masks. */
#define ShiftMask   (1 << 0)
#define LockMask    (1 << 1)
#define ControlMask (1 << 2)
#define Mod1Mask    (1 << 3)
#define Mod2Mask    (1 << 4)
#define Mod3Mask    (1 << 5)
#define Mod4Mask    (1 << 6)
#define Mod5Mask    (1 << 7)
/* Button n has the bit 1 << (n + 7): Button3 gives 1 << 10, which is Button3Mask. This holds for
   buttons 1 to 5. */
#define Button1Mask (1 << 8)
#define Button2Mask (1 << 9)
#define Button3Mask (1 << 10)
#define Button4Mask (1 << 11)
#define Button5Mask (1 << 12)
#define AnyModifier (1 << 15)

#define Button1 1
#define Button2 2
#define Button3 3
#define Button4 4
#define Button5 5

/* Notify detail and mode values. */
#define NotifyNormal       0
#define NotifyGrab         1
#define NotifyUngrab       2
#define NotifyWhileGrabbed 3
/* Goes with the is_hint field of a MotionNotify event, not with the modes above, although it
   equals NotifyGrab. */
#define NotifyHint         1

/* VisibilityNotify states. */
#define VisibilityUnobscured        0
#define VisibilityPartiallyObscured 1
#define VisibilityFullyObscured     2

/* Property modes. */
#define PropModeReplace 0
#define PropModePrepend 1
#define PropModeAppend  2

/* The state of a PropertyNotify event. */
#define PropertyNewValue 0
#define PropertyDelete   1

/* Status codes. */
#define Success 0

/* Error codes, which the layer returns from the calls that report one
 * (XGetWindowProperty) instead of raising an X error. */
#define BadRequest  1
/* Success is 0, so a nonzero result means failure here, the reverse of Xlib's Status calls, where
   zero means failure. */
#define BadValue    2
#define BadWindow   3
#define BadPixmap   4
#define BadAtom     5
#define BadCursor   6
#define BadFont     7
#define BadMatch    8
#define BadDrawable 9
#define BadAccess   10
#define BadAlloc    11

/* Window classes and map states. */
#define InputOutput  1
#define InputOnly    2
#define IsUnmapped   0
/* The window is mapped but one of its ancestors is not, so it cannot be seen. TSLXGetWindowImage
   names the window's pixmap only for IsViewable. */
#define IsUnviewable 1
#define IsViewable   2

/* Window attribute value-mask bits. */
#define CWBackPixmap       (1L << 0)
/* Each bit says that one field of the attributes structure is filled in. A field whose bit is
   missing from the value mask is ignored, whatever it holds. */
#define CWBackPixel        (1L << 1)
#define CWBorderPixmap     (1L << 2)
#define CWBorderPixel      (1L << 3)
#define CWBitGravity       (1L << 4)
#define CWWinGravity       (1L << 5)
#define CWBackingStore     (1L << 6)
#define CWBackingPlanes    (1L << 7)
#define CWBackingPixel     (1L << 8)
#define CWOverrideRedirect (1L << 9)
#define CWSaveUnder        (1L << 10)
#define CWEventMask        (1L << 11)
#define CWDontPropagate    (1L << 12)
#define CWColormap         (1L << 13)
#define CWCursor           (1L << 14)

/* Gravity. */
#define ForgetGravity    0
/* Values 1 to 9 run row by row over a three by three grid: (g - 1) / 3 is the row and (g - 1) % 3
   the column, so EastGravity, 6, gives row 1 and column 2. */
#define NorthWestGravity 1
#define NorthGravity     2
#define NorthEastGravity 3
#define WestGravity      4
#define CenterGravity    5
#define EastGravity      6
#define SouthWestGravity 7
#define SouthGravity     8
#define SouthEastGravity 9
#define StaticGravity    10

/* Graphics functions. */
#define GXclear        0x0
/* Each value is a truth table of source and destination bits. Bit 0 is the result for 1 and 1, bit
   1 for source 1 and destination 0, bit 2 for source 0 and destination 1, bit 3 for 0 and 0. GXxor
   is 6 because bits 1 and 2 are set. */
#define GXand          0x1
#define GXandReverse   0x2
#define GXcopy         0x3
#define GXandInverted  0x4
#define GXnoop         0x5
#define GXxor          0x6
#define GXor           0x7
#define GXnor          0x8
#define GXequiv        0x9
#define GXinvert       0xa
#define GXorReverse    0xb
#define GXcopyInverted 0xc
#define GXorInverted   0xd
#define GXnand         0xe
#define GXset          0xf

/* Line, cap, join, fill and arc styles. */
#define LineSolid      0
#define LineOnOffDash  1
#define LineDoubleDash 2
/* Like CapButt, except that the final endpoint of a thin line is not drawn, so joined segments
   under GXxor do not cancel their shared pixel. */
#define CapNotLast     0
#define CapButt        1
#define CapRound       2
#define CapProjecting  3
#define JoinMiter      0
#define JoinRound      1
#define JoinBevel      2
#define FillSolid          0
#define FillTiled          1
#define FillStippled       2
#define FillOpaqueStippled 3
#define EvenOddRule 0
#define WindingRule 1
#define ClipByChildren   0
#define IncludeInferiors 1
#define Unsorted 0
/* The orderings are a promise by the caller about its clip rectangles, each stricter than the one
   before. */
#define YSorted  1
#define YXSorted 2
#define YXBanded 3
#define CoordModeOrigin   0
/* Each point after the first is an offset from the one before: (10, 10) then (5, 0) ends at (15,
   10). */
#define CoordModePrevious 1
#define Complex   0
/* The shape values are also the caller's promise about a polygon; Complex is the one that promises
   nothing. */
#define Nonconvex 1
#define Convex    2
#define ArcChord    0
#define ArcPieSlice 1

/* GC value-mask bits. */
#define GCFunction          (1L << 0)
#define GCPlaneMask         (1L << 1)
#define GCForeground        (1L << 2)
#define GCBackground        (1L << 3)
#define GCLineWidth         (1L << 4)
#define GCLineStyle         (1L << 5)
#define GCCapStyle          (1L << 6)
#define GCJoinStyle         (1L << 7)
#define GCFillStyle         (1L << 8)
#define GCFillRule          (1L << 9)
#define GCTile              (1L << 10)
#define GCStipple           (1L << 11)
#define GCTileStipXOrigin   (1L << 12)
#define GCTileStipYOrigin   (1L << 13)
#define GCFont              (1L << 14)
#define GCSubwindowMode     (1L << 15)
#define GCGraphicsExposures (1L << 16)
#define GCClipXOrigin       (1L << 17)
#define GCClipYOrigin       (1L << 18)
#define GCClipMask          (1L << 19)
#define GCDashOffset        (1L << 20)
#define GCDashList          (1L << 21)
#define GCArcMode           (1L << 22)
/* A bit number, not a mask: it is the shift of GCArcMode, so a loop over the bits must include 22. */
#define GCLastBit           22

/* Font direction. */
#define FontLeftToRight 0
#define FontRightToLeft 1

/* Image formats and byte orders. */
#define XYBitmap 0
#define XYPixmap 1
/* Holds whole pixels one after another, where XYPixmap stores the image plane by plane. The window
   capture asks for this format. */
#define ZPixmap  2
#define LSBFirst 0
#define MSBFirst 1

/* Colour flags. */
#define DoRed   (1 << 0)
#define DoGreen (1 << 1)
#define DoBlue  (1 << 2)

/* Visual classes. */
#define StaticGray  0
#define GrayScale   1
#define StaticColor 2
#define PseudoColor 3
/* The pixel value itself carries the red, green and blue bits, at the places given by the visual's
   masks. */
#define TrueColor   4
#define DirectColor 5

#endif /* TSLX_X_H */
