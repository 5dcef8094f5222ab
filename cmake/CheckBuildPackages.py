#!/usr/bin/env python3
"""Fails when the build read a system file that a fresh machine would not have.

    CheckBuildPackages.py BUILD_DIR PACKAGE...

PACKAGE...: what scripts/deps.sh installs. Every file under /usr that the compiler's dependency
files (and moc's) in BUILD_DIR name must belong to one of those packages, to a package they
depend on (Depends and Pre-Depends, followed to the end), or to one that every Debian machine
has (Essential, or of priority required). Otherwise the build worked here only because something
else had installed that package, and on a new machine it stops with a missing header. A file
that belongs to no package at all (one that make install or a hand put in /usr/local) fails the
check the same way; a file counts as a package's when dpkg lists it under any name that leads
to it (a link the package's scripts made, such as an alternative, to a file it lists, or the
merged /usr's /lib for /usr/lib).

The dependencies are read from dpkg's own records of the installed packages, so the check needs
no package lists; where one of alternatives is to be chosen, the one apt would choose counts: the
first that is installed.
"""
import glob
import os
import subprocess
import sys


def installed_packages():
    fields = "${Package}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}\t${Depends}\t${db:Status-Status}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f", fields], check=True, capture_output=True,
                         text=True).stdout
    packages, providers, base = {}, {}, set()
    for line in out.splitlines():
        name, essential, priority, provides, pre_depends, depends, status = line.split("\t")
        if status != "installed":
            continue
        groups = [g for g in (pre_depends + "," + depends).split(",") if g.strip()]
        packages[name] = [[alt.split()[0].split(":")[0] for alt in g.split("|") if alt.strip()]
                          for g in groups]
        for virtual in provides.split(","):
            if virtual.strip():
                providers.setdefault(virtual.split()[0], []).append(name)
        if essential == "yes" or priority == "required":
            base.add(name)
    return packages, providers, base


def closure(wanted, packages, providers, base):
    def installed(name):
        if name in packages:
            return [name]
        return providers.get(name, [])

    seen, todo = set(base), list(wanted) + list(base)
    while todo:
        name = todo.pop()
        for group in packages.get(name, []):
            # The first alternative that is installed is the one apt chose.
            choice = next((installed(alt) for alt in group if installed(alt)), [])
            for package in choice:
                if package not in seen:
                    seen.add(package)
                    todo.append(package)
    return seen | set(wanted)


def files_read(build):
    used = set()
    depfiles = glob.glob(os.path.join(build, "**", "*.d"), recursive=True)
    depfiles += glob.glob(os.path.join(build, "**", "*_autogen", "deps"), recursive=True)
    for depfile in depfiles:
        with open(depfile, errors="replace") as f:
            for token in f.read().replace("\\\n", " ").split():
                if token.startswith("/usr/"):
                    used.add(os.path.normpath(token))
    return used


def owners():
    owner = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, errors="replace") as f:
            for path in f:
                owner[path.rstrip("\n")] = package
    return owner


def realpath_owners(owner):
    """The owners by the real path of each file dpkg lists: a listed path may lead elsewhere
    through a linked folder (merged /usr lists /lib/..., read as /usr/lib/...)."""
    return {os.path.realpath(path): package for path, package in owner.items()}


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build, wanted = sys.argv[1], sys.argv[2:]
    used = files_read(build)
    if not used:
        print(f"no dependency files under {build}: build it first")
        return 1
    packages, providers, base = installed_packages()
    missing_wanted = [p for p in wanted if p not in packages]
    if missing_wanted:
        print("not installed, though the deps script installs them: " + " ".join(missing_wanted))
        return 1
    allowed = closure(wanted, packages, providers, base)
    owner = owners()
    by_realpath = None
    outside, unowned = {}, []
    for path in sorted(used):
        # A path may reach its file through links (a linked folder, an alternative); dpkg knows
        # it as read, as it really is, or, rarely, by a listed path that leads there.
        real = os.path.realpath(path)
        package = owner.get(path) or owner.get(real)
        if not package:
            # Made once and only when needed: it resolves every listed path (seconds).
            if by_realpath is None:
                by_realpath = realpath_owners(owner)
            package = by_realpath.get(real)
        if not package:
            unowned.append(path)
        elif package not in allowed:
            outside.setdefault(package, path)
    for package, path in sorted(outside.items()):
        print(f"{path} comes from {package}, which scripts/deps.sh neither installs nor needs")
    for path in unowned:
        print(f"{path} belongs to no package: a fresh machine does not have it")
    print(f"{len(used)} system files read by the build; "
          f"{len(outside)} packages outside what scripts/deps.sh installs"
          + (": " + " ".join(sorted(outside)) if outside else "")
          + f"; {len(unowned)} files of no package")
    return 1 if outside or unowned else 0


if __name__ == "__main__":
    sys.exit(main())
