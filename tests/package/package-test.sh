#!/usr/bin/env bash
# The Debian package, as a shop owner gets it: built from a fresh copy of
# the tree with tools/make-deb.sh, its files, Depends and lintian checked,
# installed with dpkg -i (root) or unpacked with dpkg -x (otherwise), the
# installed program started from its menu entry on a blank home in Xvfb,
# and the package removed and purged again, leaving the user's data.
#
#   package-test.sh SOURCE_DIR WORK_DIR
set -euo pipefail

SRC=$(cd "${1:?usage: package-test.sh SOURCE_DIR WORK_DIR}" && pwd)
WORK=${2:?usage: package-test.sh SOURCE_DIR WORK_DIR}

if [ -z "${LANTONG_IN_XVFB:-}" ]; then
  export LANTONG_IN_XVFB=1
  # -noreset: a start between two programs must not meet a server resetting.
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

VERSION=$(sed -n 's/^project(lantong VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
DEB="$WORK/lantong_${VERSION}_amd64.deb"
MAIN_CAPTION='^岚桐进销存管理软件 V2\.2（旗舰版）$'
NOTICE_CAPTION='^提示$'
LAUNCHER='岚桐进销存管理软件（旗舰版）.desktop'

log() { echo "[package] $*"; }
fail() {
  echo "[package] FAIL: $*" >&2
  for f in "$WORK"/program-*.log; do [ -f "$f" ] && sed "s|^|[$(basename "$f")] |" "$f" >&2; done
  exit 1
}
wait_until() {
  local timeout=$1; shift
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
is_visible() { [ -n "$(visible_window "$1")" ]; }

PIDS=()
INSTALLED_BY_US=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$INSTALLED_BY_US" ]; then dpkg -r lantong >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK"

# Package tests of several trees on one machine take turns: they install
# the same package, and they build it in the same place, so that each finds
# the others' compiled objects in the compiler cache.
# (A lock opened for reading works for every user.)
LOCK=/tmp/lantong-package-test.lock
[ -e "$LOCK" ] || (umask 0 && : >>"$LOCK")
exec 9<"$LOCK"
flock -w 1800 9 || fail "another package test holds the lock"
export LANTONG_DEB_WORK=/tmp/lantong-package-build-$(id -u)

# --- Build -----------------------------------------------------------------
# (LANTONG_PACKAGE_DEB names a package built already, for work on this script.)
start=$SECONDS
if [ -n "${LANTONG_PACKAGE_DEB:-}" ]; then
  cp "$LANTONG_PACKAGE_DEB" "$DEB"
else
  "$SRC/tools/make-deb.sh" "$WORK" >"$WORK/build.log" 2>&1 || { tail -n 60 "$WORK/build.log" >&2; fail "the package did not build"; }
  log "built $(basename "$DEB") in $((SECONDS - start)) s"
fi
[ -f "$DEB" ] || fail "no $DEB"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$DEB" Version), not $VERSION"
[ "$(dpkg-deb -f "$DEB" Package)" = lantong ] || fail "package name"

# --- Files: exactly these, and the icons at their sizes --------------------
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | sort >"$WORK/files"
sort >"$WORK/expected" <<LIST
/usr/bin/lantong
/usr/bin/lantong-cli
/usr/bin/lantong-initdb
/usr/share/applications/lantong.desktop
/usr/share/doc/lantong/changelog.gz
/usr/share/doc/lantong/copyright
/usr/share/icons/hicolor/128x128/apps/lantong.png
/usr/share/icons/hicolor/16x16/apps/lantong.png
/usr/share/icons/hicolor/256x256/apps/lantong.png
/usr/share/icons/hicolor/32x32/apps/lantong.png
/usr/share/icons/hicolor/48x48/apps/lantong.png
/usr/share/icons/hicolor/64x64/apps/lantong.png
/usr/share/man/man1/lantong-cli.1.gz
/usr/share/man/man1/lantong-initdb.1.gz
/usr/share/man/man1/lantong.1.gz
LIST
diff -u "$WORK/expected" "$WORK/files" || fail "the package's files differ from the list above"
UNPACKED="$WORK/unpacked"
dpkg-deb -x "$DEB" "$UNPACKED"
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$UNPACKED/usr/share/icons/hicolor/${size}x${size}/apps/lantong.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}px icon is $got"
done
for page in lantong lantong-cli lantong-initdb; do
  zcat "$UNPACKED/usr/share/man/man1/$page.1.gz" | grep -q "lantong $VERSION" || fail "man page $page lacks the version"
done
desktop-file-validate "$UNPACKED/usr/share/applications/lantong.desktop" || fail "desktop-file-validate"
grep -qx 'Name=岚桐进销存管理软件' "$UNPACKED/usr/share/applications/lantong.desktop" || fail "menu entry name"
grep -qx 'Categories=Office;Finance;' "$UNPACKED/usr/share/applications/lantong.desktop" || fail "menu entry categories"

# --- Depends: the fonts, and no library that none of the commands links ----
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
log "Depends: $DEPENDS"
for font in fonts-arphic-uming fonts-noto-cjk; do
  grep -qE "(^|, )$font(,|$| )" <<<"$DEPENDS" || fail "Depends lacks $font"
done
needed=$(for b in lantong lantong-cli lantong-initdb; do objdump -p "$UNPACKED/usr/bin/$b" | awk '$1 == "NEEDED" {print $2}'; done | sort -u)
for lib in libQt6Widgets.so.6 libsqlcipher.so.0 libxlsxwriter.so libpq.so.5; do
  grep -q "^$lib" <<<"$needed" || fail "no command links $lib"
done
# The server ledger's client library comes in through shlibs, like the others.
grep -qE "(^|, )libpq5( |,|$)" <<<"$DEPENDS" || fail "Depends lacks libpq5"
tr ',' '\n' <<<"$DEPENDS" | sed 's/([^)]*)//; s/|.*//; s/ //g' | sed '/^$/d' | while read -r pkg; do
  case "$pkg" in fonts-arphic-uming | fonts-noto-cjk) continue ;; esac
  provides=$(dpkg -L "$pkg" 2>/dev/null | xargs -r -n1 basename | sort -u) ||
    fail "Depends names $pkg, which this machine does not have"
  if ! grep -qxF -f <(printf '%s\n' $needed) <<<"$provides"; then
    fail "Depends names $pkg, but no command links a library of it"
  fi
