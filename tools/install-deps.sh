#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one use. Safe to run again.
#
#   install-deps.sh run       building and running the program (./run)
#   install-deps.sh package   that, and building the Debian package (tools/make-deb.sh)
#   install-deps.sh [test]    all of it and the tests' tools (./test)
#
# Another apt or dpkg (a desktop's background updates) may hold the package
# lock: it is waited for, up to five minutes.
set -euo pipefail

# Keep BUILD in step with Build-Depends in debian/control (the package test
# checks that Build-Depends covers everything the build uses).
BUILD=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libsqlcipher-dev libssl-dev libxlsxwriter-dev zlib1g-dev libpq-dev
)
# What the program needs at run time beyond the libraries (the package's
# Depends): the platform plugins, Qt's own dialogs in Chinese, the fonts of 宋体.
RUN=(qt6-qpa-plugins qt6-translations-l10n fonts-arphic-uming fonts-noto-cjk)
PACKAGE=(debhelper dpkg-dev fakeroot)
TEST=(
  libgtest-dev libbenchmark-dev
  postgresql openssl
  xvfb xauth xdotool imagemagick poppler-utils python3-openpyxl libreoffice-calc-nogui
  cups cups-client cups-filters printer-driver-cups-pdf ghostscript
  lintian desktop-file-utils man-db
)

case "${1:-test}" in
  run) PACKAGES=("${BUILD[@]}" "${RUN[@]}") ;;
  package) PACKAGES=("${BUILD[@]}" "${RUN[@]}" "${PACKAGE[@]}") ;;
  test) PACKAGES=("${BUILD[@]}" "${RUN[@]}" "${PACKAGE[@]}" "${TEST[@]}") ;;
  *)
    echo "用法：install-deps.sh [run|package|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
LOCK_WAIT=(-o DPkg::Lock::Timeout=300)
# apt-get update's list lock is not covered by the timeout in every apt: wait.
for attempt in $(seq 60); do
  if out=$("${SUDO[@]}" apt-get "${LOCK_WAIT[@]}" update -qq 2>&1); then break; fi
  if ! grep -qi 'lock' <<<"$out" || [ "$attempt" -eq 60 ]; then
    echo "$out" >&2
    exit 1
  fi
  sleep 5
done
"${SUDO[@]}" apt-get "${LOCK_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
