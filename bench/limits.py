#!/usr/bin/env python3
"""limits.py: the walk at the machine's limit, an old and a new build side by
side with the bare walk and gdu, on the tree of 1,000,000 files:

  1. idle, one other process busy on one core, cold cache, two cores only;
  2. the plain report against --dirs, --json and --csv, wide and deep;
  3. the window: from its start to the complete first list.

Every figure is the median of interleaved rounds (one run of each command per
round, the first round discarded), so that the load of the shared machine
falls on all of them alike; the load average is printed with each section.
Every run of heapscout-report is checked to print the report of the new
build's plain walk. Run through bench/run_limits.sh, which builds the
binaries and the trees. Cold runs drop the page cache (root only)."""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--old", required=True, help="heapscout-report of the build to compare with")
parser.add_argument("--new", required=True, help="heapscout-report of this build")
parser.add_argument("--baseline", required=True, help="bench/baseline_walk.c, built")
parser.add_argument("--old-window", help="heapscout (the window) of the old build")
parser.add_argument("--new-window", help="heapscout (the window) of this build")
parser.add_argument("--runs", type=int, default=7)
parser.add_argument("--cold-runs", type=int, default=3)
parser.add_argument("--busy-core", type=int, default=3)
parser.add_argument("--tree", required=True, help="the tree of 1,000,000 files")
parser.add_argument("--chain", help="the chain of 100,000 directories")
args = parser.parse_args()

cores = os.cpu_count() or 1
N = "10"


def load():
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def once(cmd, cold=False):
    if cold:
        drop_caches()
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True)
    wall = (time.perf_counter() - start) * 1000
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {cmd}\n{proc.stderr.decode(errors='replace')}")
    return wall, proc.stdout


def interleaved(configs, runs, cold=False, expect=None):
    """configs: (name, command, is a heapscout report). Medians, min, max in ms."""
    samples = {name: [] for name, _, _ in configs}
    for round_ in range(runs + (0 if cold else 1)):
        for name, cmd, report in configs:
            wall, out = once(cmd, cold)
            if report and expect is not None and out != expect:
                sys.exit(f"{name}: the report differs from the plain walk's")
            if cold or round_ > 0:
                samples[name].append(wall)
    return {name: (statistics.median(v), min(v), max(v)) for name, v in samples.items()}


def show(title, results, reference):
    print(f"\n== {title} ({load()})")
    ref = results[reference][0]
    for name, (median, low, high) in results.items():
        print(f"  {name:<40} {median:8.1f} ms  ({low:.0f}-{high:.0f})  x{median / ref:5.2f}")


def walk_configs(prefix, bare_threads):
    configs = [("heapscout-report old", prefix + [args.old, args.tree, N], True),
               ("heapscout-report new", prefix + [args.new, args.tree, N], True)]
    configs += [(f"bare walk, {k} threads", prefix + [args.baseline, args.tree, str(k)], False)
                for k in bare_threads]
    configs.append(("gdu -n -p -a", prefix + ["gdu", "-n", "-p", "-a", args.tree], False))
    return configs


print(f"cores: {cores}; runs per figure: {args.runs} warm, {args.cold_runs} cold (median, min-max); N={N}")
expect = once([args.new, "--sequential", args.tree, N])[1]

# 1. The walk warm, beside a busy core, cold and on two cores.
show("idle, warm", interleaved(walk_configs([], [cores]), args.runs, expect=expect), "heapscout-report new")

busy = subprocess.Popen(["taskset", "-c", str(args.busy_core), "sh", "-c", "while :; do :; done"])
try:
    time.sleep(0.5)
    show(f"one process busy on core {args.busy_core}, warm",
         interleaved(walk_configs([], [cores]), args.runs, expect=expect), "heapscout-report new")
finally:
    busy.kill()
    busy.wait()

if os.geteuid() == 0:
    show("cold cache (dropped before each run)",
         interleaved(walk_configs([], [cores, 64]), args.cold_runs, cold=True, expect=expect),
         "heapscout-report new")
else:
    print("\n== cold cache: skipped (dropping the page cache needs root)")

two = ["taskset", "-c", "0,1"]
show("two cores (taskset -c 0,1), warm", interleaved(walk_configs(two, [2]), args.runs, expect=expect),
     "heapscout-report new")

# 2. The other reports against the plain one, wide and deep.
for tree in [args.tree] + ([args.chain] if args.chain else []):
    configs = [(f"new {mode or 'plain'}", [args.new] + ([mode] if mode else []) + [tree, N], False)
               for mode in ("", "--dirs", "--json", "--csv")]
    configs += [(f"new --dirs {mode}", [args.new, "--dirs", mode, tree, N], False) for mode in ("--json", "--csv")]
    show(f"reports on {os.path.basename(tree)}, warm", interleaved(configs, args.runs), "new plain")


# 3. The window: from its start to the first report line, which it prints
# once the first list is complete.
def window_once(exe):
    start = time.perf_counter()
    proc = subprocess.Popen([exe, args.tree], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready or not proc.stdout.readline().startswith(b"SCAN "):
            sys.exit(f"{exe}: no report within 60 s")
        return (time.perf_counter() - start) * 1000
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


if args.new_window and os.environ.get("DISPLAY"):
    windows = [("window old", args.old_window), ("window new", args.new_window)] if args.old_window else \
              [("window new", args.new_window)]
    samples = {name: [] for name, _ in windows}
    samples["heapscout-report new"] = []
    for round_ in range(args.runs + 1):
        for name, exe in windows:
            ms = window_once(exe)
            if round_ > 0:
                samples[name].append(ms)
        ms = once([args.new, args.tree, N])[0]
        if round_ > 0:
            samples["heapscout-report new"].append(ms)
    show("the window: start to the complete first list",
         {name: (statistics.median(v), min(v), max(v)) for name, v in samples.items()}, "heapscout-report new")
else:
    print("\n== the window: skipped (no DISPLAY or no --new-window)")
