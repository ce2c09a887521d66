#!/usr/bin/env python3
"""The walk on trees that used to break it, through heapscout-report as a
real executable (under wine for the .exe): links back up the tree, a path
longer than the system's path limit, a tree changing while it is scanned,
and odd names. Trees are made here on the Linux side; wine sees them
through drive Z:.

Extra arguments for every run (for instance --sequential, to see the plain
walk fail) can be given in SCAN_FAULT_ARGS."""
import errno
import os
import random
import resource
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

DAY = 86400
STATUS = re.compile(rb"top (\d+) of (\d+) files; tree total -?\d+\.\d (B|KiB|MiB|GiB|TiB)")


def mutate(root, seconds):
    """Deletes, creates and replaces files and directories under root."""
    rng = random.Random(7)
    end = time.time() + seconds
    while time.time() < end:
        d = os.path.join(root, f"m{rng.randrange(20)}")
        action = rng.randrange(4)
        try:
            if action == 0:
                tslrun.remove_tree(d)
            elif action == 1:
                os.makedirs(d, exist_ok=True)
                for i in range(50):
                    with open(os.path.join(d, f"n{i}"), "wb") as f:
                        f.truncate(rng.randrange(1000))
            elif action == 2 and os.path.isdir(d):
                for name in os.listdir(d)[:25]:
                    try:
                        os.unlink(os.path.join(d, name))
                    except OSError:
                        pass
            else:
                # A directory replaced by a file of the same name.
                tslrun.remove_tree(d)
                with open(d, "wb") as f:
                    f.truncate(10)
                os.unlink(d)
                os.makedirs(os.path.join(d, "again"), exist_ok=True)
        except OSError:
            pass


if len(sys.argv) > 1 and sys.argv[1] == "--mutate":
    mutate(sys.argv[2], float(sys.argv[3]))
    sys.exit(0)

exe = sys.argv[1]
windows = exe.endswith(".exe")
# AddressSanitizer reserves terabytes of address space and keeps freed
# memory in quarantine: under it a limit on address space cannot be met and
# peaks say nothing about the walk, so they are printed, not checked.
sanitized = tslrun.sanitized(exe)
extra = os.environ.get("SCAN_FAULT_ARGS", "").split()
runner = tslrun.Runner(timeout=60)
check = tslrun.Checks()


def run(*args, timeout=None):
    r = runner.run(exe, extra + list(args), timeout=timeout)
    return r.status, r.out, r.err


def make(path, size, age=DAY):
    """One sparse file of the given size and age, its directories made."""
    tslrun.make_tree(os.path.dirname(path), [(os.path.basename(path), size, age)])


def lines_of(out):
    return out.split(b"\n")[:-1] if out and out.endswith(b"\n") else None


def report_of(*args, timeout=60):
    """The report of one run, or None (with a failure noted) when it fails."""
    rc, out, err = run(*args, timeout=timeout)
    if rc != 0 or lines_of(out) is None:
        check(f"run {args}", False, f"{rc} {err[-300:]!r}")
        return None
    return out


def same_both_ways(name, *args, timeout=60):
    """Runs the parallel and the plain walk; both must give the same report."""
    started = time.time()
    out = report_of(*args, timeout=timeout)
    took = time.time() - started
    plain = report_of("--sequential", *args, timeout=timeout)
    check(f"{name}: parallel and plain walk agree", out == plain, (out, plain))
    return out, took


def totals(out):
    status = STATUS.fullmatch(lines_of(out)[-1]) if out else None
    return int(status.group(2)) if status else None


