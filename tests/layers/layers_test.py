#!/usr/bin/env python3
"""The layers the build keeps: a file compiled as one of a library's own
sources reaches the headers of that library and of what it links, and no
others. Each probe is a file of one #include, compiled with the very
command the build uses for a source of the library (from the build's
compile_commands.json), so it sees the include path that source sees.

usage: layers_test.py BUILD_DIR"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

build = sys.argv[1]
check = tslrun.Checks()

# target, header, whether a source of that target reaches it
CASES = [
    ("heapscout_scan",   "scan/scan.h",              True),
    ("heapscout_scan",   "platform/fs.h",            True),
    ("heapscout_scan",   "tessel/draw/style.h",      False),
    ("heapscout_scan",   "tessel/widgets/widget.h",  False),
    ("heapscout_scan",   "app/scan_flags.h",         False),
    ("heapscout_scan",   "tslx.h",                   False),
    ("heapscout_scan",   "platform/desktop.h",       False),
    ("tsl_platform",     "platform/utf.h",           True),
    ("tsl_platform",     "platform/desktop.h",       False),  # tsl_desktop's alone
    ("tsl_platform",     "tslx.h",                   False),
    ("tsl_platform",     "scan/scan.h",              False),
    ("tsl_desktop",      "platform/desktop.h",       True),
    ("tsl_desktop",      "platform/utf.h",           True),
    ("tsl_desktop",      "tslx_child.h",             False),  # the display layer stands above the platform
    ("tsl_x11",          "tslx.h",                   True),
    ("tsl_x11",          "platform/utf.h",           True),
    ("tsl_x11",          "tessel/draw/style.h",      False),
    ("tsl_x11",          "scan/scan.h",              False),
    ("tessel_draw",      "tessel/draw/style.h",      True),
    ("tessel_draw",      "tslx.h",                   True),
    ("tessel_draw",      "tessel/harness/options.h", False),
    ("tessel_draw",      "tessel/widgets/widget.h",  False),
    ("tessel_harness",   "tessel/harness/options.h", True),
    ("tessel_harness",   "tessel/draw/design.h",     True),
    ("tessel_harness",   "tessel/widgets/widget.h",  False),
    ("tessel_harness",   "scan/scan.h",              False),
    ("tessel_widgets",   "tessel/widgets/widget.h",  True),
    ("tessel_widgets",   "tessel/harness/themes.h",  True),
    ("tessel_widgets",   "scan/scan.h",              False),
    ("tessel_widgets",   "app/window_layout.h",      False),
    ("heapscout-report", "scan/scan.h",              True),
    ("heapscout-report", "app/scan_flags.h",         True),
    ("heapscout-report", "tessel/draw/style.h",      False),
    ("heapscout-report", "tessel/harness/options.h", False),
    ("heapscout-report", "tslx.h",                   False),
    ("heapscout-report", "platform/desktop.h",       False),
]

# The object path names the target: .../CMakeFiles/<target>.dir/<source>.o
OBJECT = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def commands_by_target():
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    commands = {}
    for entry in entries:
        args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        if "-o" not in args or "-c" not in args:
            continue
        match = OBJECT.search(args[args.index("-o") + 1])
        if match and entry["file"].endswith(".cpp"):
            commands.setdefault(match.group(1), (entry["directory"], args))
    return commands


def probe_command(args, probe):
    """The source's command with the probe in its place, checked only:
    no object, no dependency file written into the build tree."""
    out = [args[0]]
    skip = 0
    for i, arg in enumerate(args[1:], 1):
        if skip:
            skip -= 1
            continue
        if arg in ("-o", "-c", "-MT", "-MF", "-MQ"):
            skip = 1
            continue
        if arg in ("-MD", "-MMD"):
            continue
        out.append(arg)
    return out + ["-fsyntax-only", probe]


commands = commands_by_target()
work = tempfile.mkdtemp(prefix="heapscout-layers-")


def run(number, case):
    target, header, reachable = case
    directory, args = commands[target]
    probe = os.path.join(work, "probe%d.cpp" % number)
    with open(probe, "w") as f:
        f.write('#include "%s"\n' % header)
    result = subprocess.run(probe_command(args, probe), cwd=directory, capture_output=True, text=True)
    return result.returncode, result.stderr


try:
    for target in sorted({c[0] for c in CASES}):
        check("a compile command for %s" % target, target in commands, sorted(commands))
    known = [c for c in CASES if c[0] in commands]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run, range(len(known)), known))
    for (target, header, reachable), (status, errors) in zip(known, results):
        name = "%s %s %s" % (target, "reaches" if reachable else "does not reach", header)
        if reachable:
            check(name, status == 0, errors)
        else:
            # Failing for want of the header, not for any other reason.
            missing = "%s: No such file or directory" % header
            check(name, status != 0 and missing in errors, errors or "it compiled")
finally:
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)
sys.exit(check.finish())
