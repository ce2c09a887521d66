#!/usr/bin/env python3
"""Pattern images from the encoder, decoded by Python's zlib and by pngcheck
when it is installed: every pixel must come back."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
import tslpng  # noqa: E402
import tslrun  # noqa: E402

SIZES = [(1, 1), (200, 120), (28, 771), (1, 16384), (300, 250)]


def main(tool):
    check = tslrun.Checks()
    with tslrun.TempDir("tsl-png-decode") as tmp:
        for width, height in SIZES:
            name = "%dx%d" % (width, height)
            path = os.path.join(tmp, "p%s.png" % name)
            subprocess.run(tslrun.command(tool, [str(width), str(height), path]), check=True, timeout=120,
                           stdin=subprocess.DEVNULL)
            w, h, rows, chunks = tslpng.read(path)
            check(name + ": size and chunks", ((w, h), chunks) == ((width, height), ["IHDR", "IDAT", "IEND"]),
                  ((w, h), chunks))
            bad = [(x, y) for y in range(h) for x in range(w)
                   if tslpng.pixel(rows, x, y) != (x % 256, y % 256, (x + y) % 256)]
            check(name + ": every pixel", not bad, "%d bad pixels, the first at %s" % (len(bad), bad[:1]))
            if shutil.which("pngcheck"):
                result = subprocess.run(["pngcheck", path], capture_output=True, text=True)
                check(name + ": pngcheck", result.returncode == 0, result.stdout + result.stderr)
    return check.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