done

# --- lintian: no errors ----------------------------------------------------
lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1 || { cat "$WORK/lintian.log" >&2; fail "lintian reports errors"; }
grep '^[EW]:' "$WORK/lintian.log" | sed 's/^/[lintian] /' || true

# --- Install ---------------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then
  INSTALLED_BY_US=1
  dpkg -i "$DEB" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg -i"; }
  ROOT=""
  log "installed with dpkg -i"
else
  ROOT="$UNPACKED"
  log "not root: running the files unpacked with dpkg -x"
fi
BIN="$ROOT/usr/bin"
DESKTOP_FILE="$ROOT/usr/share/applications/lantong.desktop"
for cmd in lantong lantong-cli lantong-initdb; do
  [ -x "$BIN/$cmd" ] || fail "no $BIN/$cmd"
  got=$("$BIN/$cmd" --version)
  [ "$got" = "$cmd $VERSION" ] || fail "$cmd --version printed '$got'"
done

# --- The menu entry's start on a blank home --------------------------------
HOME_DIR="$WORK/home"
DATA_DIR="$HOME_DIR/.local/share/lantong"
mkdir -p "$HOME_DIR/Desktop"
EXEC=$(sed -n 's/^Exec=//p' "$DESKTOP_FILE")
# start_program NAME FOLDER COMMAND...: starts it in FOLDER with the blank
# home, as a menu would; its pid in PID.
start_program() {
  local name=$1 folder=$2; shift 2
  (cd "$folder" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR \
     HOME="$HOME_DIR" PATH="$BIN:$PATH" "$@" >"$WORK/program-$name.log" 2>&1) &
  PID=$!
  PIDS+=("$PID")
}
stop_program() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  wait_until 10 eval '! is_visible "$MAIN_CAPTION"' || fail "the main window stays after the program ended"
}

