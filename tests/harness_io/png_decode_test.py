#!/usr/bin/env python3
"""Pattern images from the encoder, decoded by Python's zlib and by pngcheck
when it is installed: every pixel must come back."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
import tslpng  # noqa: E402

SIZES = [(1, 1), (200, 120), (28, 771), (1, 16384), (300, 250)]


def main(tool):
    command = [tool]
    if tool.endswith(".exe"):
        command = [os.path.join(os.environ["TSL_SOURCE_DIR"], "tests/support/run-wine.sh"), tool]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for width, height in SIZES:
            path = os.path.join(tmp, "p%dx%d.png" % (width, height))
            subprocess.run(command + [str(width), str(height), path], check=True, timeout=120,
                           stdin=subprocess.DEVNULL)
            w, h, rows, chunks = tslpng.read(path)
            bad = [(x, y) for y in range(h) for x in range(w)
                   if tslpng.pixel(rows, x, y) != (x % 256, y % 256, (x + y) % 256)]
            ok = (w, h) == (width, height) and chunks == ["IHDR", "IDAT", "IEND"] and not bad
            if shutil.which("pngcheck"):
                check = subprocess.run(["pngcheck", path], capture_output=True, text=True)
                ok = ok and check.returncode == 0
                if check.returncode:
                    print(check.stdout, check.stderr)
            print("%s %dx%d" % ("ok  " if ok else "FAIL", width, height), "bad pixels: %d" % len(bad) if bad else "")
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
