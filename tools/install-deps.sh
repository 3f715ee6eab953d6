#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only when some are missing. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  qt6-charts-dev libqt6opengl6-dev
  libsqlcipher-dev libssl-dev libxlsxwriter-dev zlib1g-dev libpq-dev
  postgresql
  fonts-arphic-uming fonts-noto-cjk
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick poppler-utils python3-openpyxl libreoffice-calc-nogui
  cups cups-client cups-filters printer-driver-cups-pdf ghostscript
  debhelper dpkg-dev fakeroot lintian desktop-file-utils man-db
)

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
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
