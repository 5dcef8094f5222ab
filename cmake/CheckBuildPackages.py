#!/usr/bin/env python3
"""Fails when the build read a system file that a fresh machine would not have.

    CheckBuildPackages.py BUILD_DIR PACKAGE...

PACKAGE...: what scripts/deps.sh installs. Every file under /usr that the compiler's dependency
files (and moc's) in BUILD_DIR name must belong to one of those packages, to a package they
depend on (Depends and Pre-Depends, followed to the end), or to one that every Debian machine
has (Essential, or of priority required). Otherwise the build worked here only because something
else had installed that package, and on a new machine it stops with a missing header.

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
    outside = {}
    for path in sorted(used):
        # A path may reach its file through a linked folder; dpkg knows one of the two.
        package = owner.get(path) or owner.get(os.path.realpath(path))
        if package and package not in allowed:
            outside.setdefault(package, path)
    for package, path in sorted(outside.items()):
        print(f"{path} comes from {package}, which scripts/deps.sh neither installs nor needs")
    print(f"{len(used)} system files read by the build; "
          f"{len(outside)} packages outside what scripts/deps.sh installs"
          + (": " + " ".join(sorted(outside)) if outside else ""))
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main())
