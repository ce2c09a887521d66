#!/usr/bin/env python3
"""saved.py EXE TREE [RUNS]: the saved scans against the scan of TREE (the
benchmark tree of 1,000,000 files): the median wall time of the plain scan,
of --export to a file, of --import of that file and, where the program has
it, of --compare of two such files, each with its peak resident memory.
The exports go to a temporary folder under /tmp, removed at the end."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

exe, tree = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
work = tempfile.mkdtemp(prefix="heapscout-saved-bench-", dir="/tmp")


def measure(args):
    """Median seconds and the largest peak RSS in MiB over the runs."""
    times, peaks = [], []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen([exe] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        times.append(time.perf_counter() - start)
        peaks.append(usage.ru_maxrss / 1024)
        if status != 0:
            sys.exit(f"{' '.join(args)}: status {status}: {err.decode(errors='replace')}")
    return statistics.median(times), max(peaks)


try:
    export = os.path.join(work, "scan.json")
    second = os.path.join(work, "again.json")
    subprocess.run([exe, "--export", second, tree], check=True)
    figures = [("scan", [tree, "10"]), ("--export", ["--export", export, tree]),
               ("--import", ["--import", export, "10"])]
    probe = subprocess.run([exe, "--help"], capture_output=True).stdout
    if b"--compare" in probe:
        figures.append(("--compare", ["--compare", export, "--import", second, "10"]))
    results = {}
    for name, args in figures:
        results[name] = measure(args)
    size = os.path.getsize(export)
    scan = results["scan"][0]
    imported = results["--import"][0]
    print(f"{tree}, {runs} runs, export {size / 2**20:.1f} MiB")
    for name, (seconds, peak) in results.items():
        against = imported if name == "--compare" else scan
        base = "--import" if name == "--compare" else "scan"
        print(f"  {name:10s} {seconds:7.3f} s  {seconds / against:5.2f}x {base}  peak RSS {peak:6.1f} MiB")
finally:
    shutil.rmtree(work, ignore_errors=True)
