#!/usr/bin/env bash
# The Debian package, as a shop owner gets it: built from a fresh copy of
# the tree with tools/make-deb.sh (taking the objects of the tree's own build
# from the compiler cache), Build-Depends checked against what the build
# used, its files, Depends and lintian checked, installed with apt-get
# (root; waiting for another apt's lock) or unpacked with dpkg -x
# (otherwise), the installed commands' options and the program started from
# its menu entry on a blank home in Xvfb, and the package removed and purged
# again, leaving the user's data.
#
#   package-test.sh SOURCE_DIR WORK_DIR
#
# LANTONG_PACKAGE_REUSE=1 (set by ./test, whose build used the package's
# flags): the package build must take nearly every object from the cache.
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
# Another apt or dpkg (a desktop's background updates) may hold the lock.
APT=(apt-get -o DPkg::Lock::Timeout=300 -y -q)
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$INSTALLED_BY_US" ]; then "${APT[@]}" remove lantong >/dev/null 2>&1 || true; fi
  if [ -n "${LANTONG_DEB_WORK:-}" ]; then rm -rf "$LANTONG_DEB_WORK"; fi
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
  # Each compile's outcome in the cache goes to a log of its own.
  export CCACHE_STATSLOG="$WORK/ccache-stats.log"
  LANTONG_DEB_KEEP=1 "$SRC/tools/make-deb.sh" "$WORK" >"$WORK/build.log" 2>&1 || { tail -n 60 "$WORK/build.log" >&2; fail "the package did not build"; }
  unset CCACHE_STATSLOG
  log "built $(basename "$DEB") in $((SECONDS - start)) s"
  if [ -f "$WORK/ccache-stats.log" ]; then
    compiled=$(grep -c '^# ' "$WORK/ccache-stats.log" || true)
    misses=$(grep -cx 'cache_miss' "$WORK/ccache-stats.log" || true)
    log "compiler cache: $((compiled - misses)) of $compiled objects taken from it"
    if [ -n "${LANTONG_PACKAGE_REUSE:-}" ] && [ "$misses" -gt $((compiled / 10)) ]; then
      grep -B1 -x 'cache_miss' "$WORK/ccache-stats.log" | grep '^# ' | head -n 20 >&2 || true
      fail "the package build compiled $misses of $compiled objects again: its flags differ from the tree's build (tools/configure-build.sh)"
    fi
  elif [ -n "${LANTONG_PACKAGE_REUSE:-}" ] && command -v ccache >/dev/null; then
    fail "the package build did not go through the compiler cache"
  fi
  # Everything the build read outside the tree comes with Build-Depends, so
  # that it builds in a root that has nothing else (apt-get build-dep).
  PACKAGE_BUILD=$(ls -d "$LANTONG_DEB_WORK"/lantong-*/obj-* 2>/dev/null | head -n 1)
  [ -n "$PACKAGE_BUILD" ] || fail "make-deb.sh left no build folder"
  python3 "$SRC/tests/package/build-depends-check.py" "$SRC/debian/control" "$PACKAGE_BUILD" \
    >"$WORK/build-depends.log" || { cat "$WORK/build-depends.log" >&2; fail "Build-Depends lacks packages the build uses"; }
  rm -rf "$LANTONG_DEB_WORK"
  log "Build-Depends covers what the build used"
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

# --- Depends: the fonts, Qt's own dialogs in Chinese (not only a
# recommendation of Qt: installed without recommends they would speak
# English), and no library that none of the commands links ---------------
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
log "Depends: $DEPENDS"
for pkg in fonts-arphic-uming fonts-noto-cjk qt6-translations-l10n; do
  grep -qE "(^|, )$pkg(,|$| )" <<<"$DEPENDS" || fail "Depends lacks $pkg"
