#!/usr/bin/env bash
# Builds the Debian package lantong_<version>_amd64.deb from a fresh copy of
# this tree with Debian's own tools (dpkg-buildpackage over debian/).
#
#   tools/make-deb.sh [OUTDIR]     (default: build/deb)
#
# Only the tree's own files are copied (what git tracks or would track, so
# no build folders), to build/deb-work (or $LANTONG_DEB_WORK). The build
# takes the objects of the tree's own build (./run, ./test, made with the
# same flags by tools/configure-build.sh) from the compiler cache.
#
# The package's version is project(VERSION) of CMakeLists.txt. When that is
# ahead of debian/changelog, the copy's changelog gets an entry for it (say
# what changed in debian/changelog before a release; see the README).
# LANTONG_DEB_KEEP=1 leaves the copy and its build folder in place.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/build/deb}" && cd "${1:-$ROOT/build/deb}" && pwd)

VERSION=$(sed -n 's/^project(lantong VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$VERSION" ] || { echo "make-deb: no project(lantong VERSION ...) in CMakeLists.txt" >&2; exit 1; }
CHANGELOG_VERSION=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
if dpkg --compare-versions "$CHANGELOG_VERSION" gt "$VERSION"; then
  echo "make-deb: debian/changelog is at $CHANGELOG_VERSION, ahead of project(VERSION) $VERSION" \
       "in CMakeLists.txt" >&2
  exit 1
fi

WORK="${LANTONG_DEB_WORK:-$ROOT/build/deb-work}"
SRC="$WORK/lantong-$VERSION"
rm -rf "$WORK"
mkdir -p "$SRC"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar -cf - --null -T -) | tar -xf - -C "$SRC"
else
  tar -C "$ROOT" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . |
    tar -xf - -C "$SRC"
fi

if [ "$CHANGELOG_VERSION" != "$VERSION" ]; then
  echo "make-deb: debian/changelog has no entry for $VERSION; the package's changelog gets one" >&2
  { printf 'lantong (%s) unstable; urgency=medium\n\n  * Version %s (project(VERSION) of CMakeLists.txt).\n\n' "$VERSION" "$VERSION"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Maintainer)" "$(date -R)"
    cat "$ROOT/debian/changelog"; } >"$SRC/debian/changelog"
fi

(cd "$SRC" && dpkg-buildpackage -b -us -uc -jauto)

DEB="lantong_${VERSION}_amd64.deb"
if [ "$WORK/$DEB" != "$OUT/$DEB" ]; then mv -f "$WORK/$DEB" "$OUT/$DEB"; fi
[ -n "${LANTONG_DEB_KEEP:-}" ] || rm -rf "$WORK"
echo "$OUT/$DEB"
