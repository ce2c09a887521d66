"""Reads the icon's pictures the way the systems that show them do, sharing
no code with the tools that made them (the rows of a PNG are unfiltered by
the tests' own reader, tslpng): PNG files (RGBA, every filter type),
the entries of a Windows .ico (and the same bodies inside an .exe's RT_ICON
resources), and X's _NET_WM_ICON property. Every picture comes back as
(width, height, pixels) with pixels a list of (r, g, b, a) tuples, row by
row from the top."""
import struct
import zlib

from tslpng import PngError, _unfilter


class ImageError(PngError):
    pass


def png_from_bytes(data):
    """An 8-bit RGB, RGBA, grey or grey+alpha PNG without interlacing."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ImageError("no PNG signature")
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ImageError("bad CRC in %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise ImageError("no IHDR")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ImageError("unsupported PNG layout %r" % (header,))
    pixels = []
    for row in _unfilter(zlib.decompress(idat), width, height, channels):
        for x in range(width):
            p = row[x * channels:(x + 1) * channels]
            if channels == 1:
                pixels.append((p[0], p[0], p[0], 255))
            elif channels == 2:
                pixels.append((p[0], p[0], p[0], p[1]))
            elif channels == 3:
                pixels.append((p[0], p[1], p[2], 255))
            else:
                pixels.append(tuple(p))
    return width, height, pixels


def png(path):
    with open(path, "rb") as f:
        return png_from_bytes(f.read())


def icon_body(data):
    """One icon image as an .ico entry or an RT_ICON resource holds it:
    a PNG, or a DIB of 32 bits (BGRA, rows from the bottom, twice the
    height for the AND mask, which 32-bit images do not need)."""
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return png_from_bytes(data)
    size, width, double_height, planes, bits = struct.unpack("<IiiHH", data[:16])
    if size != 40 or bits != 32:
        raise ImageError("icon DIB of %d bits with a header of %d bytes" % (bits, size))
    height = double_height // 2
    stride = width * 4
    rows = []
    for y in range(height):
        line = data[size + y * stride:size + (y + 1) * stride]
        rows.append([(line[x * 4 + 2], line[x * 4 + 1], line[x * 4], line[x * 4 + 3]) for x in range(width)])
    rows.reverse()
    return width, height, [p for row in rows for p in row]


def ico(path):
    """The images of an .ico file, as {(width, height): image}."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ImageError("not an icon file")
    images = {}
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        image = icon_body(data[offset:offset + length])
        if (image[0], image[1]) != (w or 256, h or 256):
            raise ImageError("entry %d says %dx%d, holds %dx%d" % (i, w, h, image[0], image[1]))
        images[(image[0], image[1])] = image
    return images


def net_wm_icon(cardinals):
    """The images of an _NET_WM_ICON property (width, height, then ARGB
    words), as {(width, height): image}."""
    images, at = {}, 0
    while at + 2 <= len(cardinals):
        width, height = cardinals[at], cardinals[at + 1]
        words = cardinals[at + 2:at + 2 + width * height]
        at += 2 + width * height
        images[(width, height)] = (width, height, [((w >> 16) & 255, (w >> 8) & 255, w & 255, (w >> 24) & 255)
                                                   for w in words])
    return images


def difference(a, b):
    """The mean difference per channel (0-255) of two pictures of one size,
    colours weighted by coverage, so that the colour of an invisible pixel
    counts for nothing; None when the sizes differ."""
    if (a[0], a[1]) != (b[0], b[1]):
        return None
    total = 0
    for p, q in zip(a[2], b[2]):
        for c in range(3):
            total += abs(p[c] * p[3] - q[c] * q[3]) / 255
        total += abs(p[3] - q[3])
    return total / (4 * len(a[2]))


def distinct_colours(image):
    return len(set(p[:3] for p in image[2] if p[3] > 0))
