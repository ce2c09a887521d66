#!/usr/bin/env python3
"""tree.py EXE REFRESH_BENCH T1M WIDE T1M_REFRESH FOLDER [--runs R]: what
keeping the tree of sizes costs. On the tree of 1,000,000 files, the walk
of `heapscout-report --tree` against the plain report (interleaved runs,
the median of each and of the ratios pair by pair) and the peak memory of
each; on one directory of 1,000,000 files the same, where the files cap
keeps memory flat; then refresh_bench on a folder of 10,000 files inside
the big tree. Run through bench/run_tree.sh, which builds the binaries and
makes the trees. Nothing here is asserted by the tests."""
import argparse
import os
import statistics
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("exe")
parser.add_argument("refresh_bench")
parser.add_argument("t1m")
parser.add_argument("wide")
parser.add_argument("t1m_refresh")
parser.add_argument("folder")
parser.add_argument("--runs", type=int, default=9)
args = parser.parse_args()


def once(cmd):
    """Wall time in ms and peak resident memory in MiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    err = proc.stderr.read()
    if status != 0:
        sys.exit(f"failed ({status}): {cmd}\n{err.decode(errors='replace')}")
    return wall, usage.ru_maxrss / 1024


def paired(label, tree, plain_cmd, tree_cmd):
    once(plain_cmd)
    once(tree_cmd)  # warm-up, not counted
    plain, kept, ratios, plain_rss, kept_rss = [], [], [], [], []
    for _ in range(args.runs):
        p_wall, p_rss = once(plain_cmd)
        t_wall, t_rss = once(tree_cmd)
        plain.append(p_wall)
        kept.append(t_wall)
        ratios.append(t_wall / p_wall)
        plain_rss.append(p_rss)
        kept_rss.append(t_rss)
    print(f"== {label}: {tree}")
    print(f"  plain report      median {statistics.median(plain):7.1f} ms "
          f"(min {min(plain):.1f}, max {max(plain):.1f}), peak {max(plain_rss):.1f} MiB")
    print(f"  with the tree     median {statistics.median(kept):7.1f} ms "
          f"(min {min(kept):.1f}, max {max(kept):.1f}), peak {max(kept_rss):.1f} MiB")
    print(f"  ratio pair by pair: median {statistics.median(ratios):.3f} "
          f"(min {min(ratios):.3f}, max {max(ratios):.3f}); memory {max(kept_rss) - max(plain_rss):+.1f} MiB")


print(f"runs per figure: {args.runs}, interleaved, after one warm-up run of each; "
      f"cores: {os.cpu_count()}")
paired("1,000,000 files in 50,000 folders", args.t1m, [args.exe, args.t1m, "10"],
       [args.exe, "--tree", args.t1m, "10"])
paired("one folder of 1,000,000 files", args.wide, [args.exe, args.wide, "10"],
       [args.exe, "--tree", args.wide, "10"])
print(f"== refresh of {args.folder}")
sys.stdout.flush()
subprocess.run([args.refresh_bench, args.t1m_refresh, args.folder, str(args.runs)], check=True)
