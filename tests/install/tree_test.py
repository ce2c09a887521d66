#!/usr/bin/env python3
"""`cmake --install` of the native build into a temporary prefix, used the
way a person who installed it would: the tree holds exactly the programs,
the desktop entry, the icon, the manual pages and the documents; both
programs run from the prefix in a directory of their own, the window takes
its own screenshot, the desktop entry is valid and its Exec line starts the
window on the home folder or on the folder it is given, and the manual
pages render without a warning and name every option the programs know.

Arguments: the build directory, the project version and the source tree.
HEAPSCOUT_INSTALL_SHOT, when set, names a file to keep the installed
window's screenshot in, to look at."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop_entry  # noqa: E402
import icon_images  # noqa: E402
import tslrun  # noqa: E402

build, version, source = sys.argv[1:4]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=120)

ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
EXPECTED_FILES = sorted(
    ["bin/heapscout", "bin/heapscout-report", "share/applications/heapscout.desktop",
     "share/icons/hicolor/scalable/apps/heapscout.svg",
     "share/man/man1/heapscout.1.gz", "share/man/man1/heapscout-report.1.gz",
     "share/doc/heapscout/README.md", "share/doc/heapscout/LICENSE",
     "share/doc/heapscout/changelog.gz", "share/doc/heapscout/copyright"] +
    ["share/icons/hicolor/%dx%d/apps/heapscout.png" % (s, s) for s in ICON_SIZES])
DAY = 86400
TREE = [  # path, size, age in seconds
    ("video.mkv", 9000, 3 * DAY),
    ("docs/notes.txt", 3000, 2 * 3600),
    ("docs/old/archive.tar", 6000, 400 * DAY),
    ("empty", 0, 60),
]


def files_under(top):
    found = []
    for directory, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(directory, n), top) for n in names]
    return sorted(found)


def first_report_line(argv, env, cwd, timeout=30):
    """Starts argv, returns the first line it prints that begins a report
    (or None) and stops it with its whole process group."""
    process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    line, deadline = None, time.time() + timeout
    try:
        for text in process.stdout:
            if text.startswith("SCAN "):
                line = text.rstrip("\n")
                break
            if time.time() > deadline:
                break
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    return line


def man_text(page, width):
    env = tslrun.environment({"MANWIDTH": str(width), "LC_ALL": "C", "MANPAGER": "cat", "PAGER": "cat"})
    r = subprocess.run(["man", "--warnings", "-l", page], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout, r.stderr


def options_of(help_text):
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*[a-z]", help_text)))


work = tslrun.TempDir("heapscout-install-").path
try:
    prefix = os.path.join(work, "prefix")
    elsewhere = os.path.join(work, "elsewhere")
    fixture = os.path.join(work, "tree")
    os.makedirs(elsewhere)
    tslrun.make_tree(fixture, TREE)

    # 1. The install step and the tree it makes.
    r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    check("cmake --install", r.returncode == 0, r.stdout + r.stderr)
    check.equal("installed files", files_under(prefix), EXPECTED_FILES)
    for program in ("heapscout", "heapscout-report"):
        path = os.path.join(prefix, "bin", program)
        check(program + " executable", os.access(path, os.X_OK))
        # The build tree may be gone once installed: no search path into it.
        dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
        check(program + " has no run path into the build", build not in dynamic and "RUNPATH" not in dynamic
              and "RPATH" not in dynamic, re.findall(r".*PATH.*", dynamic))
    for name, doc in [("README.md", "README.md"), ("LICENSE", "LICENSE")]:
        with open(os.path.join(source, name), "rb") as a, open(os.path.join(prefix, "share/doc/heapscout", doc),
                                                               "rb") as b:
            check(doc + " is the project's", a.read() == b.read())
    with open(os.path.join(prefix, "share/doc/heapscout/LICENSE")) as f:
        check("licence is MIT", f.readline().strip() == "MIT License")
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/heapscout.png" % (size, size))
        if os.path.exists(path):
            check.equal("icon in %dx%d" % (size, size), icon_images.png(path)[:2], (size, size))

    bin_dir = os.path.join(prefix, "bin")
    report = os.path.join(bin_dir, "heapscout-report")
    window = os.path.join(bin_dir, "heapscout")

    # 2. Both programs from the prefix, in a directory that is not the build's.
    os.chdir(elsewhere)
    for program in (report, window):
        r = runner.run(program, ["--version"])
        check.equal(os.path.basename(program) + " --version", (r.status, r.stdout, r.stderr),
                    (0, "%s %s\n" % (os.path.basename(program), version), ""))
    r = runner.run(report, [fixture, "3"])
    check.equal("installed report", (r.status, r.stdout.splitlines()[:1] + r.stdout.splitlines()[-1:], r.stderr),
                (0, ["SCAN %s N=3" % fixture, "top 3 of 4 files; tree total 17.6 KiB"], ""))
    check("installed report ranks by size", r.stdout.splitlines()[1:4] and
          [line.split()[-1] for line in r.stdout.splitlines()[1:4]] ==
          [os.path.join(fixture, p) for p in ("video.mkv", "docs/old/archive.tar", "docs/notes.txt")], r.stdout)
    full_report = runner.run(report, [fixture])

    # 3. The installed window on the fixture: its own screenshot, and on
    #    standard output the same report heapscout-report gives.
    shot = os.path.join(work, "installed.png")
    r = runner.run(window, ["--quiet", "--screenshot", shot, fixture])
    check("installed window screenshot", r.status == 0 and os.path.exists(shot), r)
    check.equal("installed window's report", r.stdout, full_report.stdout)
    if os.path.exists(shot):
        image = icon_images.png(shot)
        check.equal("screenshot size", image[:2], (960, 384))
        # The window's background, its widgets' frames and the rows' text.
        check("screenshot shows the window", icon_images.distinct_colours(image) >= 4,
              icon_images.distinct_colours(image))
        keep = os.environ.get("HEAPSCOUT_INSTALL_SHOT")
        if keep:
            shutil.copy(shot, keep)

    # 4. The desktop entry: valid, and what its Exec line starts.
    entry = os.path.join(prefix, "share/applications/heapscout.desktop")
    r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    check.equal("desktop-file-validate", (r.returncode, r.stdout + r.stderr), (0, ""))
    keys = desktop_entry.read(entry)
    check.equal("entry Icon", keys.get("Icon"), "heapscout")
    check("entry TryExec installed", os.access(os.path.join(bin_dir, keys.get("TryExec", "?")), os.X_OK), keys)
    home = os.path.join(work, "home")
    tslrun.make_tree(home, [("Downloads/big.iso", 5000, DAY)])
    env = tslrun.environment({"PATH": bin_dir + os.pathsep + os.environ["PATH"], "HOME": home})
    for name, files, scanned in [("from a menu", [], home), ("opened on a folder", [fixture], fixture),
                                 ("on a folder with a space", [os.path.join(work, "a b")], os.path.join(work, "a b"))]:
        os.makedirs(scanned, exist_ok=True)
        argv = desktop_entry.exec_argv(keys.get("Exec", ""), files)
        check.equal("entry started " + name, first_report_line(argv, env, elsewhere), "SCAN %s N=10" % scanned)

    # 5. The manual pages: no warning at 80 columns, the version, and every
    #    option the program's own help names.
    for program in ("heapscout", "heapscout-report"):
        page = os.path.join(prefix, "share/man/man1/%s.1.gz" % program)
        status, _, warnings = man_text(page, 80)
        check.equal("man %s warnings" % program, (status, warnings), (0, ""))
        status, text, _ = man_text(page, 1000)
        check("man %s names itself" % program, re.search(r"^NAME\n\s+%s - \S" % re.escape(program), text, re.M),
              text[:300])
        check("man %s version" % program, ("heapscout %s" % version) in text.splitlines()[-1], text[-200:])
        help_text = runner.run(os.path.join(bin_dir, program), ["--help"]).stdout
        options = options_of(help_text)
        check("%s --help names options" % program, len(options) >= 6, help_text)
        missing = [o for o in options if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(o), text)]
        check.equal("man %s covers --help" % program, missing, [])
finally:
    os.chdir("/")
    tslrun.remove_tree(work)

sys.exit(check.finish())
