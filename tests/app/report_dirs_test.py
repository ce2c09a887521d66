#!/usr/bin/env python3
"""heapscout-report --dirs run as a real executable (under wine for the
.exe): the largest directories of a fixture tree without links in text,
JSON and CSV, against totals summed independently with os.walk, for both
walks and several N."""
import csv
import io
import json
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()
windows = exe.endswith(".exe")

# Directories of the tree, as bytes; files are spread over them at random.
# Wide and shallow, as trees under wine should be.
DIRS = [b"", b"a, b", b"a, b/it's & co", b"a, b/it's & co/deep", "\u65e5\u672c \u00fc".encode(), b"media",
        b"media/music", b"media/music/live", b"media/film", b"only", b"only/child", b"only/child/leaf",
        b"src", b"src/lib", b"zero", b"empty", b"empty/also"]
if not windows:
    DIRS += [b'q "uote"', b"line\nbreak", b"bad \xff byte", b"bad \xff byte/\xed\xa0\x80"]
EMPTY = (b"empty", b"empty/also")


def build_tree(root, seed):
    """Files of sizes 2**k, each k once, so that two directories have the
    same total only when one holds nothing but the other; "zero" holds one
    empty file and nothing else."""
    rng = random.Random(seed)
    for rel in DIRS:
        os.makedirs(os.path.join(root, rel), exist_ok=True)
    homes = [rel for rel in DIRS if rel not in EMPTY and rel != b"zero" and rel != b"only" and rel != b"only/child"]
    for k in range(31):
        rel = homes[k % len(homes)] if k < len(homes) else rng.choice(homes)
        with open(os.path.join(root, rel, b"f%d.bin" % k), "wb") as f:
            f.truncate(2 ** k)
    open(os.path.join(root, b"zero", b"empty.log"), "wb").close()


def walk_totals(root):
    """{directory path: (bytes, files)} of every directory with a regular
    file beneath, by os.walk: each file's size added to its directory and
    every directory above it up to root."""
    totals = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            st = os.lstat(os.path.join(dirpath, name))
            here = dirpath
            while True:
                size, files = totals.get(here, (0, 0))
                totals[here] = (size + st.st_size, files + 1)
                if here == root:
                    break
                here = os.path.dirname(here)
    return totals


def human(size):
    number, units = float(size), ["B", "KiB", "MiB", "GiB", "TiB"]
    while size >= 1024 and number >= 1024 and len(units) > 1:
        number, units = number / 1024, units[1:]
    return b"%.1f %s" % (number, units[0].encode())


def count_text(files):
    return b"%d file" % files if files == 1 else b"%d files" % files


base = tslrun.TempDir("heapscout-dirs-").path
try:
    root = os.path.join(base.encode(), b"tree")
    build_tree(root, 17)
    root_text = root.decode("utf-8", "surrogateescape")
    totals = walk_totals(root)
    # Largest first; of equal totals the outer directory (the shorter path).
    order = sorted(totals.items(), key=lambda item: (-item[1][0], len(item[0])))
    tree_bytes, tree_files = totals[root]
    check("fixture has ties and empty directories",
          len(set(size for size, _ in totals.values())) < len(totals) and len(totals) == len(DIRS) - len(EMPTY),
          order)

    for walk_args in ([], ["--sequential"], ["--threads", "3"]):
        for n in (1, 4, len(totals), 100):
            want = order[:n]
            label = f"{' '.join(walk_args) or 'parallel'} N={n}"

            r = runner.run(exe, walk_args + ["--dirs", root_text, str(n)])
            text = b"SCAN " + root + b" N=%d\n" % n
            for path, (size, files) in want:
                text += b"%-10s %-14s %s\n" % (human(size), count_text(files), path)
            text += b"top %d of %d directories; %s, tree total %s\n" % (len(want), len(totals),
                                                                       count_text(tree_files), human(tree_bytes))
            check.equal(f"text {label}", (r.status, r.out, r.err), (0, text, b""))

            r = runner.run(exe, walk_args + ["--dirs", "--json", root_text, str(n)], raw=True)
            try:
                doc = json.loads(r.out)
            except ValueError as error:
                check(f"json {label} parses", False, (error, r))
                continue
            check.equal(f"json {label}", [(d["path"], d["size"], d["files"]) for d in doc["dirs"]],
                        [(path.decode("utf-8", "replace"), size, files) for path, (size, files) in want])
            check.equal(f"json totals {label}", (doc["total_dirs"], doc["total_files"], doc["total_bytes"]),
                        (len(totals), tree_files, tree_bytes))

            r = runner.run(exe, walk_args + ["--csv", "--dirs", root_text, str(n)], raw=True)
            rows = list(csv.reader(io.StringIO(r.out.decode("utf-8", "surrogateescape"), newline=""), strict=True))
            check.equal(f"csv {label}", [row[:6] for row in rows[1:]],
                        [["dir", str(size), str(files), "", "", path.decode("utf-8", "surrogateescape")]
                         for path, (size, files) in want]
                        + [["total", str(tree_bytes), str(tree_files), "", "", root_text]])

    # --dirs leaves the file report of the same scan alone.
    r = runner.run(exe, [root_text, "3"])
    check("without --dirs", r.status == 0 and r.out.endswith(b"top 3 of %d files; tree total %s\n"
                                                             % (tree_files, human(tree_bytes))), r)
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
