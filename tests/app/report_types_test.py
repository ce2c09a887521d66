#!/usr/bin/env python3
"""heapscout-report --types and --treemap run as a real executable (under
wine for the .exe). --types: the totals per type of a fixture tree in text,
JSON and CSV against totals summed independently with os.walk and the Type
column's rule, for both walks. --treemap: the picture's size, its colours
(the largest type's tiles in the theme's first series colour), the bad
geometries (status 2) and a FILE that cannot be written (status 1, nothing
left beside it, an existing file kept)."""
import csv
import io
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslpng  # noqa: E402
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()

# (path, size): a type in upper and lower case, a name without a dot in a
# folder with one, a name that starts with its dot, a type longer than the
# 31 bytes the Type column keeps.
FILES = [
    ("a/big.ISO", 900000), ("a/b/two.iso", 100000), ("a/b.d/Makefile", 30000), ("c/.bashrc", 20000),
    ("c/x.tar.gz", 250000), ("c/y.gz", 50000), ("d/" + "n." + "e" * 40, 7000), ("d/e/f/deep.txt", 1000),
    ("d/e/f/more.txt", 2000), ("README", 500), ("empty.txt", 0),
]


def type_of(path):
    """The Type column's rule, written again: after the last dot of the
    name, lower case, at most 31 bytes; "(none)" without a dot."""
    name = path.rsplit("/", 1)[-1]
    if "." not in name:
        return "(none)"
    return name.rsplit(".", 1)[1][:31].lower()


def human(size):
    value, unit = float(size), 0
    units = ["B", "KiB", "MiB", "GiB", "TiB"]
    while value >= 1024 and unit < 4:
        value /= 1024
        unit += 1
    return "%.1f %s" % (value, units[unit])


def totals(root):
    found = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            entry = found.setdefault(type_of(path.replace(os.sep, "/")), [0, 0])
            entry[0] += os.path.getsize(path)
            entry[1] += 1
    return sorted(((t, s, n) for t, (s, n) in found.items()), key=lambda row: (-row[1], row[0]))


with tslrun.TempDir() as temp:
    root = temp.join("tree")
    tslrun.make_tree(root, [(path, size, 3600) for path, size in FILES])
    want = totals(root)
    whole = sum(size for _, size in FILES)
    for walk in ([], ["--sequential"]):
        label = "sequential" if walk else "parallel"
        for n in (3, 100):
            r = runner.run(exe, walk + ["--types", root, str(n)])
            lines = ["TYPES %s N=%d" % (root, n)]
            for kind, size, files in want[:n]:
                count = "%d file%s" % (files, "" if files == 1 else "s")
                lines.append("%-10s %-14s %6s  %s" % (human(size), count, "%.1f%%" % (100.0 * size / whole), kind))
            lines.append("top %d of %d types; %d files, tree total %s" % (min(n, len(want)), len(want), len(FILES),
                                                                        human(whole)))
            check.equal("text %s N=%d" % (label, n), (r.status, r.stdout, r.stderr), (0, "\n".join(lines) + "\n", ""))
        r = runner.run(exe, walk + ["--types", "--json", root, "4"], raw=True)
        doc = json.loads(r.out)
        check.equal("json %s" % label, [(t["type"], t["size"], t["files"]) for t in doc["types"]], want[:4])
        check.equal("json totals %s" % label, (doc["total_types"], doc["total_files"], doc["total_bytes"]),
                    (len(want), len(FILES), whole))
        r = runner.run(exe, walk + ["--types", "--csv", root], raw=True)
        rows = list(csv.reader(io.StringIO(r.out.decode("utf-8"), newline="")))
        check.equal("csv %s" % label, [(row[0], row[4], int(row[1]), int(row[2])) for row in rows[1:-1]],
                    [("type", t, s, n) for t, s, n in want[:10]])
        check.equal("csv total %s" % label, rows[-1][:3], ["total", str(whole), str(len(FILES))])

    # The picture: its size, and the largest type's colour where its
    # largest file lies (the first tile, at the upper left inside the frames).
    picture = temp.join("map.png")
    for args, size in (([], (1280, 800)), (["--geometry", "200x150"], (200, 150)),
                       (["--geometry", "640x480", "--theme", "nord"], (640, 480))):
        r = runner.run(exe, ["--treemap", picture] + args + [root])
        check.equal("treemap %r" % args, (r.status, r.stderr), (0, ""))
        width, height, rows, _ = tslpng.read(picture)
        check.equal("treemap size %r" % args, (width, height), size)
    r = runner.run(exe, ["--treemap", picture, "--geometry", "640x480", "--theme", "solarized-dark", root])
    width, height, rows, _ = tslpng.read(picture)
    # Solarized is flat: the largest file ("a/big.ISO", type iso, the largest
    # type) fills its tile with the theme's first series colour.
    colours = {}
    for y in range(height):
        for x in range(0, width, 7):
            colour = tslpng.pixel(rows, x, y)
            colours[colour] = colours.get(colour, 0) + 1
    check("solarized's first series colour is the iso files'", colours.get((38, 139, 210), 0) > width * height // 60,
          sorted(colours.items(), key=lambda kv: -kv[1])[:6])

    for bad in ("199x150", "200x149", "7681x100", "100x4321", "7680x4321", "640", "x480", "640x", "-5x100", "abcxdef"):
        r = runner.run(exe, ["--treemap", picture, "--geometry", bad, root])
        check.equal("geometry %s" % bad, (r.status, "200x150..7680x4320" in r.stderr.replace(" to ", "..")), (2, True))
    r = runner.run(exe, ["--treemap", picture, "--theme", "no-such-theme", root])
    check.equal("unknown theme", r.status, 2)

    # A FILE that cannot be written: status 1, a clear message, nothing
    # beside it; a file already there stays as it was.
    missing = temp.join("no-such-folder", "map.png")
    r = runner.run(exe, ["--treemap", missing, root])
    check.equal("unwritable", (r.status, "cannot write" in r.stderr), (1, True))
    check.equal("nothing left", os.path.exists(os.path.dirname(missing)), False)
    folder = temp.join("a-folder.png")
    os.mkdir(folder)
    r = runner.run(exe, ["--treemap", folder, root])
    check.equal("a folder at FILE", (r.status, os.listdir(folder), sorted(os.listdir(str(temp)))),
                (1, [], sorted(["a-folder.png", "map.png", "tree"])))
sys.exit(check.finish())