def links_section(base):
    """Every file counted once, every directory walked once."""
    outer = os.path.join(base, "outer")  # a tree beside the scanned ones

    # A link bomb: 23 directories, each with two links to the next, 2^22
    # paths. Inside the tree the links add nothing; as a tree outside that a
    # link leads to, each directory is walked once.
    root = os.path.join(base, "bomb")
    for i in range(23):
        make(f"{root}/d{i}/f{i}", 100 + i)
        make(f"{outer}/bomb/d{i}/g{i}", 1000 + i)
        if i < 22:
            os.symlink(f"../d{i + 1}", f"{root}/d{i}/l1")
            os.symlink(f"../d{i + 1}", f"{root}/d{i}/l2")
            os.symlink(f"{outer}/bomb/d{i + 1}", f"{outer}/bomb/d{i}/l1")
            os.symlink(f"{outer}/bomb/d{i + 1}", f"{outer}/bomb/d{i}/l2")
    os.symlink(f"{outer}/bomb/d0", f"{root}/out")
    out, took = same_both_ways("bomb", root, "3", timeout=60)
    check("bomb: every file once", totals(out) == 46, out)
    check("bomb: prompt", took < 20, took)
    if lines_of(out):
        check("bomb: largest", lines_of(out)[1].endswith(b"/g22") and
              lines_of(out)[1].startswith(b"1022.0 B "), out)

    # Links into the tree (directory and file) add nothing; links out are
    # followed, each target once (two links to one directory, two to one
    # file, and a link to a directory inside the one already followed).
    root = os.path.join(base, "linked")
    make(f"{root}/real/big.bin", 5000)
    make(f"{root}/real/sub/small.bin", 300)
    os.symlink("real", f"{root}/dirlink")
    os.symlink("real/big.bin", f"{root}/filelink")
    os.symlink(f"{root}/real/sub", f"{root}/abs_dirlink")
    make(f"{outer}/ext/ext.bin", 7000)
    make(f"{outer}/ext/deeper/deep.bin", 6000)
    make(f"{outer}/lone.bin", 4000)
    os.symlink(f"{outer}/ext", f"{root}/out1")
    os.symlink(f"{outer}/ext", f"{root}/real/out2")
    os.symlink(f"{outer}/lone.bin", f"{root}/lone1")
    os.symlink(f"{outer}/lone.bin", f"{root}/real/lone2")
    os.symlink(f"{outer}/ext/deeper", f"{root}/real/sub/out3")
    out, _ = same_both_ways("linked", root, "10")
    lines = lines_of(out) or []
    check("linked: every file once", lines[-1:] == [b"top 5 of 5 files; tree total 21.8 KiB"], out)
    if windows:
        # Wine lists a link to a file as a plain file with the target's
        # size, so it cannot be told from one; but its listing gives the
        # target's file ID, so the link and its target count once, under
        # whichever name the walk meets first.
        names = set(line.rsplit(b"/", 1)[-1] for line in lines[1:-1])
        check("linked: names", len(names) == 5 and {b"deep.bin", b"ext.bin", b"small.bin"} < names and
              len(names & {b"big.bin", b"filelink"}) == 1 and len(names & {b"lone1", b"lone2"}) == 1, names)
    else:
        names = sorted(line.rsplit(b"/", 1)[-1] for line in lines[1:-1])
        check("linked: names", names in ([b"big.bin", b"deep.bin", b"ext.bin", b"lone1", b"small.bin"],
                                         [b"big.bin", b"deep.bin", b"ext.bin", b"lone2", b"small.bin"]), names)
        check("linked: the file link counts the target's size",
              any(l.startswith(b"3.9 KiB ") and b"/lone" in l for l in lines), out)

    # Hard links: one file under three names counts once (on Windows by
    # the file ID of the listing).
    root = os.path.join(base, "hard")
    make(f"{root}/a/one.bin", 9000)
    os.makedirs(f"{root}/b")
    os.link(f"{root}/a/one.bin", f"{root}/b/two.bin")
    os.link(f"{root}/a/one.bin", f"{root}/three.bin")
    make(f"{root}/other.bin", 10)
    out, _ = same_both_ways("hard links", root, "10")
    lines = lines_of(out) or []
    check("hard links: once", lines[-1:] == [b"top 2 of 2 files; tree total 8.8 KiB"], out)

    # A link (and, where the system allows it, a bind mount) to /proc: not
    # entered, so nothing of /proc is named and the scan ends at once.
    if not windows and os.path.isdir("/proc/self"):
        root = os.path.join(base, "withproc")
        make(f"{root}/x.bin", 10)
        os.symlink("/proc", f"{root}/proc_link")
        os.symlink("/sys", f"{root}/sys_link")
        bound = f"{root}/proc_bind"
        os.makedirs(bound)
        mounted = subprocess.run(["mount", "--bind", "/proc", bound], stdin=subprocess.DEVNULL,
                                 capture_output=True).returncode == 0
        try:
            out, took = same_both_ways("proc", root, "3", timeout=60)
            lines = lines_of(out) or []
            check("proc: nothing of it", lines[1:] == [
                f"10.0 B     1d     bin        {root}/x.bin".encode(),
                b"top 1 of 1 files; tree total 10.0 B"], (mounted, out))
            print(f"proc: {took:.2f} s")
        finally:
            if mounted:
                subprocess.run(["umount", bound], stdin=subprocess.DEVNULL)

    # A bind mount of the tree, or of a directory on the path to it, below
    # itself: the same device and inode as a directory being walked, so it
    # adds nothing (find reports a file system loop, du counts once).
    if not windows:
        for label, source in (("the root", ""), ("a parent", "/a")):
            root = os.path.join(base, "bound" + source.replace("/", "_"))
            for path, size in (("f1", 1000), ("f2", 2000), ("a/x", 500), ("a/b/y", 30)):
                make(f"{root}/{path}", size)
            target = f"{root}/a/b/c"
            os.makedirs(target)
            mounted = subprocess.run(["mount", "--bind", root + source, target], stdin=subprocess.DEVNULL,
                                     capture_output=True).returncode == 0
            if not mounted:
                check.skip(f"bind mount of {label} refused (not root, or no mount here)")
                continue
            try:
                du = subprocess.run(["du", "-ab", root], stdin=subprocess.DEVNULL, capture_output=True).stdout
                du_files = [line.split(b"\t")[1] for line in du.splitlines()
                            if os.path.isfile(line.split(b"\t")[1]) and not os.path.isdir(line.split(b"\t")[1])]
                out, _ = same_both_ways(f"bind mount of {label}", root, "10")
                lines = lines_of(out) or []
                check(f"bind mount of {label}: each file once, as du counts them",
                      lines[-1:] == [b"top 4 of 4 files; tree total 3.4 KiB"] and len(du_files) == 4, (out, du))
            finally:
                subprocess.run(["umount", target], stdin=subprocess.DEVNULL)


