#!/usr/bin/env python3
"""browse.py: what the browse view costs the window, on a private Xvfb
(bench/run_browse.sh builds the binaries and the trees and starts it).

  1. The window's first scan of the tree of 1,000,000 files: from its start
     to the first report line (printed once the first list is complete),
     and its peak memory (a run that ends by --screenshot), an old build
     whose window keeps no tree (--old-window, run with --read-only) against
     this one, which keeps the tree in every scan; interleaved rounds.
  2. Entering a folder of 100,000 children (subfolders) and one of 100,000
     files (the tree keeps 1,000 of them by name): Return on its path in the
     entry, timed by the window itself (--verbose: the rows, then the
     drawing, each from its start to the display having done it).
Medians, min-max in brackets."""
import argparse
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("--old-window", required=True)
parser.add_argument("--new-window", required=True)
parser.add_argument("--tree", required=True, help="the tree of 1,000,000 files")
parser.add_argument("--wide", required=True, help="a folder holding wide/ (100,000 folders) and files/ (100,000 files)")
parser.add_argument("--runs", type=int, default=7)
parser.add_argument("--enter-only", action="store_true", help="section 2 alone")
args = parser.parse_args()


def first_report(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], 120)
        if not ready or not proc.stdout.readline().startswith(b"SCAN "):
            sys.exit(f"{cmd[0]}: no report within 120 s")
        return (time.perf_counter() - start) * 1000
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def peak_memory(cmd):
    """Peak resident memory in MiB of a window that ends by its --screenshot."""
    with tempfile.TemporaryDirectory() as out:
        proc = subprocess.Popen(cmd[:1] + ["--screenshot", os.path.join(out, "shot.png")] + cmd[1:],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        if status != 0:
            sys.exit(f"{cmd[0]}: the screenshot run ended with {status}")
        return usage.ru_maxrss / 1024


def summary(values, unit):
    return f"{statistics.median(values):.1f} {unit} ({min(values):.1f}-{max(values):.1f})"


def first_scan():
    windows = {"old window, no tree (--read-only)": [args.old_window, "--read-only", args.tree],
               "new window, the tree kept": [args.new_window, args.tree]}
    times = {name: [] for name in windows}
    memory = {name: [] for name in windows}
    for round_ in range(args.runs + 1):
        for name, cmd in windows.items():
            ms = first_report(cmd)
            if round_ > 0:
                times[name].append(ms)
    for round_ in range(3):
        for name, cmd in windows.items():
            memory[name].append(peak_memory(cmd))
    print("== the window's first scan of", args.tree)
    for name in windows:
        print(f"{name}: first report {summary(times[name], 'ms')}, peak memory {summary(memory[name], 'MiB')}")
    ratio = statistics.median(times["new window, the tree kept"]) / statistics.median(
        times["old window, no tree (--read-only)"])
    print(f"the tree kept: {ratio:.2f}x the time")


def xdotool(*words):
    subprocess.run(["xdotool"] + [str(w) for w in words], check=True, stdout=subprocess.DEVNULL)


def enter_timings(folder):
    """The window's --verbose timing of showing folder after Return on its path."""
    proc = subprocess.Popen([args.new_window, "--verbose", "--view", "browse", args.wide], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(proc.pid), "--name", "heapscout"],
                                capture_output=True, text=True, check=True).stdout.split()[0]
        lines, pending = [], [""]

        def wait_for(pattern, after=0):
            """The first line from index after on that matches, and its index."""
            deadline = time.time() + 60
            while time.time() < deadline:
                for index in range(after, len(lines)):
                    match = re.search(pattern, lines[index])
                    if match:
                        return match, index
                # Raw reads: a buffered stream may hold a line that select
                # no longer sees.
                ready, _, _ = select.select([proc.stderr], [], [], 1)
                if ready:
                    pending[0] += os.read(proc.stderr.fileno(), 65536).decode(errors="replace")
                    *complete, pending[0] = pending[0].split("\n")
                    lines.extend(complete)
            sys.exit(f"no line {pattern!r}: {lines[-5:]!r}")

        wait_for(r"browse: drawn in")  # the first list, of the root
        xdotool("windowfocus", "--sync", window)
        xdotool("mousemove", "--window", window, 300, 27, "click", 1)
        xdotool("key", "ctrl+a", "BackSpace")
        xdotool("type", "--delay", 5, folder)
        xdotool("key", "Return")
        rows, index = wait_for(r"browse: (\d+) rows of " + re.escape(folder) + r" in ([0-9.]+) ms")
        drawn, _ = wait_for(r"browse: drawn in ([0-9.]+) ms", index + 1)
        return int(rows.group(1)), float(rows.group(2)), float(drawn.group(1))
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


print(f"== load average {os.getloadavg()[0]:.1f}")
if not args.enter_only:
    first_scan()
for name in ("wide", "files"):
    folder = os.path.join(args.wide, name)
    samples = [enter_timings(folder) for _ in range(args.runs)]
    count = samples[0][0]
    rows = [s[1] for s in samples]
    drawn = [s[2] for s in samples]
    both = [s[1] + s[2] for s in samples]
    print(f"== Return on {folder} ({count} rows): the rows {summary(rows, 'ms')}, the drawing "
          f"{summary(drawn, 'ms')}, together {summary(both, 'ms')}")
