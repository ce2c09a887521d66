#!/usr/bin/env python3
"""heapscout-report --export against the real peer: ncdu -f must read every
export written here, ncdu -f ours -o back must keep its totals, and --import
of the export must print what a scan of the tree prints (under wine for the
.exe, which writes and reads the same files). Hard links, a sparse file, an
excluded and an unreadable folder, and names with newlines, quotes,
backslashes and bytes that are not UTF-8. A failed export leaves the old
file as it was."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()
windows = exe.endswith(".exe")

if shutil.which("ncdu") is None:
    print("skip: ncdu is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

PORTABLE_NAMES = [b"plain.bin", b"sub/inner.txt", b"sub/deeper/archive.tar.gz", "\u00fcber.TXT".encode(),
                  b"skipped/never.bin", b"README"]
POSIX_NAMES = [b'say "hi".txt', b"new\nline.txt", b"back\\slash", b"bad \xff\xfe byte.bin", b"tab\tand\x01.ctl"]
NAMES = PORTABLE_NAMES + ([] if windows else POSIX_NAMES)


def build_tree(root):
    for i, rel in enumerate(NAMES):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" * (7000 * (i + 1) + i))
        mtime = 1700000000 - 86400 * 5 * i
        os.utime(path, ns=(mtime * 10**9, mtime * 10**9))
    with open(os.path.join(root, b"sparse.img"), "wb") as f:
        f.truncate(40 * 1024 * 1024)
    # An age well inside its unit, so that the scan and the import a moment
    # later print the same one.
    os.utime(os.path.join(root, b"sparse.img"), ns=(1700000000 * 10**9, 1700000000 * 10**9))
    if not windows:
        os.link(os.path.join(root, b"plain.bin"), os.path.join(root, b"sub", b"plain-again.bin"))
    os.makedirs(os.path.join(root, b"empty"))


def load(data):
    """An export as Python values; names keep their bytes as surrogates."""
    return json.loads(data.decode("utf-8", "surrogateescape"))


def totals(data):
    """Files, bytes and space on disk of an export, each hard link once, as
    ncdu counts them; and the names of what is excluded or unreadable."""
    seen = set()
    count = asize = dsize = 0
    marked = []

    def visit(node, dev):
        nonlocal count, asize, dsize
        info = node[0]
        dev = info.get("dev", dev)
        if info.get("read_error"):
            marked.append(("read_error", info["name"]))
        for child in node[1:]:
            if isinstance(child, list):
                visit(child, dev)
                continue
            if "excluded" in child:
                marked.append((child["excluded"], child["name"]))
                continue
            if child.get("read_error"):
                marked.append(("read_error", child["name"]))
                continue
            if child.get("hlnkc"):
                key = (child.get("dev", dev), child["ino"])
                if key in seen:
                    continue
                seen.add(key)
            count += 1
            asize += child.get("asize", 0)
            dsize += child.get("dsize", 0)

    visit(load(data)[3], 0)
    return count, asize, dsize, sorted(marked)


def ncdu_round_trip(name, ours):
    """ncdu reads ours and writes it again: status and output are checked,
    since ncdu exits 0 on a file it could not read."""
    back = ours + ".back.json"
    r = subprocess.run(["ncdu", "-f", ours, "-o", back], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    check(f"{name}: ncdu -f reads it without a word", r.returncode == 0 and r.stderr.strip() == b"" and r.stdout == b"",
          r)
    with open(back, "rb") as f:
        again = f.read()
    check(f"{name}: ncdu wrote it again", again.startswith(b"[1,"), again[:80])
    with open(ours, "rb") as f:
        mine = f.read()
    check.equal(f"{name}: ncdu keeps the totals", totals(again)[:3], totals(mine)[:3])
    return mine


def run(*args):
    return runner.run(exe, [a if isinstance(a, str) else os.fsdecode(a) for a in args], raw=True)


base = tslrun.TempDir("heapscout-save-").path
try:
    root = os.path.join(base.encode(), b"tree")
    build_tree(root)
    ours = os.path.join(base, "ours.json")

    for walk in ([], ["--sequential"]):
        name = "export" + "".join(" " + w for w in walk)
        r = run(*walk, "--export", ours, "--exclude", "skipped", root)
        check(f"{name}: status 0, nothing printed", r.status == 0 and r.out == b"" and r.err == b"", r)
        data = ncdu_round_trip(name, ours)
        header = load(data)
        check(f"{name}: version 1.2 with a timestamp", header[:2] == [1, 2] and header[2]["timestamp"] > 0, header[2])
        count, asize, _, marked = totals(data)
        check.equal(f"{name}: the excluded folder is marked", marked, [("pattern", "skipped")])
        scanned = run("--exclude", "skipped", root, "1000")
        check(f"{name}: the files counted as the scan counts them",
              f"of {count} files".encode() in scanned.out, (count, scanned.out[-200:]))
        if not windows:
            for raw in (b"new\\nline.txt", b'say \\"hi\\".txt', b"back\\\\slash", b"bad \xff\xfe byte.bin",
                        b"tab\\tand\\u0001.ctl"):
                check(f"{name}: the name {raw!r} as ncdu writes it", b'"name":"' + raw + b'"' in data, data[:300])
        # The saved scan ranks as the tree does, in every form.
        for form in ([], ["--dirs"], ["--json"], ["--csv"], ["--dirs", "--csv"]):
            scanned = run(*form, "--exclude", "skipped", root, "1000")
            loaded = run(*form, "--import", ours, "1000")
            check.equal(f"{name} {' '.join(form)}: --import of it is the scan's report", loaded.out, scanned.out)
        if not windows:
            sparse = [e for e in load(data)[3][1:] if isinstance(e, dict) and e["name"] == "sparse.img"][0]
            check(f"{name}: the sparse file's length and its little space on disk",
                  sparse["asize"] == 40 * 1024 * 1024 and sparse.get("dsize", 0) < 1024 * 1024, sparse)
            check(f"{name}: both names of the hard link marked, with their link count",
                  data.count(b'"hlnkc":true,"nlink":2') == 2, data[:400])

    # Standard output takes the same export.
    r = run("--export", "-", "--exclude", "skipped", root)
    check("to standard output: status 0", r.status == 0 and r.err == b"", r)
    with open(ours, "rb") as f:
        saved = f.read()
    # The header holds the time; the walks may meet a folder's entries in
    # another order.
    entries = lambda d: sorted(d.split(b"}", 1)[1].replace(b"]", b"").split(b",\n"))  # noqa: E731
    check.equal("to standard output: the same export", entries(r.out), entries(saved))

    # A failed export leaves the old file whole and nothing beside it.
    r = run("--export", ours, os.path.join(base, "no-such-folder"))
    check("a folder that cannot be read: status 2", r.status == 2 and b"cannot read" in r.err, r)
    with open(ours, "rb") as f:
        check.equal("a failed export: the old file as it was", f.read(), saved)
    check.equal("a failed export: no file left beside it", sorted(os.listdir(base)),
                ["ours.json", "ours.json.back.json", "tree"])
    r = run("--export", ours, "--dirs", root)
    check("--export with --dirs: a usage error", r.status == 2 and b"--export" in r.err, r)

    # An unreadable folder: root reads everything, so the walk runs as an
    # unprivileged user (setpriv), who cannot open a folder of mode 000.
    if windows:
        check.not_in_this_build("an unreadable folder (wine gives no user a folder it cannot open)")
    elif os.geteuid() == 0 and shutil.which("setpriv") is None:
        check.skip("an unreadable folder: root reads everything and setpriv is missing")
    else:
        # Under /tmp, which every user may pass, unlike the test's TMPDIR.
        locked_dir = tslrun.TempDir("heapscout-locked-", base="/tmp")
        locked_base = os.path.join(locked_dir.path.encode(), b"locked")
        os.makedirs(os.path.join(locked_base, b"shut"))
        with open(os.path.join(locked_base, b"shut", b"inside.bin"), "wb") as f:
            f.write(b"s" * 5000)
        with open(os.path.join(locked_base, b"open.bin"), "wb") as f:
            f.write(b"o" * 3000)
        os.chmod(os.path.join(locked_base, b"shut"), 0)
        for p in (locked_dir.path.encode(), locked_base):
            os.chmod(p, 0o755)
        prefix = [] if os.geteuid() != 0 else ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        r = subprocess.run(prefix + [exe, "--export", "-", locked_base], capture_output=True, timeout=60)
        check("unreadable: status 0, the folder told", r.returncode == 0 and b"could not be read" in r.stderr, r)
        locked = os.path.join(base, "locked.json")
        with open(locked, "wb") as f:
            f.write(r.stdout)
        ncdu_round_trip("unreadable", locked)
        check.equal("unreadable: the folder marked read_error", totals(r.stdout)[3], [("read_error", "shut")])
        loaded = run("--import", locked, "10")
        check("unreadable: --import counts it", b"could not be read" in loaded.err and b"of 1 files" in loaded.out,
              loaded)
        os.chmod(os.path.join(locked_base, b"shut"), 0o755)
        locked_dir.remove()
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