def run_measured(*args, limits=(), env=None, timeout=120):
    """(status, stdout, seconds, peak RSS in MiB) of one run, natively only,
    with resource limits [(resource, value)] set in the child."""
    def lower():
        for which, value in limits:
            resource.setrlimit(which, (value, resource.getrlimit(which)[1]))
    started = time.time()
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([exe, *extra, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=err, preexec_fn=lower, env=env)
        timer = threading.Timer(timeout, proc.kill)
        timer.start()
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        proc.stdout.close()
    return proc.returncode, out, time.time() - started, usage.ru_maxrss / 1024


def limits_section(base):
    """Depth, width and scarce resources."""
    # A chain of nested directories, made with relative calls (a path of
    # 100,000 levels is far beyond what any call takes whole). Under wine
    # deep paths are very slow, so the chain is short there.
    depth = 200 if windows else 100000
    root = os.path.join(base, "chain")
    os.makedirs(root)
    here = os.getcwd()
    os.chdir(root)
    try:
        for _ in range(depth):
            os.mkdir("d")
            os.chdir("d")
        with open("deep.bin", "wb") as f:
            f.truncate(777)
    finally:
        os.chdir(here)
    deep = (root + "/d" * depth + "/deep.bin").encode()
    if windows:
        rc, out, err = run(root, "2", timeout=120)
        # The file's age column is left out: wine may take seconds to start.
        lines = lines_of(out) or []
        check("chain: report", rc == 0 and len(lines) == 3 and lines[1][:11] == b"777.0 B    " and
              lines[1][18:] == b"bin        " + deep and lines[2] == b"top 1 of 1 files; tree total 777.0 B",
              (rc, out[-300:]))
    else:
        rc, out, took, peak = run_measured(root, "2", timeout=60)
        lines = lines_of(out) or []
        check("chain: report", rc == 0 and len(lines) == 3 and lines[1].endswith(b" " + deep) and
              lines[2] == b"top 1 of 1 files; tree total 777.0 B", (rc, out[:200], out[-200:]))
        # Linear: under a second and 64 MiB on the build machine. The time is
        # printed, not checked: a walk that went quadratic would run into the
        # run's timeout, while a loaded machine makes any bound below that
        # fail a sound walk now and then.
        check("chain: memory", sanitized or peak < 64, peak)
        print(f"chain of {depth}: {took:.2f} s, peak {peak:.1f} MiB")
        # Few descriptors: each level is opened below the one above it, so
        # the time stays near that at the usual limit (a walk that opened
        # each level from the root took minutes). Two to spare are enough
        # for any depth; with one, only paths that fit in one system call
        # can be opened.
        for limit in (5, 6, 8, 12, 20, 32, 36, 48, 64):
            rc_n, out_n, took_n, _ = run_measured(root, "2", limits=[(resource.RLIMIT_NOFILE, limit)])
            lines_n = lines_of(out_n) or []
            check(f"chain under ulimit -n {limit}: complete", rc_n == 0 and len(lines_n) == 3 and
                  lines_n[1][18:] == lines[1][18:] and lines_n[2] == lines[2], (rc_n, out_n[-200:]))
            print(f"chain of {depth} under ulimit -n {limit}: {took_n:.2f} s (at the usual limit {took:.2f} s)")
            check(f"chain under ulimit -n {limit}: linear", took_n < 10 * took + 5, (took_n, took))
        # Little address space: the readers' stacks and allocator arenas
        # must not abort the scan. The report is the complete one; only
        # where the walk itself cannot fit is it a plain error.
        if sanitized:
            check.not_in_this_build("address-space limits under AddressSanitizer, which reserves terabytes")
        else:
            for limit_mib in (20, 60, 100, 300, 600, 1000):
                rc_v, out_v, took_v, _ = run_measured(root, "2", limits=[(resource.RLIMIT_AS, limit_mib << 20)])
                lines_v = lines_of(out_v) or []
                check(f"chain under ulimit -v {limit_mib} MiB: complete or a plain error",
                      (rc_v == 0 and len(lines_v) == 3 and lines_v[1][18:] == lines[1][18:] and lines_v[2] == lines[2])
                      or (rc_v == 1 and out_v == b"" and limit_mib < 60), (rc_v, out_v[-200:]))
                print(f"chain of {depth} under ulimit -v {limit_mib} MiB: status {rc_v}, {took_v:.2f} s")
    # Taking the chain apart needs relative calls too.
    os.chdir(root)
    try:
        for _ in range(depth):
            os.chdir("d")
        os.unlink("deep.bin")
        for _ in range(depth):
            os.chdir("..")
            os.rmdir("d")
    finally:
        os.chdir(here)

    if windows:
        # The readers' threads: a start that fails leaves fewer readers.
        env = dict(os.environ, HEAPSCOUT_TEST_THREAD_LIMIT="1")
        root = os.path.join(base, "few")
        for d in range(30):
            for i in range(20):
                make(f"{root}/d{d}/s{i % 3}/f{i}", d * 100 + i)
        expected = report_of(root, "5")
        cmd = tslrun.command(exe, [*extra, root, "5"])
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120, env=env)
        check("thread start refused: same report", proc.returncode == 0 and
              proc.stdout.replace(b"\r\n", b"\n") == expected, (proc.returncode, proc.stderr[-300:]))
        return

    # A tree of 20,000 files in 2,000 directories.
    root = os.path.join(base, "wide_tree")
    for d in range(200):
        for s in range(10):
            for i in range(10):
                make(f"{root}/d{d}/s{s}/f{i}", (d * 7919 + s * 104729 + i * 31) % 100003)
    expected = report_of("--sequential", root, "10")
    check("tree: counted", totals(expected) == 20000, expected)

    # Few descriptors: readers wait for them or share them; the report is
    # complete. With none to spare beyond the standard streams, the scan
    # still ends.
    for attempt in range(3):
        rc, out, _, _ = run_measured(root, "10", limits=[(resource.RLIMIT_NOFILE, 16)])
        check(f"ulimit -n 16 #{attempt}: complete", rc == 0 and out == expected, (rc, out[-200:]))
    # (4: the standard streams and one descriptor to spare.) The consumer
    # then reads alone, each listing whole before anything below it.
    for limit in (4, 5, 6, 8, 12, 24, 32, 48):
        rc, out, took, _ = run_measured(root, "10", limits=[(resource.RLIMIT_NOFILE, limit)], timeout=60)
        check(f"ulimit -n {limit}: complete", rc == 0 and out == expected and took < 30, (rc, out[-200:], took))

    # Threads that cannot be started (little address space for their
    # stacks, or refused by the test hook): fewer readers, the same report.
    if sanitized:
        check.not_in_this_build("address-space limits on the tree under AddressSanitizer, which reserves terabytes")
    else:
        for attempt, limit_mib in enumerate((40, 40, 40, 40, 40, 60, 100, 200, 400, 1000)):
            rc, out, _, _ = run_measured(root, "10", limits=[(resource.RLIMIT_AS, limit_mib << 20)])
            check(f"ulimit -v {limit_mib} MiB #{attempt}: same report", rc == 0 and out == expected, (rc, out[-200:]))
    for limit in ("0", "1", "3"):
        rc, out, _, _ = run_measured(root, "10", env=dict(os.environ, HEAPSCOUT_TEST_THREAD_LIMIT=limit))
        check(f"thread start refused after {limit}: same report", rc == 0 and out == expected, (rc, out[-200:]))

    # One directory of 200,000 entries: its listing reaches the consumer in
    # pieces, so the peak stays near that of a tree (the whole listing held
    # took 25 MiB more), with the plain walk's report.
    root = os.path.join(base, "one_wide")
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY)
    for i in range(200000):
        os.close(os.open(f"e{i}", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
    os.close(fd)
    make(f"{root}/e123456", 5000)
    make(f"{root}/sub/inner.bin", 4000)
    plain = report_of("--sequential", root, "3")
    rc, out, took, peak = run_measured(root, "3")
    def ageless(report):  # the files were made just now: their ages move on
        return [line[:11] + line[18:] for line in lines_of(report) or []]
    check("wide: the plain walk's report", rc == 0 and ageless(out) == ageless(plain) and totals(out) == 200001, (out, plain))
    rc, tree_out, _, tree_peak = run_measured(os.path.join(base, "wide_tree"), "3")
    print(f"one directory of 200,000: {took:.2f} s, peak {peak:.1f} MiB (tree of 20,000: {tree_peak:.1f} MiB)")
    check("wide: memory near a tree's", sanitized or peak < tree_peak + 8, (peak, tree_peak))


def plain_depth_section(base):
    """The plain walk on chains deeper than any thread's stack would take
    by recursion, with few descriptors and a small stack: complete, with the
    parallel walk's report, in time and memory that follow the depth. In a
    comb, every level holds files after its subdirectory is done, so a
    level whose descriptor was given back is opened again."""
    if windows:
        # Under wine every open costs the wine server time with the depth of
        # its Linux path, so the comb stays short; deep_chain_test walks
        # chains of 5,000 and 10,000 levels.
        depth = 1000
        root = os.path.join(base, "plain_chain")
        tslrun.make_chain(root, depth, (100, 7000))
        out, took = same_both_ways("plain walk, chain of 1,000", root, "3", timeout=240)
        check("plain walk, chain of 1,000: every file", totals(out) == 2 * (depth + 1), out[-200:] if out else out)
        print(f"plain walk, chain of {depth} under wine: {took:.2f} s")
        tslrun.remove_chain(root, depth, 2)
        return
    stack = resource.RLIMIT_STACK
    nofile = resource.RLIMIT_NOFILE
    def ageless(report):  # the files were made just now: their ages move on
        return [line[:11] + line[18:] for line in lines_of(report) or []]
    for label, depth, sizes in (("comb of 20,000", 20000, (100, 7000)), ("chain of 100,000", 100000, (50,))):
        root = os.path.join(base, "plain_" + str(depth))
        tslrun.make_chain(root, depth, sizes)
        try:
            rc, expected, took, peak = run_measured(root, "3", timeout=120)
            check(f"{label}: the parallel walk", rc == 0 and totals(expected) == (depth + 1) * len(sizes),
                  (rc, expected[-200:]))
            print(f"{label}: parallel walk {took:.2f} s, peak {peak:.1f} MiB")
            for limits in ([], [(nofile, 5)], [(nofile, 8)], [(nofile, 20)], [(stack, 256 << 10)],
                           [(stack, 128 << 10), (nofile, 8)]):
                name = f"{label}, plain walk" + "".join(
                    f", ulimit -n {value}" if which == nofile else f", stack {value >> 10} KiB" for which, value in limits)
                rc_p, out_p, took_p, peak_p = run_measured("--sequential", root, "3", limits=limits, timeout=120)
                check(f"{name}: the parallel walk's report", rc_p == 0 and ageless(out_p) == ageless(expected),
                      (rc_p, out_p[-300:]))
                # Linear: about a second for 100,000 levels on the build
                # machine (15,000 levels took 12 s walked by whole paths).
                check(f"{name}: time", took_p < 10 * took + 5, (took_p, took))
                check(f"{name}: memory", sanitized or peak_p < 64, peak_p)
                print(f"{name}: {took_p:.2f} s, peak {peak_p:.1f} MiB")
            rc_s, out_s, _, _ = run_measured(root, "3", limits=[(stack, 256 << 10)], timeout=120)
            check(f"{label}, parallel walk, stack 256 KiB", rc_s == 0 and ageless(out_s) == ageless(expected),
                  (rc_s, out_s[-300:]))
        finally:
            tslrun.remove_chain(root, depth, len(sizes))


base = tslrun.TempDir("heapscout-faults-").path
try:
    # 1. Links back up the tree: to the root of the scan, and two links from
    # one directory back to its parent. Like a link to a directory elsewhere
    # in the tree, they add nothing: what they point at is counted where it
    # lies.
    root = os.path.join(base, "cycles")
    tslrun.make_tree(root, [("a/f1.bin", 1000, DAY), ("b/f2.bin", 2000, DAY)])
    os.symlink("..", f"{root}/a/up1")
    os.symlink("..", f"{root}/a/up2")
    os.symlink(root, f"{root}/a/to_root")
    os.symlink(".", f"{root}/self")
    os.makedirs(f"{root}/c")
    os.symlink("../b", f"{root}/c/elsewhere")
    started = time.time()
    rc, out, err = run(root, timeout=60)
    lines = lines_of(out) or []
    check("cycles: exit", rc == 0, (rc, err))
    check("cycles: prompt", time.time() - started < 30, time.time() - started)
    check("cycles: report", lines == [
        f"SCAN {root} N=10".encode(),
        f"2.0 KiB    1d     bin        {root}/b/f2.bin".encode(),
        f"1000.0 B   1d     bin        {root}/a/f1.bin".encode(),
        b"top 2 of 2 files; tree total 2.9 KiB"], out)

    links_section(base)
    limits_section(base)
    plain_depth_section(base)

    # 2. A file whose full path is longer than Linux's 4096-byte limit, or on
    # Windows longer than 260 units (wine itself cannot reach Linux paths
    # beyond 4096 bytes, so there it stays below): made relative to open
    # directories.
    root = os.path.join(base, "long")
    os.makedirs(root)
    names = [f"{i:02d}" + "x" * 248 for i in range(13 if windows else 18)]
    fd = os.open(root, os.O_RDONLY)
    for name in names:
        os.mkdir(name, dir_fd=fd)
        nfd = os.open(name, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = nfd
    big = os.open("deep.bin", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
    os.truncate(big, 123456)
    os.close(big)
    os.close(fd)
    tslrun.make_tree(root, [("top.bin", 10, 0)])
    deep_path = root + "/" + "/".join(names) + "/deep.bin"
    if windows:
        # A condition of the fixture, not a finding: wine cannot be asked
        # from here whether the plain calls refuse the path.
        if len(deep_path) <= 260:
            raise RuntimeError("the long path fixture is only %d characters" % len(deep_path))
    else:
        # The system itself cannot reach the file by its full path, which
        # the walk must therefore never hand it whole.
        try:
            os.stat(deep_path)
            refused = None
        except OSError as error:
            refused = error.errno
        check("long path: beyond the system's limit", refused == errno.ENAMETOOLONG, refused)
    rc, out, err = run(root, "2")
    lines = lines_of(out) or []
    check("long path", rc == 0 and len(lines) == 4 and
          re.fullmatch(rb"120\.6 KiB  \d+s +bin +" + re.escape(deep_path.encode()), lines[1]) is not None and
          lines[3] == b"top 2 of 2 files; tree total 120.6 KiB", (rc, lines[1:] if lines else out))
    rc_plain, plain, _ = run("--sequential", root, "2")
    check("long path: the plain walk finds it too", rc_plain == 0 and
          [line[:11] + line[18:] for line in lines_of(plain) or []] == [line[:11] + line[18:] for line in lines],
          (plain, out))

    # 2b. A chain longer than any path may be, on either system: 140 levels
    # of 240-byte names make 34,000 characters, past Linux's 4,096 bytes and
    # past the 32,767 units of a Windows long path. Only a walk that opens
    # each directory inside its parent reaches the files below those limits;
    # one that named each directory whole lost them without a word. (Under
    # wine each open costs time with the depth of its path up to 4,096 bytes,
    # which long names leave behind in a few levels.)
    root = os.path.join(base, "beyond")
    os.makedirs(root)
    levels = 140
    marks = {0: 100, 10: 1100, 20: 2100, 139: 14000, 140: 14100}
    fd = os.open(root, os.O_RDONLY)
    path = root
    expected = []
    for level in range(levels + 1):
        if level in marks:
            name = f"f{level}.bin"
            f = os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
            os.truncate(f, marks[level])
            os.close(f)
            expected.append((marks[level], f"{path}/{name}".encode()))
        if level == levels:
            break
        name = f"{level:03d}" + "y" * 237
        os.mkdir(name, dir_fd=fd)
        nfd = os.open(name, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = nfd
        path += "/" + name
    os.close(fd)
    expected.sort(reverse=True)
    started = time.time()
    rc, out, err = run(root, "10", timeout=120)
    took = time.time() - started
    lines = lines_of(out) or []
    total = sum(marks.values())
    check("beyond any path: every file", rc == 0 and len(lines) == len(marks) + 2 and
          [line[:10].rstrip() + b" " + line[29:] for line in lines[1:-1]] ==
          [(f"{size:.1f} B" if size < 1024 else f"{size / 1024:.1f} KiB").encode() + b" " + p
           for size, p in expected] and
          lines[-1] == f"top {len(marks)} of {len(marks)} files; tree total {total / 1024:.1f} KiB".encode(),
          (rc, [line[:40] + b"..." + line[-40:] for line in lines], err[-300:]))
    check("beyond any path: nothing unreadable", b"could not be read" not in err, err[-300:])
    # Loose: a second or two, where a walk that opened each level by its
    # whole path took a minute and more on far shallower chains under wine.
    check("beyond any path: time", took < 60, took)
    print(f"chain of {levels} levels, {len(path)} characters: {took:.2f} s")

    # 3. Names: control characters, invalid UTF-8, 255 bytes, and 200,000
    # entries in one directory.
    root = os.path.join(base, "names")
    odd = [b"ctl\x01\x1b[31m\t\x7f.log", b"new\nline", b"bad\xff\xfe.\xc0\xaf", b"n" * 255,
           "\u20ac".encode() * 85]
    tslrun.make_tree(os.fsencode(root), [(name, 9000 - i, DAY) for i, name in enumerate(odd)])
    crowd = os.path.join(root, "crowd")
    os.makedirs(crowd)
    cfd = os.open(crowd, os.O_RDONLY)
    for i in range(200000):
        os.close(os.open(f"e{i}", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=cfd))
    os.close(cfd)
    tslrun.make_tree(crowd, [("e77777", 5000, DAY)])
    rc, out, err = run(root, "6", timeout=240)
    lines = lines_of(out) or []
    check("names: exit and totals", rc == 0 and lines[-1:] == [b"top 6 of 200005 files; tree total 48.8 KiB"],
          (rc, lines[-1:], err))
    # One name holds a newline, so its report line is two lines.
    check("names: sizes", re.findall(rb"^\d+\.\d KiB", out, re.M) ==
          [b"8.8 KiB"] * 5 + [b"4.9 KiB"], out[:300])
    if not windows:
        # Bytes pass through untouched. (Under wine the names that Windows
        # cannot hold come back mapped, so only the counts are compared.)
        expected = [os.fsencode(root) + b"/" + name for name in odd] + [os.fsencode(crowd) + b"/e77777"]
        check("names: paths", all(path + b"\n" in out for path in expected), out[:500])

    # 4. A tree that changes while it is scanned, again and again. The
    # untouched half holds the largest files, so the ranking is known even
    # though the totals are not.
    root = os.path.join(base, "changing")
    steady = [(f"s{d}/f{i}", 10000 + d * 100 + i, DAY) for d in range(30) for i in range(100)]
    changing = [(f"m{d}/n{i}", 500, DAY) for d in range(20) for i in range(50)]
    tslrun.make_tree(root, steady + changing)
    top = [f"{root}/{path}".encode() for path, _, _ in sorted(steady, key=lambda f: f[1], reverse=True)[:20]]
    runs = 4 if windows else 12
    mutator = subprocess.Popen([sys.executable, __file__, "--mutate", root, "3600"])
    try:
        for attempt in range(runs):
            rc, out, err = run(root, "20")
            lines = lines_of(out) or []
            status = STATUS.fullmatch(lines[-1]) if lines else None
            ok = check(f"changing #{attempt}: report", rc == 0 and lines[:1] == [f"SCAN {root} N=20".encode()]
                       and status is not None and len(lines) == 22, (rc, out[-300:], err))
            if ok:
                check(f"changing #{attempt}: ranking", [l.split(b" ")[-1] for l in lines[1:-1]] == top, lines[1:4])
                check(f"changing #{attempt}: totals", int(status.group(2)) >= 3000, lines[-1])
    finally:
        mutator.kill()
        mutator.wait()
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
