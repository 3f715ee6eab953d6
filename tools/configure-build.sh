#!/usr/bin/env bash
# Configures build/ for ./run and ./test: RelWithDebInfo with the compiler
# and linker flags of the Debian package (debian/rules), so that the package
# build (tools/make-deb.sh, the package test) finds every object of this
# build in the compiler cache instead of compiling the tree a second time.
#
#   configure-build.sh run    the program alone (no test tools needed), unless
#                             build/ holds a configuration already
#   configure-build.sh test   the program, the tests and the benchmarks
#
# Compiler-cache settings for the calling script: source paths are hashed
# relative to the tree and the build folder's own path not at all, so that a
# copy of the tree elsewhere (the package build's) hits the same entries.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:?usage: configure-build.sh run|test}
options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' debian/rules)
flags() { DEB_BUILD_MAINT_OPTIONS="$options" dpkg-buildflags --get "$1"; }
# As debhelper's CMake build does it: CPPFLAGS go with the compiler flags.
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
      "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)"
      "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)"
      "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
      "-DCMAKE_SHARED_LINKER_FLAGS=$(flags LDFLAGS)"
      "-DCMAKE_MODULE_LINKER_FLAGS=$(flags LDFLAGS)")
case "$mode" in
  run) [ -f build/CMakeCache.txt ] || args+=(-DBUILD_TESTING=OFF -DLANTONG_BENCH=OFF) ;;
  test) args+=(-DBUILD_TESTING=ON -DLANTONG_BENCH=ON) ;;
  *) echo "usage: configure-build.sh run|test" >&2; exit 2 ;;
esac
cmake -S . -B build "${args[@]}" >/dev/null
