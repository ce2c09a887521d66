#!/usr/bin/env python3
"""scripts/run.sh names a folder of its own only when the arguments name
none. Whether they do is read the way heapscout reads them: an option's
value is never the folder, whichever options take one (the script asks the
program's own --help), and after "--" the next word is the folder."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

source, heapscout = sys.argv[1], sys.argv[2]
run_script = os.path.join(source, "scripts", "run.sh")
check = tslrun.Checks()


def names_directory(*args):
    """Whether run.sh's check finds a folder among args."""
    done = subprocess.run(["bash", "-c", 'script=$1; shift; . "$script" && names_directory "$@"', "bash",
                           run_script, heapscout, *args],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    check(f"no message {args}", done.stderr == b"", done.stderr)
    return done.returncode == 0


# Every option with a value that --help lists, and the forms around them.
for args, named in [
        ([], False),
        (["/tmp"], True),
        (["--exclude", "*.o"], False),
        (["--exclude", "*.o", "/tmp"], True),
        (["--exclude=*.o"], False),
        (["--exclude=*.o", "/tmp"], True),
        (["--exclude", "a", "--exclude", "b"], False),
        (["--on-disk", "-x", "--dirs"], False),
        (["-x", "/tmp"], True),
        (["--geometry", "400x300", "--screenshot", "a.png", "--logging", "l.csv", "--interval", "2"], False),
        (["--render-mode", "dirty", "/tmp"], True),
        (["--render-mode", "dirty"], False),
        (["--theme", "nord"], False),
        (["--theme", "--dirs"], False),
        (["--theme", "nord", "/tmp"], True),
        (["--", "--exclude"], True),
        (["--", ""], False),
        (["--logic", "/tmp"], False),
        (["", "--quiet"], False)]:
    check.equal(f"names a folder {args}", names_directory(*args), named)

# The script, sourced, defines its functions and does nothing else: neither
# the caller's directory nor its shell options change.
done = subprocess.run(["bash", "-c", 'here=$PWD; . "$1"; echo "$-"; [ "$PWD" = "$here" ]', "bash", run_script],
                      cwd="/", stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
check("sourcing stays where it is", done.returncode == 0 and b"e" not in done.stdout.split()[-1], done)

sys.exit(check.finish())