done
needed=$(for b in lantong lantong-cli lantong-initdb; do objdump -p "$UNPACKED/usr/bin/$b" | awk '$1 == "NEEDED" {print $2}'; done | sort -u)
for lib in libQt6Widgets.so.6 libsqlcipher.so.0 libxlsxwriter.so libpq.so.5; do
  grep -q "^$lib" <<<"$needed" || fail "no command links $lib"
done
# The server ledger's client library comes in through shlibs, like the others.
grep -qE "(^|, )libpq5( |,|$)" <<<"$DEPENDS" || fail "Depends lacks libpq5"
tr ',' '\n' <<<"$DEPENDS" | sed 's/([^)]*)//; s/|.*//; s/ //g' | sed '/^$/d' | while read -r pkg; do
  case "$pkg" in fonts-arphic-uming | fonts-noto-cjk | qt6-translations-l10n) continue ;; esac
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
# hold_package_lock SECONDS: holds dpkg's frontend lock for a while in the
# background, as a desktop's background update would.
hold_package_lock() {
  python3 - "$1" <<'PY' &
import fcntl, sys, time
with open("/var/lib/dpkg/lock-frontend", "w") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    time.sleep(float(sys.argv[1]))
PY
  LOCK_HOLDER=$!
  sleep 1
}
if [ "$(id -u)" -eq 0 ]; then
  INSTALLED_BY_US=1
  hold_package_lock 4
  "${APT[@]}" install --no-install-recommends "$DEB" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "apt-get install $DEB (while another held the lock for a while)"; }
  wait "$LOCK_HOLDER" || true
  ROOT=""
  log "installed with apt-get, after waiting for another's lock"
else
  ROOT="$UNPACKED"
  log "not root: running the files unpacked with dpkg -x"
fi
BIN="$ROOT/usr/bin"
DESKTOP_FILE="$ROOT/usr/share/applications/lantong.desktop"
# Each command: its version; help (status 0); a mistyped option refused
# with one Chinese line and status 2, before anything else happens (lantong
# would otherwise open a local data.mdb instead of the server).
for cmd in lantong lantong-cli lantong-initdb; do
  [ -x "$BIN/$cmd" ] || fail "no $BIN/$cmd"
  got=$("$BIN/$cmd" --version)
  [ "$got" = "$cmd $VERSION" ] || fail "$cmd --version printed '$got'"
  "$BIN/$cmd" --help >"$WORK/help.txt" 2>&1 || fail "$cmd --help: status $?"
  grep -q 'usage' "$WORK/help.txt" || fail "$cmd --help printed no usage"
  for args in "--sever postgresql://shop/lantong" "-x" "--db"; do
    [ "$cmd" = lantong-cli ] || [ "$args" != --db ] || continue
    status=0
    (cd "$WORK" && "$BIN/$cmd" $args >"$WORK/out.txt" 2>"$WORK/err.txt") || status=$?
    [ "$status" = 2 ] || fail "$cmd $args: status $status"
    [ ! -s "$WORK/out.txt" ] || fail "$cmd $args printed on standard output"
    [ "$(wc -l <"$WORK/err.txt")" = 1 ] || fail "$cmd $args: $(cat "$WORK/err.txt")"
    grep -qP '\p{Han}' "$WORK/err.txt" || fail "$cmd $args: not Chinese: $(cat "$WORK/err.txt")"
  done
done
[ ! -e "$WORK/data.mdb" ] || fail "a refused start made a data file"
# Without a display the installed program speaks of itself, not of the tree.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/lantong" >/dev/null 2>"$WORK/err.txt" || status=$?
[ "$status" = 1 ] || fail "lantong without a display: status $status"
if [ -z "$ROOT" ]; then
  grep -q 'xvfb-run -a lantong' "$WORK/err.txt" || fail "without a display: $(cat "$WORK/err.txt")"
  ! grep -q '\./run\|build/bin' "$WORK/err.txt" || fail "without a display, it speaks of the source tree: $(cat "$WORK/err.txt")"
