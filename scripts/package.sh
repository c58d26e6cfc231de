#!/usr/bin/env bash
# Builds the programs for release and the two Debian packages, skerrivel-cli and skerrivel, into
# out/, without building or running any test: the README's install command.
#
# The flags are Debian's (dpkg-buildflags, every hardening feature on); -ffile-prefix-map among
# them keeps this folder's path out of the programs, so two builds of one commit, wherever they
# are checked out, give the same packages byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --build
build=${SKERRIVEL_PACKAGE_BUILD_DIR:-build-release}
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKERRIVEL_BUILD_GUI=ON \
  -DSKERRIVEL_BUILD_TESTS=OFF -DSKERRIVEL_BUILD_BENCH=OFF -DSKERRIVEL_BUILD_FUZZ=OFF \
  -DSKERRIVEL_SANITIZE=OFF -DSKERRIVEL_TSAN=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j "${SKERRIVEL_JOBS:-$(nproc)}"
bash packaging/make-debs.sh "$build" out