read -r -a exec_words <<<"$EXEC"
start_program menu "$HOME_DIR" "${exec_words[@]}"
wait_until 30 is_visible "$MAIN_CAPTION" || fail "no main window after the menu entry's start"
wait_until 15 is_visible "$NOTICE_CAPTION" || fail "the first start did not say where the new data file is"
[ -f "$DATA_DIR/data.mdb" ] || fail "no $DATA_DIR/data.mdb"
[ "$(readlink "/proc/$PID/cwd")" = "$DATA_DIR" ] || fail "the program runs in $(readlink "/proc/$PID/cwd")"
import -window root "$WORK/first-start.png" 2>/dev/null || true
xdotool windowfocus --sync "$(visible_window "$NOTICE_CAPTION")" 2>/dev/null || true
xdotool key --clearmodifiers Return
wait_until 10 eval '! is_visible "$NOTICE_CAPTION"' || fail "the notice does not close"
launcher="$HOME_DIR/Desktop/$LAUNCHER"
[ -f "$launcher" ] || fail "no desktop launcher"
grep -qxF "Exec=\"$BIN/lantong\" --user-data" "$launcher" || fail "launcher: $(grep ^Exec= "$launcher")"
grep -qxF "Path=$DATA_DIR" "$launcher" || fail "launcher: $(grep ^Path= "$launcher")"
stop_program "$PID"
"$BIN/lantong-cli" --db "$DATA_DIR/data.mdb" check >/dev/null || fail "the new data file fails lantong-cli check"
inode=$(stat -c %i "$DATA_DIR/data.mdb")
log "the menu entry's first start made $DATA_DIR/data.mdb and said so"

# A later start opens the same file and says nothing: from the menu entry,
# and (installed) from a folder without a data.mdb.
ELSEWHERE="$WORK/elsewhere"
mkdir -p "$ELSEWHERE"
later_starts=("$HOME_DIR:${exec_words[*]}")
[ -z "$ROOT" ] && later_starts+=("$ELSEWHERE:lantong")
for start in "${later_starts[@]}"; do
  read -r -a words <<<"${start#*:}"
  start_program later "${start%%:*}" "${words[@]}"
  wait_until 30 is_visible "$MAIN_CAPTION" || fail "no main window at a later start (${start#*:})"
  sleep 2
  ! is_visible "$NOTICE_CAPTION" || fail "a later start (${start#*:}) speaks of a new file again"
  [ "$(readlink "/proc/$PID/cwd")" = "$DATA_DIR" ] || fail "a later start runs in $(readlink "/proc/$PID/cwd")"
  stop_program "$PID"
  [ "$(stat -c %i "$DATA_DIR/data.mdb")" = "$inode" ] || fail "a later start replaced data.mdb"
  [ ! -e "$ELSEWHERE/data.mdb" ] || fail "a file was made in the folder the program was started in"
done

# A data.mdb elsewhere is opened by starting the program in its folder.
SHOP="$WORK/shop"
mkdir -p "$SHOP"
"$BIN/lantong-initdb" "$SHOP/data.mdb" --company 岚桐商行
start_program shop "$SHOP" lantong
wait_until 30 is_visible "$MAIN_CAPTION" || fail "no main window in a folder with its own data.mdb"
[ "$(readlink "/proc/$PID/cwd")" = "$SHOP" ] || fail "started in $SHOP, it runs in $(readlink "/proc/$PID/cwd")"
stop_program "$PID"
log "later starts open the same file; a data.mdb elsewhere opens in its folder"

# --- Remove and purge: the user's data stays --------------------------------
if [ -n "$INSTALLED_BY_US" ]; then
  for how in -r -P; do
    if [ "$how" = -P ]; then dpkg -i "$DEB" >"$WORK/dpkg.log" 2>&1 || fail "dpkg -i again"; fi
    dpkg "$how" lantong >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg $how"; }
    for f in /usr/bin/lantong /usr/bin/lantong-cli /usr/bin/lantong-initdb /usr/share/applications/lantong.desktop; do
      [ ! -e "$f" ] || fail "dpkg $how left $f"
    done
    [ "$(stat -c %i "$DATA_DIR/data.mdb")" = "$inode" ] || fail "dpkg $how touched the user's data.mdb"
  done
  INSTALLED_BY_US=""
  log "removed and purged; the user's data folder is untouched"
fi
log "ok"
