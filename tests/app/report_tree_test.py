#!/usr/bin/env python3
"""heapscout-report --tree run as a real executable (under wine for the
.exe): the tree of a fixture against one built independently with os.walk,
in text and JSON, for both walks and several N and depths; the JSON against
the plain report's totals; natively also against du -b --max-depth with
hard links, an excluded and an unreadable folder, links into and out of the
tree, the files cap, a chain of 100,000 folders and the bars on a terminal;
bad input refused before any scan."""
import json
import os
import pty
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=300)
check = tslrun.Checks()
windows = exe.endswith(".exe")

FILES = [("a/b/c/deep.bin", 40000), ("a/b/c/tie1", 300), ("a/b/c/tie2", 300), ("a/b/mid.bin", 30000),
         ("a/b/same", 300), ("a/side/s.bin", 35000), ("a/one.bin", 20), ("top.bin", 10000), ("z/last.bin", 36000),
         ("z/zz/zzz/tiny", 1), ("equal/x", 500), ("equal/y", 500), ("equal2/x", 1000), ("empty.bin", 0),
         ("\u65e5\u672c/\u00fc.dat", 7777)]
DIRS = ["void", "void/also"]


def human(size):
    number, units = float(size), ["B", "KiB", "MiB", "GiB", "TiB"]
    while size >= 1024 and number >= 1024 and len(units) > 1:
        number, units = number / 1024, units[1:]
    return "%.1f %s" % (number, units[0])


def bar(share):
    full = int(share * 20 + 0.5)
    return "#" * full + "." * (20 - full)


def model(root):
    """{folder path: (bytes, files, [(name, bytes, is_folder)])} by os.walk,
    each file's size added to every folder above it."""
    folders = {}
    for dirpath, dirnames, filenames in os.walk(root):
        entries = [(name, os.lstat(os.path.join(dirpath, name)).st_size, False) for name in filenames]
        folders[dirpath] = [0, len(filenames), entries, dirnames]
    for dirpath in sorted(folders, key=lambda p: -p.count(os.sep)):
        size = sum(e[1] for e in folders[dirpath][2])
        files = folders[dirpath][1]
        for name in folders[dirpath][3]:
            child = folders[os.path.join(dirpath, name)]
            size += child[0]
            files += child[1]
            folders[dirpath][2].append((name, child[0], True))
        folders[dirpath][0] = size
        folders[dirpath][1] = files
    return folders


def children(folders, path):
    # By size, ties by name as bytes.
    return sorted(folders[path][2], key=lambda e: (-e[1], e[0].encode("utf-8", "surrogateescape")))


def expected_text(folders, root, n, depth):
    whole = folders[root][0]
    lines = []

    def line(size, level, name):
        share = size / whole if whole else 0.0
        lines.append("%-10s %5.1f%% %s %s%s" % (human(size), share * 100, bar(share), "  " * level, name))

    line(whole, 0, root + "/")
    stack = [(root, 0, children(folders, root)[:n])]
    while stack:
        path, level, rest = stack.pop()
        if not rest:
            continue
        (name, size, is_folder), rest = rest[0], rest[1:]
        stack.append((path, level, rest))
        line(size, level + 1, name + ("/" if is_folder else ""))
        if is_folder and level + 1 < depth:
            stack.append((os.path.join(path, name), level + 1, children(folders, os.path.join(path, name))[:n]))
    return "".join(l + "\n" for l in lines)


def json_of(r, label):
    try:
        return json.loads(r.out)
    except ValueError as error:
        check(f"{label}: JSON parses", False, (error, r))
        return None


def tree_sizes(node, path, out, depth=0, limit=None):
    """{path: size} of every folder of a --tree --json document."""
    out[path] = (node["size"], node.get("files"))
    for child in node.get("children", []):
        if child["kind"] == "folder":
            tree_sizes(child, path + "/" + child["name"], out)
    return out


