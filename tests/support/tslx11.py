"""A tiny Xlib client for the end-to-end tests, through ctypes and the
system's libX11: reads window pixels and properties, waits for a window's
picture, draws a marker into a window, maps a window over another and sends
the window manager's close request; and xdotool, for the events a person
makes. It works the same for the native program and for the Windows one
under wine, because both show ordinary X windows on the test's display."""
import ctypes
import ctypes.util
import os
import subprocess
import time

import tslrun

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
_xlib.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                     Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_xlib.XGetSelectionOwner.restype = Window
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]

# A window that vanishes between a search and a request must not end the test
# process through Xlib's default error handler.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_xlib.XSetErrorHandler(_ERROR_HANDLER)

ZPixmap = 2
AllPlanes = 0xFFFFFFFF
ClientMessage = 33
AnyPropertyType = 0

# How long a window's picture must stay the same before a wait takes it as
# drawn: a frame is drawn in a few milliseconds, so a picture unchanged over
# several captures this far apart is one the program has finished drawing.
QUIET_SECONDS = 0.15


class Picture:
    """The pixels of a window (or of a part of one) as one capture gave them.
    It reads as the list of rows of (r, g, b) tuples that the tests index
    (picture[y][x]); equality, crop and pixel work on the bytes, so that a
    wait can compare captures quickly."""

    def __init__(self, width, height, data):
        self.width, self.height = width, height
        self.data = data  # 4 bytes a pixel: blue, green, red, 0
        self._rows = None
        # Rows are made into tuples only when a test reads them, and once:
        # most checks read a few rows of a picture, and a whole window's
        # tuples cost more than its capture.
        self._row_cache = {}

    def pixel(self, x, y):
        at = 4 * (y * self.width + x)
        return self.data[at + 2], self.data[at + 1], self.data[at]

    def crop(self, x, y, width, height):
        stride = 4 * self.width
        data = b"".join(self.data[row * stride + 4 * x:row * stride + 4 * (x + width)] for row in range(y, y + height))
        return Picture(width, height, data)

    def _row(self, y):
        row = self._row_cache.get(y)
        if row is None:
            stride = 4 * self.width
            at = y * stride
            data = self.data[at:at + stride]
            row = self._row_cache[y] = list(zip(data[2::4], data[1::4], data[0::4]))
        return row

    @property
    def rows(self):
        if self._rows is None:
            self._rows = [self._row(y) for y in range(self.height)]
        return self._rows

    def __len__(self):
        return self.height

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self._row(y) for y in range(*index.indices(self.height))]
        if index < 0:
            index += self.height
        if not 0 <= index < self.height:
            raise IndexError("picture row out of range")
        return self._row(index)

    def __eq__(self, other):
        if isinstance(other, Picture):
            return (self.width, self.height, self.data) == (other.width, other.height, other.data)
        return self.rows == other

    def __ne__(self, other):
        return not self == other

    __hash__ = None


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

    def capture(self, window, x=0, y=0, width=None, height=None):
        """The window's pixels as shown now (the screen's, where another
        window lies over it), as a Picture; None when the window cannot be
        read (it is gone, or changed its size meanwhile)."""
        if width is None or height is None:
            geometry = self.geometry(window)
            if geometry is None:
                return None
            width = geometry[2] - x if width is None else width
            height = geometry[3] - y if height is None else height
        pointer = _xlib.XGetImage(self.handle, window, x, y, width, height, AllPlanes, ZPixmap)
        if not pointer:
            return None
        image = pointer.contents
        width, height, stride, bits = image.width, image.height, image.bytes_per_line, image.bits_per_pixel
        try:
            if bits != 32:
                raise RuntimeError("unexpected %d bits per pixel" % bits)
            raw = ctypes.string_at(image.data, stride * height)
        finally:
            _xlib.XFree(image.data)
            _xlib.XFree(pointer)
        if stride != 4 * width:
            raw = b"".join(raw[row * stride:row * stride + 4 * width] for row in range(height))
        # 32-bit TrueColor pixels, least significant byte first: blue, green,
        # red and a byte that is not part of the colour.
        data = bytearray(raw)
        data[3::4] = bytes(len(data) // 4)
        return Picture(width, height, bytes(data))

    def image(self, window, x=0, y=0, width=None, height=None):
        """The window's pixels as a Picture, which reads as a list of rows
        of (r, g, b) tuples."""
        picture = self.capture(window, x, y, width, height)
        if picture is None:
            raise RuntimeError("XGetImage failed on window 0x%x" % window)
        return picture

    def wait_picture(self, window, test=None, area=None, timeout=10, what="the window's picture",
                     quiet=QUIET_SECONDS):
        """Captures the window (or area, (x, y, width, height) of it) until
        a picture has stayed the same for quiet seconds and test(picture)
        holds for it, and returns that Picture: a picture the program has
        finished drawing that shows what the test waits for. Without test,
        the first picture that stays the same. Raises AssertionError when
        timeout seconds pass first."""
        area = area or ()
        state = {"picture": None, "since": 0.0, "verdict": None, "captures": 0}

        def settled():
            picture = self.capture(window, *area)
            state["captures"] += 1
            now = time.monotonic()
            if picture is None or picture != state["picture"]:
                state.update(picture=picture, since=now, verdict=None)
                return None
            if now - state["since"] < quiet:
                return None
            if state["verdict"] is None:
                state["verdict"] = bool(test(picture)) if test else True
            return picture if state["verdict"] else None

        def detail():
            picture = state["picture"]
            if picture is None:
                return "no picture could be captured"
            if state["verdict"] is None:
                shown = "had not stayed the same for %.2f s" % quiet
            else:
                shown = "showed it" if state["verdict"] else "did not show it"
            return "%d captures; the last picture (%dx%d, the same for %.2f s) %s" % (
                state["captures"], picture.width, picture.height, time.monotonic() - state["since"], shown)
        return tslrun.wait_for(settled, timeout, what, detail)

    def property(self, window, name):
        """A window property of format 32 as a list of numbers, of format 8
        as bytes; None when the window has no such property."""
        atom = _xlib.XInternAtom(self.handle, name.encode(), 1)
        if not atom:
            return None
        kind, size, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if _xlib.XGetWindowProperty(self.handle, window, atom, 0, 1 << 24, 0, AnyPropertyType, ctypes.byref(kind),
                                    ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                                    ctypes.byref(data)) != 0 or not kind.value:
            if data:
                _xlib.XFree(data)
            return None
        try:
            if size.value == 32:
                # Format 32 arrives as C longs, whatever their width.
                return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
            return ctypes.string_at(data, count.value * size.value // 8)
        finally:
            _xlib.XFree(data)

    def wait_property(self, window, name, test=lambda value: value is not None, timeout=10, what=None):
        """Reads the property until test(value) holds and returns the value."""
        box = {}

        def check():
            box["value"] = self.property(window, name)
            return test(box["value"]) and [box["value"]]
        return tslrun.wait_for(check, timeout, what or "property %s of window 0x%x" % (name, window),
                               lambda: "last %r" % (box.get("value"),))[0]

    def selection_owner(self, name):
        """The window that owns the selection (PRIMARY, CLIPBOARD), or 0."""
        return _xlib.XGetSelectionOwner(self.handle, _xlib.XInternAtom(self.handle, name.encode(), 0))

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
