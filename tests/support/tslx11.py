"""A tiny Xlib client for the end-to-end tests, through ctypes and the
system's libX11: reads window pixels, draws a marker into a window, maps a
window over another and sends the window manager's close request; and
xdotool, for the events a person makes. It works the same for the native
program and for the Windows one under wine, because both show ordinary X
windows on the test's display."""
import ctypes
import ctypes.util
import os
import subprocess

_xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = Atom
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetImage.restype = ctypes.POINTER(XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_ulong, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XCreateGC.restype = ctypes.c_void_p
_xlib.XCreateGC.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_void_p]
_xlib.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_xlib.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
_xlib.XFillRectangle.argtypes = [ctypes.c_void_p, Window, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint]
_xlib.XCreateSimpleWindow.restype = Window
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XMapRaised.argtypes = [ctypes.c_void_p, Window]
_xlib.XUnmapWindow.argtypes = [ctypes.c_void_p, Window]
_xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(Window)]
_xlib.XSetWindowBackground.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p

# A window that vanishes between a search and a request must not end the test
# process through Xlib's default error handler.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_xlib.XSetErrorHandler(_ERROR_HANDLER)

ZPixmap = 2
AllPlanes = 0xFFFFFFFF
ClientMessage = 33


class Display:
    def __init__(self, name=None):
        self.handle = _xlib.XOpenDisplay(name.encode() if name else None)
        if not self.handle:
            raise RuntimeError("cannot open display %r" % (name or os.environ.get("DISPLAY")))
        self.root = _xlib.XDefaultRootWindow(self.handle)

    def close(self):
        _xlib.XCloseDisplay(self.handle)

    def sync(self):
        _xlib.XSync(self.handle, 0)

    def geometry(self, window):
        """(x, y, width, height) of the window on the root, or None."""
        attributes = XWindowAttributes()
        if not _xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _xlib.XTranslateCoordinates(self.handle, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                    ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def mapped(self, window):
        attributes = XWindowAttributes()
        return bool(_xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes))) and \
            attributes.map_state == 2

    def image(self, window, x=0, y=0, width=None, height=None):
        """The window's pixels as a list of rows of (r, g, b) tuples."""
        if width is None or height is None:
            _, _, w, h = self.geometry(window)
            width, height = w - x if width is None else width, h - y if height is None else height
        pointer = _xlib.XGetImage(self.handle, window, x, y, width, height, AllPlanes, ZPixmap)
        if not pointer:
            raise RuntimeError("XGetImage failed on window 0x%x" % window)
        image = pointer.contents
        if image.bits_per_pixel != 32:
            raise RuntimeError("unexpected %d bits per pixel" % image.bits_per_pixel)
        raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        rows = []
        for row in range(image.height):
            line = raw[row * image.bytes_per_line:row * image.bytes_per_line + 4 * image.width]
            # 32-bit TrueColor pixels, least significant byte first: blue, green, red, pad.
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        _xlib.XFree(image.data)
        _xlib.XFree(pointer)
        return rows

    def fill(self, window, x, y, width, height, pixel):
        """Draws a rectangle straight into another client's window."""
        gc = _xlib.XCreateGC(self.handle, window, 0, None)
        _xlib.XSetForeground(self.handle, gc, pixel)
        _xlib.XFillRectangle(self.handle, window, gc, x, y, width, height)
        _xlib.XFreeGC(self.handle, gc)
        self.sync()

    def set_background(self, window, pixel):
        """Changes another client's window background: what the server paints
        into exposed areas and what that client's XClearWindow paints."""
        _xlib.XSetWindowBackground(self.handle, window, pixel)
        self.sync()

    def cover(self, x, y, width, height, pixel=0x00FF00):
        """Maps a plain window at root coordinates and returns it."""
        window = _xlib.XCreateSimpleWindow(self.handle, self.root, x, y, width, height, 0, 0, pixel)
        _xlib.XMapRaised(self.handle, window)
        self.sync()
        return window

    def uncover(self, window):
        _xlib.XUnmapWindow(self.handle, window)
        _xlib.XDestroyWindow(self.handle, window)
        self.sync()

    def send_delete(self, window):
        """What a window manager sends when the user closes the window."""
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = _xlib.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = _xlib.XInternAtom(self.handle, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        _xlib.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        self.sync()


def xdotool(*args, display=None, check=True):
    """Runs xdotool with args on the test's display (or on display) and
    returns what it printed; with check, a failure raises."""
    env = dict(os.environ, DISPLAY=display) if display else None
    result = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr))
    return result.stdout