base = tslrun.TempDir("heapscout-tree-").path
try:
    root = os.path.join(base, "tree")
    tslrun.make_tree(root, [(rel, size, 3600) for rel, size in FILES])
    for rel in DIRS:
        os.makedirs(os.path.join(root, rel), exist_ok=True)
    folders = model(root)

    # ------------------------------------------------------------ bad input
    for args, message in [
            (["--tree", "--depth", "0", root], "--depth must be a whole number from 1 to 2147483647, not '0'"),
            (["--tree", "--depth", "-1", root], "--depth must be a whole number from 1 to 2147483647, not '-1'"),
            (["--tree", "--depth", "1.5", root], "--depth must be a whole number from 1 to 2147483647, not '1.5'"),
            (["--tree", "--depth=abc", root], "--depth must be a whole number from 1 to 2147483647, not 'abc'"),
            (["--tree", "--depth", "2147483648", root], "--depth must be a whole number from 1 to 2147483647, not '2147483648'"),
            (["--tree", root, "--depth"], "--depth needs a whole number from 1 to 2147483647"),
            (["--tree", "--dirs", root], "--tree and --dirs exclude each other"),
            (["--dirs", "--tree", "--json", root], "--tree and --dirs exclude each other"),
            (["--depth", "2", root], "--depth goes with --tree"),
            (["--tree", "--csv", root], "--tree has no CSV form"),
            (["--tree", "--depth", "0", os.path.join(base, "missing")], "--depth must be"),
    ]:
        r = runner.run(exe, args)
        check(f"refused: {args[:-1]}", r.status == 2 and r.out == b"" and
              r.stderr.startswith("heapscout-report: " + message) and "usage:" in r.stderr, r)

    # ------------------------------------------------------------ against a model
    for walk in ([], ["--sequential"], ["--threads", "3"]):
        for n, depth in ((10, 1), (2, 2), (100, 5), (1, 100)):
            label = f"{' '.join(walk) or 'parallel'} N={n} depth={depth}"
            args = walk + ["--tree", "--depth", str(depth), root, str(n)]
            r = runner.run(exe, args)
            check.equal(f"text {label}", (r.status, r.stdout, r.err), (0, expected_text(folders, root, n, depth), b""))
        r = runner.run(exe, walk + ["--tree", "--json", "--depth", "9", root, "100"], raw=True)
        doc = json_of(r, "json " + (" ".join(walk) or "parallel"))
        if doc:
            got = tree_sizes(doc["tree"], root, {})
            check.equal(f"json folders {walk}", got, {p: (f[0], f[1]) for p, f in folders.items()})
            plain = json_of(runner.run(exe, walk + ["--json", root], raw=True), "plain json")
            if plain:
                check.equal(f"json totals {walk}",
                            (doc["total_files"], doc["total_bytes"], doc["tree"]["files"], doc["tree"]["size"]),
                            (plain["total_files"], plain["total_bytes"], plain["total_files"], plain["total_bytes"]))
    # The plain forms stay as they were.
    r = runner.run(exe, [root, "3"])
    check("the plain report", r.status == 0 and r.out.endswith(b"top 3 of %d files; tree total %s\n"
                                                               % (folders[root][1], human(folders[root][0]).encode())), r)
    for measure in (["--on-disk"], []):
        t = json_of(runner.run(exe, measure + ["--tree", "--json", root], raw=True), f"tree {measure}")
        p = json_of(runner.run(exe, measure + ["--json", root], raw=True), f"plain {measure}")
        if t and p:
            key = "on_disk" if measure else "size"
            check.equal(f"root total {measure}", (t["tree"][key], t["tree"]["on_disk"], t["on_disk"]),
                        (p["total_on_disk"] if measure else p["total_bytes"], p["total_on_disk"], bool(measure)))

    # ------------------------------------------------------------ the files cap
    wide = os.path.join(base, "wide")
    tslrun.make_tree(wide, [("many/f%04d" % i, 10 + i, 60) for i in range(1005)])
    doc = json_of(runner.run(exe, ["--tree", "--json", "--depth", "2", wide, "2000"], raw=True), "cap")
    if doc:
        many = doc["tree"]["children"][0]
        kept = [c for c in many["children"] if c["kind"] == "file"]
        rest = [c for c in many["children"] if c["kind"] == "smaller"]
        check.equal("cap: 1000 kept, the largest", [c["size"] for c in kept], list(range(10 + 1004, 10 + 4, -1)))
        check.equal("cap: the rest as one entry", [(c["name"], c["files"], c["size"]) for c in rest],
                    [("5 smaller files, %s" % human(sum(range(10, 15))), 5, sum(range(10, 15)))])

    # ------------------------------------------------------------ natively
    if windows:
        check.not_in_this_build("du, links, an unreadable folder, a pseudo-terminal (natively)")
    else:
        # du counts each inode once and the folders' own sizes: those are
        # taken off its figures, and links are left out of this tree.
        dutree = os.path.join(base, "du")
        tslrun.make_tree(dutree, [(rel, size, 60) for rel, size in FILES] + [("skip/big.bin", 99999, 60),
                                                                           ("closed/in.bin", 555, 60)])
        os.link(os.path.join(dutree, "a/b/mid.bin"), os.path.join(dutree, "a/b/again.bin"))
        os.link(os.path.join(dutree, "z/last.bin"), os.path.join(dutree, "z/zz/last-again.bin"))
        as_nobody = []
        if os.geteuid() == 0 and shutil.which("setpriv"):
            # As root a closed folder still opens: the tool and du run as
            # nobody, every walk (the engine's tests run as root here).
            area = tslrun.TempDir("heapscout-tree-nobody-", base="/tmp")
            os.chmod(area.path, 0o755)
            copy = os.path.join(area.path, "heapscout-report")
            shutil.copy(exe, copy)
            moved = os.path.join(area.path, "du")
            shutil.move(dutree, moved)
            dutree = moved
            for dirpath, dirnames, filenames in os.walk(area.path):
                for name in dirnames + filenames:
                    os.chmod(os.path.join(dirpath, name), 0o755)
            as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
            program = copy
        else:
            program = exe
            if os.geteuid() == 0:
                check.skip("an unreadable folder (needs setpriv to run as nobody)")
        os.chmod(os.path.join(dutree, "closed"), 0)
        closed = not os.access(os.path.join(dutree, "closed"), os.R_OK) or bool(as_nobody)
        for depth, walk in ((1, []), (2, ["--sequential"]), (3, ["--threads", "4"])):
            du = subprocess.run(as_nobody + ["du", "-b", "--exclude=skip", "--max-depth=%d" % depth, dutree],
                                capture_output=True)
            own = {}
            for dirpath, dirnames, _ in os.walk(dutree):
                dirnames[:] = [d for d in dirnames if d != "skip"]
                size = os.lstat(dirpath).st_size
                here = dirpath
                while True:
                    own[here] = own.get(here, 0) + size
                    if here == dutree:
                        break
                    here = os.path.dirname(here)
            want = {}
            for line in du.stdout.decode("utf-8", "surrogateescape").splitlines():
                size, path = line.split("\t", 1)
                want[path] = int(size) - own[path]
            r = subprocess.run(as_nobody + [program] + walk + ["--tree", "--json", "--depth", str(depth), "--exclude",
                                                               "skip", dutree, "100"], capture_output=True)
            doc = json.loads(r.stdout) if r.returncode == 0 else None
            if not check(f"du depth {depth}: ran", doc is not None, r):
                continue
            got = {p: s for p, (s, _) in tree_sizes(doc["tree"], dutree, {}).items()}
            check.equal(f"du -b --max-depth={depth}", got, want)
            if closed:
                shut = [c for c in doc["tree"]["children"] if c["name"] == "closed"]
                check.equal(f"unreadable folder depth {depth}",
                            [(c["size"], c.get("read_error"), c["unreadable"]) for c in shut], [(0, True, 1)])
                check.equal(f"unreadable count depth {depth}", (doc["unreadable"], doc["tree"]["unreadable"]), (1, 1))
        os.chmod(os.path.join(dutree, "closed"), 0o755)
        if as_nobody:
            area.remove()

        # Links: into the tree nothing, out of it the target once, marked.
        outside = os.path.join(base, "outside")
        tslrun.make_tree(outside, [("ext/a.bin", 7000, 60), ("ext/sub/b.bin", 6000, 60), ("lone.bin", 4000, 60)])
        linked = os.path.join(base, "linked")
        tslrun.make_tree(linked, [("real/big.bin", 5000, 60)])
        os.symlink("real", os.path.join(linked, "in_dir"))
        os.symlink("..", os.path.join(linked, "up"))
        os.symlink(os.path.join(outside, "ext"), os.path.join(linked, "out"))
        os.symlink(os.path.join(outside, "lone.bin"), os.path.join(linked, "lone"))
        doc = json_of(runner.run(exe, ["--tree", "--json", "--depth", "3", linked, "20"], raw=True), "links")
        plain = json_of(runner.run(exe, ["--json", linked], raw=True), "links plain")
        if doc and plain:
            top = {c["name"]: (c["kind"], c["size"], c.get("link", False)) for c in doc["tree"]["children"]}
            check.equal("links", top, {"real": ("folder", 5000, False), "out": ("folder", 13000, True),
                                       "lone": ("file", 4000, True)})
            check.equal("links: totals", (doc["tree"]["size"], doc["tree"]["files"]),
                        (plain["total_bytes"], plain["total_files"]))

        # A chain of 100,000 folders, made with relative calls.
        chain = os.path.join(base, "chain")
        os.makedirs(chain)
        fd = os.open(chain, os.O_RDONLY)
        for _ in range(100000):
            os.mkdir("d", dir_fd=fd)
            next_fd = os.open("d", os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = next_fd
        leaf = os.open("leaf", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
        os.ftruncate(leaf, 777)
        os.close(leaf)
        os.close(fd)
        # The text indents two spaces a level: all of it would be 10 GB.
        r = runner.run(exe, ["--tree", "--depth", "2000", chain, "1"])
        lines = r.out.splitlines()
        check("chain: text", r.status == 0 and len(lines) == 2001 and lines[-1].endswith(b" " * 4000 + b"d/")
              and lines[0].startswith(b"777.0 B    100.0%"), (r.status, len(lines), r.err[-300:]))
        r = runner.run(exe, ["--tree", "--json", "--depth", "200000", chain, "1"], raw=True)
        check("chain: json", r.status == 0 and r.out.count(b'"kind": "folder"') == 100001 and
              r.out.count(b'"name": "leaf"') == 1 and r.out.count(b"[") == r.out.count(b"]") == 100001
              and len(r.out) < 40000000,
              (r.status, len(r.out), r.err[-300:]))
        # Taken apart with relative calls too.
        here = os.getcwd()
        os.chdir(chain)
        try:
            for _ in range(100000):
                os.chdir("d")
            os.unlink("leaf")
            for _ in range(100000):
                os.chdir("..")
                os.rmdir("d")
        finally:
            os.chdir(here)

        # On a terminal: blocks where the locale is UTF-8, else ASCII, and
        # names as the report shows them there.
        odd = os.path.join(base, "odd")
        tslrun.make_tree(odd, [("a\x1b[31mred", 100, 60), ("b", 300, 60)])
        for lang, blocks in (("C.UTF-8", True), ("C", False), ("en_US.utf8", True)):
            pid, master = pty.fork()
            if pid == 0:
                env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
                env["LANG"] = lang
                os.execve(exe, [exe, "--tree", odd], env)
            shown = b""
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            os.waitpid(pid, 0)
            text = shown.replace(b"\r\n", b"\n").decode("utf-8", "replace")
            check(f"terminal {lang}: bars", ("\u2588" in text) == blocks and ("#" in text) != blocks, text)
            check(f"terminal {lang}: names shown safely", "a?[31mred" in text and "\x1b" not in text, text)
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
