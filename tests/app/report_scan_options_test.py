#!/usr/bin/env python3
"""heapscout-report's scan options as a real executable (under wine for the
.exe): --on-disk against du and os.stat, --one-file-system across a tmpfs
mounted inside the tree (natively, as root), --exclude by name and by path
with hostile names, the count of what could not be read (natively, as an
unprivileged user), and the refusals of bad options."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
windows = exe.endswith(".exe")
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()


def run(*args):
    return runner.run(exe, list(args), raw=True)


def files_of(result):
    """The ranked files of a JSON report: (path, size, on_disk), in order."""
    doc = json.loads(result.out)
    return [(f["path"], f["size"], f["on_disk"]) for f in doc["files"]], doc


def on_disk(path):
    return os.stat(path).st_blocks * 512


base = tslrun.TempDir("heapscout-options-").path
try:
    # ------------------------------------------------------------ space on disk
    # A sparse file much longer than it is, and a dense one much shorter:
    # the two measures rank them in opposite orders.
    root = os.path.join(base, "space")
    os.makedirs(os.path.join(root, "vm"))
    sparse = os.path.join(root, "vm", "disk.img")
    dense = os.path.join(root, "data.bin")
    with open(sparse, "wb") as f:
        f.truncate(64 << 20)
        f.seek(10 << 20)
        f.write(b"x" * 8192)
    with open(dense, "wb") as f:
        f.write(os.urandom(3 << 20))
    names = [sparse, dense]
    lengths = {p: os.stat(p).st_size for p in names}
    spaces = {p: on_disk(p) for p in names}
    check("fixture: the sparse file is longer, the dense one takes more space",
          lengths[sparse] > lengths[dense] and spaces[sparse] < spaces[dense], (lengths, spaces))
    du = {p: int(subprocess.run(["du", "-B1", p], capture_output=True, text=True).stdout.split()[0]) for p in names}
    check.equal("fixture: du and os.stat agree", du, spaces)

    def expected(measure):
        ranked = sorted(names, key=lambda p: -measure[p])
        return [(p, lengths[p], spaces[p]) for p in ranked]

    for walk in ([], ["--sequential"], ["--threads", "3"]):
        label = " ".join(walk) or "parallel"
        r = run(*walk, "--json", root)
        got, doc = files_of(r)
        # Without --on-disk the ranking and totals are the lengths, as before.
        check.equal(f"{label}: by length", [(g[0], g[1]) for g in got], [(p, s) for p, s, _ in expected(lengths)])
        check.equal(f"{label}: totals by length", doc["total_bytes"], sum(lengths.values()))
        r = run(*walk, "--on-disk", "--json", root)
        got, doc = files_of(r)
        check.equal(f"{label}: by space on disk", got, expected(spaces))
        check.equal(f"{label}: total on disk is os.stat's and du's", (doc["total_on_disk"], doc["total_bytes"]),
                    (sum(spaces.values()), sum(lengths.values())))
        check.equal(f"{label}: du's sum", doc["total_on_disk"], sum(du.values()))
        r = run(*walk, "--on-disk", root)
        lines = r.out.replace(b"\r\n", b"\n").split(b"\n")
        check(f"{label}: the text report ranks by space", r.status == 0 and lines[1].endswith(dense.encode())
              and lines[2].endswith(sparse.encode()), r)
        r = run(*walk, "--csv", "--on-disk", root)
        rows = [line.split(b",") for line in r.out.split(b"\r\n") if line]
        check.equal(f"{label}: csv on_disk column", [(row[5], int(row[6])) for row in rows[1:-1]],
                    [(p.encode(), s) for p, _, s in expected(spaces)])

    # ------------------------------------------------------------ exclusions
    root = os.path.join(base, "exclude")
    hostile = ["with space", "[br]acket", "-leading", "--double"]
    if not windows:
        hostile += ["star*", "q?", "new\nline"]  # names Windows does not allow
    tree = []
    for i, name in enumerate(hostile):
        tree.append((os.path.join(name, "inner.bin"), 1000 + i, 60))
        tree.append((os.path.join("keep", name + ".dat"), 2000 + i, 60))
    tree += [("node_modules/pkg/big.js", 9000, 60), ("keep/node_modules/x.js", 8000, 60),
             ("cache/a.tmp", 7000, 60), ("keep/cache/b.tmp", 6000, 60), ("Case.TMP", 5000, 60)]
    tslrun.make_tree(root, tree)
    every = {os.path.join(root, rel) for rel, _, _ in tree}

    def kept(*args):
        r = run(*args, "--json", root, "100")
        if not check(f"exclude {args!r} runs", r.status == 0, r):
            return set()
        return {f[0] for f in files_of(r)[0]}

    def without(*parts):
        return {p for p in every if not any(part(os.path.relpath(p, root)) for part in parts)}

    fold = windows  # names match without case on Windows
    cases = [
        (["--exclude", "node_modules"], without(lambda rel: "node_modules" in rel.split("/"))),
        (["--exclude=cache"], without(lambda rel: rel.split("/")[0] == "cache" or rel.startswith("keep/cache/"))),
        (["--exclude", "/cache"], without(lambda rel: rel.startswith("cache/"))),
        (["--exclude", "keep/cache"], without(lambda rel: rel.startswith("keep/cache/"))),
        (["--exclude", "*.tmp"], without(lambda rel: rel.endswith(".tmp") or (fold and rel.endswith(".TMP")))),
        (["--exclude", "keep/*.dat"], without(lambda rel: rel.startswith("keep/") and rel.endswith(".dat"))),
        (["--exclude", "*/*.dat"], without(lambda rel: rel.startswith("keep/") and rel.endswith(".dat"))),
        (["--exclude", "with space", "--exclude", "[[]br]acket"],
         without(lambda rel: rel.split("/")[0] in ("with space", "[br]acket"))),
        (["--exclude", "-leading", "--exclude=--double"],
         without(lambda rel: rel.split("/")[0] in ("-leading", "--double"))),
        (["--exclude", "?????*/"], without(lambda rel: any(len(part) >= 5 for part in rel.split("/")[:-1]))),
        (["--exclude", "[!w]*.dat"], without(lambda rel: rel.endswith(".dat") and not os.path.basename(rel)[0] == "w")),
        (["--exclude", "[a-c]*"], without(lambda rel: any(part[0] in ("abcABC" if fold else "abc")
                                                          for part in rel.split("/")))),
    ]
    if not windows:
        cases.append((["--exclude", "star[*]", "--exclude", "q[?]"],
                      without(lambda rel: rel.split("/")[0] in ("star*", "q?"))))
        cases.append((["--exclude", "new?line"], without(lambda rel: rel.split("/")[0] == "new\nline")))
        cases.append((["--exclude", "case.tmp"], every))  # case counts natively
    else:
        cases.append((["--exclude", "case.tmp"], without(lambda rel: rel == "Case.TMP")))
    for args, want in cases:
        for walk in ([], ["--sequential"]):
            check.equal(f"exclude {walk + args!r}", sorted(kept(*walk, *args)), sorted(want))

    # ------------------------------------------------------------ refusals
    for args, message in [
        (["--exclude", "", root], b"--exclude"),
        (["--exclude=", root], b"--exclude"),
        (["--exclude", "[ab", root], b"invalid --exclude '[ab'"),
        (["--exclude", "/", root], b"--exclude"),
        ([root, "--exclude"], b"--exclude needs a PATTERN"),
        (["--on-disk=yes", root], b"unknown option '--on-disk=yes'"),
        (["--bogus", root], b"unknown option '--bogus'"),
    ]:
        r = run(*args)
        check(f"refused {args!r}", r.status == 2 and r.out == b"" and message in r.err, r)
    r = runner.run(exe, ["--help"])
    for option in (b"--on-disk", b"--one-file-system, -x", b"--exclude PATTERN"):
        check(f"--help names {option!r}", r.status == 0 and option in r.out, r)

    # ------------------------------------------------------------ unreadable
    # Natively, as an unprivileged user on a copy it may read: the folder it
    # may not open is counted, the report itself is unchanged.
    if windows:
        check.not_in_this_build("unreadable folders (wine runs as the one user that made them)")
    elif os.geteuid() != 0 or not shutil.which("setpriv"):
        check.skip("unreadable folders (needs root and setpriv to run as nobody)")
    else:
        # Under /tmp itself: the test's own temporary folder may be closed
        # to other users.
        area = tslrun.TempDir("heapscout-nobody-", "/tmp").path
        os.chmod(area, 0o755)
        copy = os.path.join(area, "heapscout-report")
        shutil.copy(exe, copy)
        os.chmod(copy, 0o755)
        root = os.path.join(area, "tree")
        tslrun.make_tree(root, [("open/a.bin", 300, 60), ("closed/inside.bin", 500, 60),
                                ("open/deeper/shut/x", 1, 60), ("z.bin", 100, 60)])
        for folder in ("closed", "open/deeper/shut"):
            os.chmod(os.path.join(root, folder), 0)
        for dirpath, dirnames, filenames in os.walk(area):
            for name in dirnames:
                if name not in ("closed", "shut"):
                    os.chmod(os.path.join(dirpath, name), 0o755)
            for name in filenames:
                os.chmod(os.path.join(dirpath, name), 0o755)
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", copy]
        plain = subprocess.run(as_nobody + [root], capture_output=True)
        check.equal("unreadable: the report", plain.stdout.decode(),
                    "SCAN %s N=10\n" % root
                    + "".join("%-10s %-6s %-10s %s/%s\n" % (size, "1m", kind, root, rel)
                              for size, kind, rel in [("300.0 B", "bin", "open/a.bin"), ("100.0 B", "bin", "z.bin")])
                    + "top 2 of 2 files; tree total 400.0 B\n")
        # The first is the first in the walk's order, which follows the
        # directories' listings: every walk names the same one.
        told = set()
        for walk in ([], ["--sequential"], ["--threads", "4"]):
            r = subprocess.run(as_nobody + walk + [root], capture_output=True)
            check.equal(f"unreadable {walk}: same report", r.stdout, plain.stdout)
            told.add(r.stderr.decode())
            check(f"unreadable {walk}: told on standard error", r.returncode == 0 and r.stderr.decode() in [
                  "heapscout-report: 2 entries could not be read, the first: %s/%s: Permission denied\n" % (root, rel)
                  for rel in ("closed", "open/deeper/shut")], r)
            r = subprocess.run(as_nobody + walk + ["--json", root], capture_output=True)
            check.equal(f"unreadable {walk}: json", json.loads(r.stdout)["unreadable"], 2)
            r = subprocess.run(as_nobody + walk + ["--exclude", "closed", "--exclude", "shut", root],
                               capture_output=True)
            check.equal(f"unreadable {walk}: excluded folders are not read at all", r.stderr, b"")
        check.equal("unreadable: every walk names the same first", len(told), 1)
        r = subprocess.run(as_nobody + ["--exclude", "shut", root], capture_output=True)
        check.equal("unreadable: one is one entry", r.stderr.decode(),
                    "heapscout-report: 1 entry could not be read, the first: %s/closed: Permission denied\n" % root)
        r = subprocess.run([copy, "--json", root], capture_output=True)
        check.equal("unreadable: root reads everything", json.loads(r.stdout)["unreadable"], 0)
        for dirpath, dirnames, _ in os.walk(area):
            for name in dirnames:
                os.chmod(os.path.join(dirpath, name), 0o755)
        tslrun.remove_tree(area)

    # ------------------------------------------------------------ one file system
    root = os.path.join(base, "mounts")
    tslrun.make_tree(root, [("home/a.bin", 3000, 60), ("mnt/.keep", 0, 60)])
    mount = os.path.join(root, "mnt")
    if windows:
        check.not_in_this_build("--one-file-system across a mount (wine shows one volume for the whole of Z:)")
    elif subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", mount],
                        capture_output=True).returncode != 0:
        check.skip("--one-file-system across a mount (mounting a tmpfs was refused)")
    else:
        try:
            tslrun.make_tree(mount, [("other/b.bin", 5000, 60), ("c.bin", 4000, 60)])
            for walk in ([], ["--sequential"]):
                everything = sorted(f[0] for f in files_of(run(*walk, "--json", root))[0])
                check.equal(f"{walk}: without -x the mount is walked", everything,
                            sorted([root + "/home/a.bin", mount + "/other/b.bin", mount + "/c.bin"]))
                for flag in ("-x", "--one-file-system"):
                    got, doc = files_of(run(*walk, flag, "--json", root))
                    check.equal(f"{walk} {flag}: the mount is not entered", ([g[0] for g in got], doc["total_files"]),
                                ([root + "/home/a.bin"], 1))
                    got, _ = files_of(run(*walk, flag, "--json", mount))
                    check.equal(f"{walk} {flag}: a scan of the mount itself stays on it",
                                sorted(g[0] for g in got), sorted([mount + "/other/b.bin", mount + "/c.bin"]))
        finally:
            subprocess.run(["umount", mount])
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
