#!/usr/bin/env python3
"""`cpack -G ZIP` of the Windows build, unpacked into a temporary folder and
used under wine from there, as someone handed the zip would:

- heapscout-<version>-win64.zip holds one folder with both programs, the
  README as text and the licence, with Windows line ends;
- the programs import only DLLs that come with Windows;
- unpacked, both print their version, heapscout-report prints a report of
  a fixture tree, and the window scans it too, takes its own screenshot
  and shows the program's icon (the icon X is given for the window).

Arguments: the build directory, the project version and the source tree."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import icon_images  # noqa: E402
import tslrun  # noqa: E402
import tslx11  # noqa: E402

build, version, source = sys.argv[1:4]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=120)

FOLDER = "heapscout-%s-win64" % version
TITLE = "heapscout - kitbench"
# What a Windows 7 or later machine has in its system folder.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll",
               "shell32.dll", "ole32.dll"}
TOLERANCE = 1.0  # mean difference per channel, as the icon test takes it


def run(*argv, **kwargs):
    return subprocess.run(list(argv), capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300, **kwargs)


def window_icons(timeout, process):
    """The _NET_WM_ICON images of heapscout's window, once it has them; none
    when the program ends or timeout passes first."""
    display = tslx11.Display()

    def icon():
        if process.poll() is not None:
            return [None]
        for window in run("xdotool", "search", "--name", "^%s$" % re.escape(TITLE)).stdout.split():
            values = display.property(int(window), "_NET_WM_ICON")
            if values:
                return [values]
        return None
    try:
        values = tslrun.wait_for(icon, timeout, "the window's icon")[0]
    except AssertionError:
        values = None
    finally:
        display.close()
    return icon_images.net_wm_icon(values) if values else {}


def crlf_text(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\n", b"\r\n")


work = tslrun.TempDir("heapscout-zip-").path
try:
    out = os.path.join(work, "out")
    r = run("cpack", "-G", "ZIP", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out)
    check("cpack -G ZIP", r.returncode == 0, r.stdout + r.stderr)
    archive = os.path.join(out, FOLDER + ".zip")
    if not check("zip file " + os.path.basename(archive), os.path.exists(archive),
                 os.listdir(out) if os.path.isdir(out) else out):
        sys.exit(check.finish())

    # 1. What the zip holds.
    with zipfile.ZipFile(archive) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        check.equal("zip entries", names, sorted(FOLDER + "/" + n for n in ("heapscout.exe", "heapscout-report.exe",
                                                                            "README.txt", "LICENSE.txt")))
        unpacked = os.path.join(work, "unpacked")
        z.extractall(unpacked)
    home = os.path.join(unpacked, FOLDER)
    for text, original in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")):
        path = os.path.join(home, text)
        if os.path.exists(path):
            with open(path, "rb") as f:
                check(text + " is " + original + " with CRLF", f.read() == crlf_text(os.path.join(source, original)))

    # 2. Only system DLLs: nothing else needs to travel with the zip.
    for program in ("heapscout.exe", "heapscout-report.exe"):
        dump = run("x86_64-w64-mingw32-objdump", "-p", os.path.join(home, program)).stdout
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        check(program + " imports", dlls and dlls <= SYSTEM_DLLS, sorted(dlls))

    # 3. Run from the unpacked folder, in another one.
    elsewhere = os.path.join(work, "elsewhere")
    fixture = os.path.join(work, "tree")
    tslrun.make_tree(fixture, [("big.bin", 7000, 3600), ("sub/mid.txt", 2000, 7200), ("sub/small", 10, 60)])
    os.makedirs(elsewhere)
    os.chdir(elsewhere)
    report = os.path.join(home, "heapscout-report.exe")
    window = os.path.join(home, "heapscout.exe")
    for program in (report, window):
        r = runner.run(program, ["--version"])
        stem = os.path.basename(program)[:-4]
        check.equal(stem + " --version under wine", (r.status, r.stdout), (0, "%s %s\n" % (stem, version)))
    r = runner.run(report, [fixture, "2"])
    check.equal("report under wine", (r.status, r.stdout.splitlines()[0::3]),
                (0, ["SCAN %s N=2" % fixture, "top 2 of 3 files; tree total 8.8 KiB"]))
    check("report ranks by size", [line.split()[-1] for line in r.stdout.splitlines()[1:3]] ==
          [fixture + "/big.bin", fixture + "/sub/mid.txt"], r.stdout)
    full_report = runner.run(report, [fixture])

    shot = os.path.join(work, "shot.png")
    process = subprocess.Popen(tslrun.command(window, ["--quiet", "--screenshot", shot, fixture]),
                               env=tslrun.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        icons = window_icons(60, process)
        stdout, stderr = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.terminate()
            process.communicate(timeout=30)
    check("window exits 0 after its screenshot", process.returncode == 0 and os.path.exists(shot),
          (process.returncode, stderr))
    check.equal("window's report", tslrun.from_text_mode(stdout).decode(), full_report.stdout)
    if os.path.exists(shot):
        image = icon_images.png(shot)
        check.equal("screenshot size", image[:2], (960, 384))
        check("screenshot shows the window", icon_images.distinct_colours(image) >= 4)
    check("window has an icon", icons, "no _NET_WM_ICON on the window")
    for size, image in sorted(icons.items()):
        png = os.path.join(source, "packaging", "icons", "png", "heapscout-%d.png" % size[0])
        if size[0] == size[1] and os.path.exists(png):
            diff = icon_images.difference(image, icon_images.png(png))
            check("window icon %dx%d is heapscout's (difference %s)" % (size + (diff,)),
                  diff is not None and diff <= TOLERANCE)
        else:
            check("window icon of a size heapscout has", False, size)
finally:
    os.chdir("/")
    tslrun.remove_tree(work)

sys.exit(check.finish())
