#!/usr/bin/env python3
"""The icon's sources: the SVG is the picture, and the PNGs and the .ico
beside it must be what packaging/icons/render.sh makes of it now. A PNG
left from an older SVG, a missing size or an .ico that was not remade all
fail here, before any package ships them."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import icon_images  # noqa: E402
import tslrun  # noqa: E402

icons = sys.argv[1]
check = tslrun.Checks()

PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]  # the hicolor sizes the install puts in place
ICO_SIZES = [16, 24, 32, 48, 64, 256]
WINDOW_ICON_SIZES = [16, 32, 48, 64]  # _NET_WM_ICON of the native window (app/CMakeLists.txt)
# Mean difference per channel (0-255) still taken for the same picture: the
# .ico stores 8-bit colours of the PNGs as they are, and a new rendering by
# the same rsvg-convert gives the same pixels; a changed colour or shape
# moves it far above this.
TOLERANCE = 1.0

svg = os.path.join(icons, "heapscout.svg")
root = ElementTree.parse(svg).getroot()
check.equal("SVG root", root.tag, "{http://www.w3.org/2000/svg}svg")
view_box = root.get("viewBox", "").split()
check("SVG square", len(view_box) == 4 and view_box[2] == view_box[3], view_box)

names = sorted(os.listdir(os.path.join(icons, "png")))
check.equal("PNG files", names, sorted("heapscout-%d.png" % s for s in PNG_SIZES))

work = tslrun.TempDir("heapscout-icon-").path
try:
    pngs = {}
    for size in PNG_SIZES:
        path = os.path.join(icons, "png", "heapscout-%d.png" % size)
        if not os.path.exists(path):
            continue
        image = pngs[size] = icon_images.png(path)
        check.equal("size of %s" % os.path.basename(path), image[:2], (size, size))
        fresh = os.path.join(work, "%d.png" % size)
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg, "-o", fresh], check=True)
        diff = icon_images.difference(image, icon_images.png(fresh))
        check("%d px rendered from the SVG as it is now (difference %s)" % (size, diff),
              diff is not None and diff <= TOLERANCE)
    # A picture and not a blank square: the heap's colours, the lens, the tile.
    check("32 px has its colours", 32 in pngs and icon_images.distinct_colours(pngs[32]) >= 20,
          32 in pngs and icon_images.distinct_colours(pngs[32]))
    check("corners transparent", 256 in pngs and pngs[256][2][0][3] == 0 and pngs[256][2][-1][3] == 0)

    entries = icon_images.ico(os.path.join(icons, "heapscout.ico"))
    check.equal(".ico sizes", sorted(w for w, _ in entries), ICO_SIZES)
    for size in ICO_SIZES:
        if (size, size) in entries and size in pngs:
            diff = icon_images.difference(entries[(size, size)], pngs[size])
            check("%d px of the .ico is the PNG (difference %s)" % (size, diff), diff is not None and diff <= TOLERANCE)
    # The window's own icon: the PNGs' pixels exactly, as straight RGBA.
    for size in WINDOW_ICON_SIZES:
        path = os.path.join(icons, "rgba", "heapscout-%d.rgba" % size)
        with open(path, "rb") as f:
            data = f.read()
        want = bytes(b for pixel in pngs[size][2] for b in pixel) if size in pngs else b""
        check("%s is the %d px PNG" % (os.path.basename(path), size), data == want, (len(data), len(want)))
finally:
    tslrun.remove_tree(work)

sys.exit(check.finish())
