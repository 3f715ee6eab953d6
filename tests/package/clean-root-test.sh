#!/usr/bin/env bash
# The source package as Debian builds it, and the package as a new user
# installs it, each in a fresh Debian 12 root made with debootstrap: the
# build root gets Build-Depends alone (apt-get build-dep), the install root
# nothing but the package and what it depends on (no recommends). Needs root,
# debootstrap and the network; ./test does not run it (ten minutes and more).
#
#   clean-root-test.sh SOURCE_DIR WORK_DIR [MIRROR]
#
# LANTONG_CLEAN_ROOT_CCACHE=1 adds ccache to the build root and lends it this
# machine's compiler cache (for speed only: ccache is no build dependency).
set -euo pipefail

SRC=$(cd "${1:?usage: clean-root-test.sh SOURCE_DIR WORK_DIR [MIRROR]}" && pwd)
WORK=${2:?usage: clean-root-test.sh SOURCE_DIR WORK_DIR [MIRROR]}
MIRROR=${3:-http://deb.debian.org/debian}
VERSION=$(sed -n 's/^project(lantong VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
DEB="lantong_${VERSION}_amd64.deb"

log() { echo "[clean-root] $(date -u +%T) $*"; }
fail() {
  echo "[clean-root] FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"

MOUNTS=()
cleanup() {
  local m
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
enter() {
  local root=$1
  for d in proc dev dev/pts; do
    mountpoint -q "$root/$d" && continue
    if [ "$d" = proc ]; then mount -t proc proc "$root/proc"; else mount --bind "/$d" "$root/$d"; fi
    MOUNTS+=("$root/$d")
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
in_root() {
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir -p "$WORK"
BASE="$WORK/base"
if [ ! -x "$BASE/usr/bin/apt-get" ]; then
  start=$SECONDS
  debootstrap --variant=minbase bookworm "$BASE" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    { tail -n 20 "$WORK/debootstrap.log" >&2; fail "debootstrap"; }
  log "debootstrap (minbase) took $((SECONDS - start)) s"
fi

# --- Build from Build-Depends alone ----------------------------------------
BUILD_ROOT="$WORK/build-root"
rm -rf "$BUILD_ROOT"
cp -a "$BASE" "$BUILD_ROOT"
enter "$BUILD_ROOT"
mkdir -p "$BUILD_ROOT/build/lantong-$VERSION"
(cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar -cf - --null -T -) | tar -xf - -C "$BUILD_ROOT/build/lantong-$VERSION"
start=$SECONDS
in_root "$BUILD_ROOT" apt-get update -qq >"$WORK/build-deps.log" 2>&1
in_root "$BUILD_ROOT" sh -c "cd /build/lantong-$VERSION && apt-get build-dep -y --no-install-recommends ./" \
  >>"$WORK/build-deps.log" 2>&1 || { tail -n 30 "$WORK/build-deps.log" >&2; fail "apt-get build-dep"; }
packages=$(in_root "$BUILD_ROOT" dpkg-query -W -f='${Package}\n' | wc -l)
log "Build-Depends installed in $((SECONDS - start)) s ($packages packages in the root)"
CCACHE_ENV=()
if [ -n "${LANTONG_CLEAN_ROOT_CCACHE:-}" ]; then
  in_root "$BUILD_ROOT" apt-get install -y -qq --no-install-recommends ccache >>"$WORK/build-deps.log" 2>&1
  cache=$(ccache -k cache_dir)
  mkdir -p "$BUILD_ROOT/ccache"
  mount --bind "$cache" "$BUILD_ROOT/ccache"
  MOUNTS+=("$BUILD_ROOT/ccache")
  CCACHE_ENV=(CCACHE_DIR=/ccache)
  log "ccache added, with this machine's cache"
fi
start=$SECONDS
in_root "$BUILD_ROOT" env "${CCACHE_ENV[@]}" sh -c \
  "cd /build/lantong-$VERSION && dpkg-buildpackage -b -us -uc -j2" >"$WORK/build.log" 2>&1 ||
  { tail -n 60 "$WORK/build.log" >&2; fail "dpkg-buildpackage in the clean root"; }
log "dpkg-buildpackage -b took $((SECONDS - start)) s"
cp "$BUILD_ROOT/build/$DEB" "$WORK/$DEB"
cleanup
MOUNTS=()

# --- Install on a fresh root, without recommends ----------------------------
INSTALL_ROOT="$WORK/install-root"
rm -rf "$INSTALL_ROOT"
cp -a "$BASE" "$INSTALL_ROOT"
enter "$INSTALL_ROOT"
cp "$WORK/$DEB" "$INSTALL_ROOT/tmp/$DEB"
start=$SECONDS
in_root "$INSTALL_ROOT" apt-get update -qq >"$WORK/install.log" 2>&1
in_root "$INSTALL_ROOT" apt-get install -y --no-install-recommends "/tmp/$DEB" >>"$WORK/install.log" 2>&1 ||
  { tail -n 30 "$WORK/install.log" >&2; fail "apt-get install ./$DEB on a fresh root"; }
log "installed on a fresh root in $((SECONDS - start)) s"
for cmd in lantong lantong-cli lantong-initdb; do
  got=$(in_root "$INSTALL_ROOT" "$cmd" --version)
  [ "$got" = "$cmd $VERSION" ] || fail "$cmd --version printed '$got'"
done
in_root "$INSTALL_ROOT" dpkg-query -W qt6-translations-l10n >/dev/null || fail "qt6-translations-l10n not installed"
# A user's first data file: made, the user's alone, and read by lantong-cli
# from the user's data folder.
in_root "$INSTALL_ROOT" useradd -m shop
in_root "$INSTALL_ROOT" su shop -c 'mkdir -p ~/.local/share/lantong && lantong-initdb ~/.local/share/lantong/data.mdb'
mode=$(stat -c %a "$INSTALL_ROOT/home/shop/.local/share/lantong/data.mdb")
[ "$mode" = 600 ] || fail "a new data.mdb has mode $mode"
in_root "$INSTALL_ROOT" su shop -c 'cd /tmp && lantong-cli check' >"$WORK/check.log" 2>&1 ||
  { cat "$WORK/check.log" >&2; fail "lantong-cli check without --db in the user's data folder"; }
# The program's window, offscreen (no X server in the root): it starts and
# stays up until it is ended.
status=0
in_root "$INSTALL_ROOT" su shop -c 'cd && QT_QPA_PLATFORM=offscreen timeout 10 lantong --user-data' \
  >"$WORK/start.log" 2>&1 || status=$?
[ "$status" = 124 ] || { cat "$WORK/start.log" >&2; fail "lantong ended with status $status"; }
status=0
in_root "$INSTALL_ROOT" lantong --sever x >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "lantong --sever: status $status"
cleanup
MOUNTS=()
log "ok"
