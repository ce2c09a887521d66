/* The layer functions behind Xlib's display macros (DefaultScreen,
 * RootWindow, ...). Code above the layer calls these by name, so it reads the
 * same in both builds: on Windows they are the layer's own, on Linux thin
 * wrappers over the real macros. Include after <X11/Xlib.h>. */
#ifndef TSLX_TSLX_H
#define TSLX_TSLX_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

int TSLXDefaultScreen(Display* display);
Window TSLXRootWindow(Display* display, int screen);
unsigned long TSLXBlackPixel(Display* display, int screen);
unsigned long TSLXWhitePixel(Display* display, int screen);
int TSLXDefaultDepth(Display* display, int screen);
Visual* TSLXDefaultVisual(Display* display, int screen);
GC TSLXDefaultGC(Display* display, int screen);
Colormap TSLXDefaultColormap(Display* display, int screen);
int TSLXDisplayWidth(Display* display, int screen);
int TSLXDisplayHeight(Display* display, int screen);

/* The whole window's pixels, also where it lies off the screen. Call
 * TSLXKeepWindowContents before the window is mapped (1 when the window's
 * contents are kept whole: always on Windows, where every window draws into
 * a back buffer; on Linux when the X server has the Composite extension).
 * TSLXGetWindowImage returns a width x height ZPixmap image of the window
 * from (0, 0), or null; free it with XDestroyImage. */
int TSLXKeepWindowContents(Display* display, Window window);
XImage* TSLXGetWindowImage(Display* display, Window window, int width, int height);

/* Text is UTF-8 in both builds: these draw, measure and read it as its
 * characters (bytes that are not UTF-8 show as U+FFFD). On Windows they are
 * the layer's own XLoadQueryFont, XTextWidth, XDrawString and XLookupString,
 * which already work in UTF-8. On Linux the core fonts of the ISO 10646
 * registry are preferred and the text goes through the 16-bit calls, one
 * XChar2b per character of the Basic Multilingual Plane (characters beyond
 * it become U+FFFD). A font loaded through TSLXLoadQueryFont there measures
 * and draws the characters it has no glyph for (CJK in the misc-fixed faces)
 * in a fallback face of its pixel size when the X server has one; drawing
 * finds the font by the GC's font id and leaves the GC's font as it was.
 * TSLXLoadQueryFont: an XLFD that leaves its registry open (ends in '*')
 * is tried with the registry "iso10646-1" first, then as given. On Linux a
 * font the X server does not have is replaced by the nearest one it lists
 * (the same pixel size where it has one), with a warning on standard error
 * naming both; it fails only on a server without any font.
 * TSLXTextPrefixWidths fills widths[0..count]: widths[i] is the width of
 * the characters that end at or before byte i, so at every character
 * boundary the width of that prefix, in one walk over the text; a zero
 * byte ends the text, as it does for the other calls.
 * TSLXLookupString: as XLookupString, but the text is always UTF-8; on
 * Linux the keysym's own character when it has one, so that a key gives
 * its character whatever the locale. */
XFontStruct* TSLXLoadQueryFont(Display* display, const char* name);
int TSLXTextWidth(XFontStruct* font, const char* text, int count);
void TSLXTextPrefixWidths(XFontStruct* font, const char* text, int count, int* widths);
int TSLXDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* text, int count);
int TSLXLookupString(XKeyEvent* event, char* buffer, int size, KeySym* keysym);

#ifdef __cplusplus
}
#endif

#endif /* TSLX_TSLX_H */
