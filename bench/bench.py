#!/usr/bin/env python3
"""Times heapscout-report against the other disk-usage tools on the benchmark
trees, warm cache, several runs each, and prints medians and ratios.
Run through bench/run.sh, which builds the binaries and makes the trees."""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--native", required=True)
parser.add_argument("--win", required=True)
parser.add_argument("--baseline", required=True)
parser.add_argument("--wine-runner", required=True)
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("--n", type=int, default=10)
parser.add_argument("trees", nargs="+")
args = parser.parse_args()

cores = os.cpu_count() or 1
print(f"cores available: {cores}; heapscout uses {min(cores, 16)} threads by default; "
      f"runs per figure: {args.runs} (median); N={args.n}")


def once(cmd):
    """Wall time in ms, CPU time in ms, the output and the error text."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True)
    wall = (time.perf_counter() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {cmd}\n{proc.stderr.decode(errors='replace')}")
    return wall, cpu, proc.stdout, proc.stderr


def measure(cmd, runs=None):
    once(cmd)  # warm-up
    results = [once(cmd) for _ in range(runs or args.runs)]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            results[-1][2], [r[3] for r in results])


def inner_ms(errs):
    """The scan's own time that heapscout-report --time prints."""
    values = [float(re.search(rb"scan time: ([\d.]+) ms", e).group(1)) for e in errs]
    return statistics.median(values)


def row(name, ms, reference, note=""):
    print(f"  {name:<44} {ms:10.1f} ms   x{ms / reference:6.2f}  {note}")


def interleaved(configs):
    """Runs every command once per round, round after round, so that a change
    in the machine's load (it is shared) falls on all of them alike; the
    first round only warms the cache."""
    samples = {name: [] for name, _ in configs}
    outputs = {}
    for round_ in range(args.runs + 1):
        for name, cmd in configs:
            wall, cpu, out, _ = once(cmd)
            outputs[name] = out
            if round_ > 0:
                samples[name].append((wall, cpu))
    return ({name: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v))
             for name, v in samples.items()}, outputs)


for tree in args.trees:
    files = subprocess.run([args.baseline, tree], capture_output=True, text=True).stdout.strip()
    print(f"\n== {tree} ({files})")
    n = str(args.n)
    thread_counts = sorted({1, 2, 4, 8, min(cores, 16)})
    configs = [("default", [args.native, tree, n])]
    configs += [(f"threads {t}", [args.native, "--threads", str(t), tree, n]) for t in thread_counts]
    configs += [(f"bare {t}", [args.baseline, tree, str(t)]) for t in thread_counts if 1 < t <= 8]
    configs += [("baseline", [args.baseline, tree]),
                ("sequential", [args.native, "--sequential", tree, n]),
                ("gdu", ["gdu", "-n", "-p", "-a", tree])]
    times, outputs = interleaved(configs)
    hs_ms, hs_cpu = times["default"]
    hs_out = outputs["default"]
    print(f"  times relative to heapscout-report native ({hs_ms:.1f} ms); "
          f"cores kept busy: {hs_cpu / hs_ms:.1f} of {cores}")
    row("heapscout-report native (default threads)", hs_ms, hs_ms)
    scaling = {}
    for t in thread_counts:
        ms, cpu = times[f"threads {t}"]
        scaling[t] = ms
        if outputs[f"threads {t}"] != hs_out:
            sys.exit(f"report with {t} threads differs from the default one")
        row(f"heapscout-report native --threads {t}", ms, hs_ms, f"cpu {cpu / ms:.1f} cores")
    base_ms = times["baseline"][0]
    row("baseline: getdents64 + fstatat, 1 thread", base_ms, hs_ms)
    row("heapscout-report --sequential (plain walk)", times["sequential"][0], hs_ms,
        "same report" if outputs["sequential"] == hs_out else "report differs")
    gdu_ms, gdu_cpu = times["gdu"]
    row("gdu -n -p -a (non-interactive)", gdu_ms, hs_ms, f"cpu {gdu_cpu / gdu_ms:.1f} cores")
    # What this machine allows at all: the bare walk with k threads sharing
    # a stack of open directories, no order kept, nothing else done.
    ceilings = {}
    for k in sorted(t for t in thread_counts if 1 < t <= 8):
        ms, cpu = times[f"bare {k}"]
        ceilings[k] = base_ms / ms
        row(f"baseline with {k} threads (no order)", ms, hs_ms,
            f"cpu {cpu / ms:.1f} cores, speed-up {ceilings[k]:.2f}")
    find_ms, _, _, _ = measure(["bash", "-c", f"find '{tree}' -type f -printf '%s %p\\n' | sort -rn | head -{n}"])
    row("find -printf | sort -rn | head", find_ms, hs_ms)
    du_ms, _, _, _ = measure(["bash", "-c", f"du -ab '{tree}' | sort -rn | head -{n}"])
    row("du -ab | sort -rn | head", du_ms, hs_ms)

    wine_runs = min(args.runs, 3)
    win_ms, _, win_out, win_errs = measure([args.wine_runner, args.win, "--time", tree, n], runs=wine_runs)
    row("heapscout-report.exe under wine (process)", win_ms, hs_ms)
    row("  its scan alone (--time)", inner_ms(win_errs), hs_ms,
        "same report" if win_out.replace(b"\r\n", b"\n") == hs_out else "report differs")
    if tree == args.trees[0]:
        # A status per entry under wine takes minutes on the large tree, so
        # the listing is compared with it on the first (smaller) tree only.
        win1_ms, _, _, win1_errs = measure([args.wine_runner, args.win, "--time", "--threads", "1", tree, n],
                                           runs=wine_runs)
        wseq_ms, _, _, wseq_errs = measure([args.wine_runner, args.win, "--time", "--sequential", tree, n],
                                           runs=wine_runs)
        listing, per_stat = inner_ms(win1_errs), inner_ms(wseq_errs)
        row("  .exe 1 thread, listing data (--time)", listing, hs_ms)
        row("  .exe plain walk, _wstat64 per entry (--time)", per_stat, hs_ms,
            f"listing is {per_stat / listing:.1f}x faster")

    print("  targets:")
    print(f"    faster than gdu: {hs_ms:.1f} ms vs {gdu_ms:.1f} ms -> {'met' if hs_ms < gdu_ms else 'NOT met'}"
          f" ({gdu_ms / hs_ms:.2f}x)")
    for threads, ms in sorted(scaling.items()):
        if threads == 1 or threads > 8:
            continue
        bound = 1.3 / threads * scaling[1]
        ceiling = f"; the bare walk gains {ceilings[threads]:.2f}" if threads in ceilings else ""
        print(f"    {threads} threads: {ms:.1f} ms, bound 1.3/{threads} x T1 = {bound:.1f} ms -> "
              f"{'met' if ms <= bound else 'NOT met'} (speed-up {scaling[1] / ms:.2f}{ceiling})")
    print(f"    1 thread vs baseline: {scaling[1]:.1f} / {base_ms:.1f} = {scaling[1] / base_ms:.2f} "
          f"(target <= 1.2) -> {'met' if scaling[1] <= 1.2 * base_ms else 'NOT met'}")