fi
log "options, help and the message without a display"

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
# The key is the same in every copy: the mode is the file's only guard.
[ "$(stat -c %a "$DATA_DIR/data.mdb")" = 600 ] || fail "the new data.mdb has mode $(stat -c %a "$DATA_DIR/data.mdb")"
[ "$(readlink "/proc/$PID/cwd")" = "$DATA_DIR" ] || fail "the program runs in $(readlink "/proc/$PID/cwd")"
import -window root "$WORK/first-start.png" 2>/dev/null || true
xdotool windowfocus --sync "$(visible_window "$NOTICE_CAPTION")" 2>/dev/null || true
xdotool key --clearmodifiers Return
wait_until 10 eval '! is_visible "$NOTICE_CAPTION"' || fail "the notice does not close"
launcher="$HOME_DIR/Desktop/$LAUNCHER"
if [ -z "$ROOT" ]; then
  # Installed, the menu entry is the launcher: nothing of the program's may
  # stay in the home after the package is removed.
  [ ! -e "$launcher" ] || fail "the installed program wrote a desktop launcher"
  [ ! -e "$HOME_DIR/.local/share/icons/lantong.png" ] || fail "the installed program copied its icon into the home"
else
  [ -f "$launcher" ] || fail "no desktop launcher"
  grep -qxF "Exec=\"$BIN/lantong\" --user-data" "$launcher" || fail "launcher: $(grep ^Exec= "$launcher")"
  grep -qxF "Path=$DATA_DIR" "$launcher" || fail "launcher: $(grep ^Path= "$launcher")"
fi
stop_program "$PID"
"$BIN/lantong-cli" --db "$DATA_DIR/data.mdb" check >/dev/null || fail "the new data file fails lantong-cli check"
inode=$(stat -c %i "$DATA_DIR/data.mdb")
log "the menu entry's first start made $DATA_DIR/data.mdb and said so"

# lantong-cli without --db, from a folder without a data.mdb: installed, it
# finds the user's data as lantong does, and names the file it looked for
# (in the one wording of a missing data file) when there is none.
ELSEWHERE="$WORK/elsewhere"
mkdir -p "$ELSEWHERE"
cli_here() { (cd "$ELSEWHERE" && env -u XDG_DATA_HOME HOME="$1" "$BIN/lantong-cli" check); }
if [ -z "$ROOT" ]; then
  cli_here "$HOME_DIR" >"$WORK/cli.log" 2>&1 || { cat "$WORK/cli.log" >&2; fail "lantong-cli check without --db missed the user's data file"; }
  mkdir -p "$WORK/empty-home"
  status=0
  cli_here "$WORK/empty-home" >"$WORK/cli.log" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "lantong-cli check without a data file: status $status"
  grep -qF "lantong-cli: 找不到数据文件“$WORK/empty-home/.local/share/lantong/data.mdb”" "$WORK/cli.log" ||
    fail "lantong-cli without a data file: $(cat "$WORK/cli.log")"
  log "lantong-cli finds the user's data folder"
fi

# A later start opens the same file and says nothing: from the menu entry,
# and (installed) from a folder without a data.mdb.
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
    if [ "$how" = -P ]; then "${APT[@]}" install --no-install-recommends "$DEB" >"$WORK/dpkg.log" 2>&1 || fail "apt-get install again"; fi
    action=$([ "$how" = -r ] && echo remove || echo purge)
    "${APT[@]}" "$action" lantong >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "apt-get $action"; }
    for f in /usr/bin/lantong /usr/bin/lantong-cli /usr/bin/lantong-initdb /usr/share/applications/lantong.desktop; do
      [ ! -e "$f" ] || fail "apt-get $action left $f"
    done
    [ "$(stat -c %i "$DATA_DIR/data.mdb")" = "$inode" ] || fail "apt-get $action touched the user's data.mdb"
  done
  INSTALLED_BY_US=""
  log "removed and purged; the user's data folder is untouched"
fi
log "ok"
