#!/usr/bin/env python3
"""memory.py EXE TREE...: peak resident memory of heapscout-report on each
tree (the benchmark trees of 10,000 and 1,000,000 files). The walk holds
the N survivors, the directory stack and a capped read-ahead, so the figure
should barely move with the size of the tree."""
import os
import subprocess
import sys

exe, trees = sys.argv[1], sys.argv[2:]
for tree in trees:
    proc = subprocess.Popen([exe, tree, "10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    status_line = out.decode(errors="replace").strip().splitlines()[-1]
    print(f"{tree}: peak RSS {usage.ru_maxrss / 1024:.1f} MiB  ({status_line})")
