#!/usr/bin/env python3
"""Checks debian/control's Build-Depends against what a build used.

    build-depends-check.py CONTROL BUILD_DIR

Every file outside the tree that the build in BUILD_DIR read (the headers in
the compiler's dependency files, the libraries of the link lines, the CMake
packages it found, Qt's code generators) belongs to a Debian package; each of
those must come with Build-Depends (or build-essential) through the
dependencies of the installed packages, or a clean root that has only
Build-Depends installed fails to build. Prints the packages that do not, and
exits 1 then.
"""
import glob
import json
import os
import re
import subprocess
import sys


def build_depends(control):
    text = open(control, encoding="utf-8").read()
    source = text.split("\n\n")[0]
    m = re.search(r"^Build-Depends:(.*?)(?=^\S|\Z)", source, re.M | re.S)
    names = set()
    for item in m.group(1).split(","):
        for alternative in item.split("|"):
            name = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
            if name:
                names.add(name.split(":")[0])
    return names


def installed_packages():
    """Package -> (its dependencies as lists of alternatives); virtual -> providers."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package}\t${Status}\t${Provides}\t${Pre-Depends}, ${Depends}\n"],
        check=True, capture_output=True, text=True).stdout
    depends, providers = {}, {}
    for line in out.splitlines():
        package, status, provides, deps = (line.split("\t") + ["", "", ""])[:4]
        if not status.endswith(" installed"):
            continue
        depends[package] = [
            [re.sub(r"\(.*?\)", "", a).strip().split(":")[0] for a in item.split("|")]
            for item in deps.split(",") if item.strip()]
        for p in provides.split(","):
            p = re.sub(r"\(.*?\)", "", p).strip()
            if p:
                providers.setdefault(p, set()).add(package)
    return depends, providers


def closure(roots, depends, providers):
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for package in ({name} if name in depends else set()) | providers.get(name, set()):
            if package in seen:
                continue
            seen.add(package)
            for alternatives in depends[package]:
                todo.extend(alternatives)
    return seen


def used_files(build):
    files = set()
    for depfile in glob.glob(os.path.join(build, "**", "*.o.d"), recursive=True):
        text = open(depfile, encoding="utf-8", errors="replace").read().replace("\\\n", " ")
        for token in text.split():
            if token.startswith("/"):
                files.add(token)
    lib_dirs = ["/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib"]
    for link in glob.glob(os.path.join(build, "**", "link.txt"), recursive=True):
        for token in open(link, encoding="utf-8").read().split():
            if token.startswith("/") and (".so" in token or token.endswith(".a")):
                files.add(token)
            elif token.startswith("-l"):
                for d in lib_dirs:
                    candidate = os.path.join(d, "lib%s.so" % token[2:])
                    if os.path.exists(candidate):
                        files.add(candidate)
                        break
    for line in open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8"):
        m = re.match(r"^([A-Za-z0-9_]+_DIR):[A-Z]+=(/.*)$", line.strip())
        if m and os.path.isdir(m.group(2)):
            name = os.path.basename(m.group(2).rstrip("/"))
            for config in (name + "Config.cmake", name.lower() + "-config.cmake"):
                files.add(os.path.join(m.group(2), config))
    for info in glob.glob(os.path.join(build, "**", "AutogenInfo.json"), recursive=True):
        data = json.load(open(info, encoding="utf-8"))
        for key in ("MOC_EXECUTABLE", "UIC_EXECUTABLE", "RCC_EXECUTABLE"):
            if data.get(key):
                files.add(data[key])
    return files


def file_owners():
    """Every installed file -> its package, from dpkg's own lists."""
    owner = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        for line in open(listing, encoding="utf-8", errors="replace"):
            owner.setdefault(line.rstrip("\n"), package)
    return owner


def owners(files, tree_roots):
    outside = sorted(f for f in files
                     if os.path.exists(f) and not any(f.startswith(r + "/") for r in tree_roots))
    table = file_owners()
    found, unowned = {}, []
    for path in outside:
        candidates = [os.path.normpath(path), os.path.realpath(path)]
        for c in list(candidates):
            if c.startswith("/usr/lib/") or c.startswith("/usr/bin/"):
                candidates.append(c[4:])
            elif c.startswith("/lib/") or c.startswith("/bin/"):
                candidates.append("/usr" + c)
        owner = next((table[c] for c in candidates if c in table), None)
        if owner:
            found.setdefault(owner, path)
        else:
            unowned.append(path)
    return found, unowned


def main():
    control, build = sys.argv[1], os.path.abspath(sys.argv[2])
    tree = os.path.dirname(os.path.dirname(os.path.abspath(control)))
    files = used_files(build)
    if not files:
        print("build-depends-check: the build in %s left no dependency files" % build)
        return 1
    found, unowned = owners(files, [tree, build])
    depends, providers = installed_packages()
    covered = closure(build_depends(control) | {"build-essential"}, depends, providers)
    missing = sorted(p for p in found if p not in covered)
    print("build-depends-check: %d files from %d packages" % (len(files), len(found)))
    for path in unowned:
        print("build-depends-check: no package holds %s" % path)
    for package in missing:
        print("build-depends-check: %s (%s) is used but not in Build-Depends" % (package, found[package]))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
