#!/usr/bin/env python3
"""`cpack -G DEB` of the native build, installed and removed with dpkg in a
throw-away root, never on the machine itself:

- the package is heapscout_<version>_<arch>.deb, its files root's and all
  under /usr;
- its Depends name a package for every library the programs load and
  nothing this machine lacks; the misc-fixed core fonts (xfonts-base) are
  recommended, since an X server may have its fonts from elsewhere;
- it carries the changelog and the machine-readable copyright file Debian
  asks for, and lintian, where it is installed, finds no error in it;
- dpkg installs it, with its dependency check on, into a root whose
  database holds just the packages it depends on (taken from this
  machine's), and refuses when one of them is missing;
- the programs run from that root; `dpkg -P` leaves nothing behind.

Arguments: the build directory and the project version."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

build, version = sys.argv[1:3]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=120)


def run(*argv, **kwargs):
    return subprocess.run(list(argv), capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300, **kwargs)


def depends_groups(field):
    """Depends as a list of alternative groups of (name, relation, version)."""
    groups = []
    for group in field.split(","):
        alternatives = []
        for alternative in group.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(?:\(\s*(<<|<=|=|>=|>>)\s*([^)\s]+)\s*\))?\s*",
                             alternative)
            if not m:
                raise ValueError("cannot read dependency %r" % alternative)
            alternatives.append(m.groups())
        groups.append(alternatives)
    return groups


def installed_version(name):
    r = run("dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", name)
    status, _, got = r.stdout.partition(" ")
    return got if r.returncode == 0 and status == "installed" else None


def satisfied(alternative):
    name, relation, wanted = alternative
    got = installed_version(name)
    if got is None:
        return False
    return relation is None or run("dpkg", "--compare-versions", got, {"<<": "lt", "<=": "le", "=": "eq",
                                                                         ">=": "ge", ">>": "gt"}[relation],
                                   wanted).returncode == 0


def owner_of(library_path):
    """The package that holds a library file: dpkg knows it under /usr/lib or
    /lib, whichever the package ships, and this machine may merge the two."""
    real = os.path.realpath(library_path)
    candidates = {library_path, real}
    for path in list(candidates):
        for a, b in (("/usr/lib/", "/lib/"), ("/lib/", "/usr/lib/")):
            if path.startswith(a):
                candidates.add(b + path[len(a):])
    for path in sorted(candidates):
        r = run("dpkg", "-S", path)
        if r.returncode == 0:
            return r.stdout.split(":")[0].strip()
    return None


def make_root(root, packages):
    """A dpkg database in root that holds packages as installed, with their
    status as this machine has it and no files."""
    admin = os.path.join(root, "var", "lib", "dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub), exist_ok=True)
    open(os.path.join(admin, "available"), "w").close()
    with open(os.path.join(admin, "status"), "w") as status:
        for name in packages:
            status.write(run("dpkg-query", "-s", name).stdout.strip() + "\n\n")
            listed = run("dpkg-query", "-W", "-f", "${binary:Package}", name).stdout.strip()
            open(os.path.join(admin, "info", listed + ".list"), "w").close()
    return admin


work = tslrun.TempDir("heapscout-deb-").path
try:
    out = os.path.join(work, "out")
    r = run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out)
    check("cpack -G DEB", r.returncode == 0, r.stdout + r.stderr)
    arch = run("dpkg", "--print-architecture").stdout.strip()
    deb = os.path.join(out, "heapscout_%s_%s.deb" % (version, arch))
    check("package file", os.path.exists(deb), os.listdir(out) if os.path.isdir(out) else out)
    if not os.path.exists(deb):
        sys.exit(check.finish())

    # 1. Control fields and contents.
    fields = {f: run("dpkg-deb", "-f", deb, f).stdout.strip() for f in ("Package", "Version", "Architecture",
                                                                          "Depends", "Recommends", "Maintainer",
                                                                          "Description")}
    check.equal("Package/Version/Architecture", (fields["Package"], fields["Version"], fields["Architecture"]),
                ("heapscout", version, arch))
    check("Maintainer and Description", fields["Description"].startswith("find the largest"), fields)
    check("Maintainer is a name and an address", re.fullmatch(r"[^<>]*\S\s+<[^<>@\s]+@[^<>@\s]+\.[^<>@\s]+>",
                                                              fields["Maintainer"]), fields["Maintainer"])
    contents = run("dpkg-deb", "-c", deb).stdout.splitlines()
    paths = [line.split()[-1] for line in contents]
    check("files under /usr", paths and all(p == "./" or p.startswith("./usr/") for p in paths), paths)
    check("owned by root", all(line.split()[1] == "root/root" for line in contents), contents[:5])
    for wanted in ("./usr/bin/heapscout", "./usr/bin/heapscout-report", "./usr/share/applications/heapscout.desktop",
                   "./usr/share/icons/hicolor/48x48/apps/heapscout.png", "./usr/share/man/man1/heapscout.1.gz",
                   "./usr/share/doc/heapscout/LICENSE", "./usr/share/doc/heapscout/changelog.gz",
                   "./usr/share/doc/heapscout/copyright"):
        check("package holds " + wanted, wanted in paths)

    # 2. The changelog's newest entry is this version, and the copyright
    #    file holds the licence word for word in Debian's format.
    extracted = os.path.join(work, "extracted")
    run("dpkg-deb", "-x", deb, extracted)
    doc = os.path.join(extracted, "usr/share/doc/heapscout")
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        changelog = f.read()
    check("changelog's newest entry", changelog.startswith("heapscout (%s) " % version), changelog[:200])
    with open(os.path.join(doc, "copyright")) as f:
        copyright_file = f.read()
    with open(os.path.join(doc, "LICENSE")) as f:
        licence = f.read()
    paragraphs = copyright_file.split("\n\n")
    check("copyright format", paragraphs[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                                      "copyright-format/1.0/\n"), paragraphs[0])
    files = dict(line.split(": ", 1) for line in paragraphs[1].splitlines() if not line.startswith(" "))
    text = [line[1:] for line in paragraphs[1].splitlines() if line.startswith(" ")]
    check.equal("copyright's files, holder, licence", (files.get("Files"), files.get("Copyright"), files.get("License")),
                ("*", "2026 The heapscout developers", "Expat"))
    check("copyright holds the licence text", "\n".join("" if line == "." else line for line in text) in licence,
          text[:3])
    if shutil.which("lintian"):
        r = run("lintian", deb)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        check.equal("lintian's errors", errors, [])
        print("lintian:", r.stdout.strip() or "nothing to say")
    else:
        print("skip: lintian is not installed")

    # 3. Depends: every library the programs load, all of it present on this
    #    machine.
    groups = depends_groups(fields["Depends"])
    named = {alternative[0] for group in groups for alternative in group}
    recommended = {alternative[0] for group in depends_groups(fields["Recommends"]) for alternative in group}
    check("recommends the core fonts, not depends on them", "xfonts-base" in recommended and "xfonts-base" not in named,
          fields)
    for program in ("heapscout", "heapscout-report"):
        # The libraries the program itself names; theirs are their packages' business.
        binary = os.path.join(build, program)
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]", run("readelf", "-d", binary).stdout)
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", binary).stdout, re.M))
        check(program + " loads libraries", len(needed) >= 2, needed)
        for soname in needed:
            path = found.get(soname)
            owner = owner_of(path) if path else None
            check(program + ": " + soname + " found", path is not None, found)
            check("%s: %s (%s) is in Depends" % (program, soname, owner), owner in named,
                  fields["Depends"])
    for library in ("libx11-6", "libxcomposite1"):
        check("depends on " + library, library in named, fields["Depends"])
    for group in groups:
        check("dependency %s met here" % "|".join(a[0] for a in group), any(satisfied(a) for a in group))

    # 4. Into a throw-away root, the dependency check on: first with one
    #    dependency missing, which dpkg must refuse, then with all of them.
    first_choice = [group[0][0] for group in groups]
    refused = os.path.join(work, "refused")
    make_root(refused, [name for name in first_choice if name != "libx11-6"])
    r = run("dpkg", "--root=" + refused, "-i", deb)
    check("dpkg refuses without libx11-6", r.returncode != 0 and "libx11-6" in r.stderr, r.stderr)

    root = os.path.join(work, "root")
    admin = make_root(root, first_choice)
    r = run("dpkg", "--root=" + root, "-i", deb)
    check("dpkg -i", r.returncode == 0, r.stdout + r.stderr)
    r = run("dpkg-query", "--admindir=" + admin, "-W", "-f", "${db:Status-Status} ${Version}", "heapscout")
    check.equal("installed in the root", r.stdout, "installed " + version)
    listed = run("dpkg-query", "--admindir=" + admin, "-L", "heapscout").stdout.split()
    check("dpkg -L lists the programs", "/usr/bin/heapscout" in listed and "/usr/bin/heapscout-report" in listed,
          listed)

    # 5. The installed programs work from the root.
    fixture = os.path.join(work, "tree")
    tslrun.make_tree(fixture, [("a.bin", 3000, 60), ("sub/b.bin", 1000, 60)])
    r = runner.run(os.path.join(root, "usr/bin/heapscout-report"), ["--version"])
    check.equal("packaged report --version", (r.status, r.stdout), (0, "heapscout-report %s\n" % version))
    r = runner.run(os.path.join(root, "usr/bin/heapscout-report"), [fixture, "1"])
    check.equal("packaged report", (r.status, r.stdout.splitlines()[0::2]),
                (0, ["SCAN %s N=1" % fixture, "top 1 of 2 files; tree total 3.9 KiB"]))
    shot = os.path.join(work, "shot.png")
    r = runner.run(os.path.join(root, "usr/bin/heapscout"), ["--quiet", "--screenshot", shot, fixture])
    check("packaged window screenshot", r.status == 0 and os.path.exists(shot) and os.path.getsize(shot) > 0, r)

    # 6. Purged, the root holds nothing but dpkg's own database.
    r = run("dpkg", "--root=" + root, "-P", "heapscout")
    check("dpkg -P", r.returncode == 0, r.stdout + r.stderr)
    left = []
    for directory, dirs, names in os.walk(root):
        if os.path.commonpath([directory, admin]) == admin:
            continue
        left += [os.path.join(directory, n) for n in names]
        left += [os.path.join(directory, d) for d in dirs if not admin.startswith(os.path.join(directory, d))]
    check.equal("nothing left after purge", left, [])
    r = run("dpkg-query", "--admindir=" + admin, "-W", "-f", "${db:Status-Status}", "heapscout")
    check("heapscout gone from the root's database", r.stdout in ("", "not-installed"), r)
finally:
    tslrun.remove_tree(work)

sys.exit(check.finish())
