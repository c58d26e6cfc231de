#!/usr/bin/env bash
# Builds the Debian packages skerrivel-cli and skerrivel (when the window was built) from a build
# folder into an output folder: each install component staged, its copyright, changelog and
# lintian overrides added, its libraries named by dpkg-shlibdeps, and dpkg-deb run.
#
# Two runs on the same build give the same bytes, and so do two builds of one commit when they
# were compiled with -ffile-prefix-map (scripts/package.sh): every time stamp is
# SOURCE_DATE_EPOCH (the changelog's date unless set), owners are root, modes are fixed, and
# dpkg-deb lists the files in name order.
#
# Usage: packaging/make-debs.sh BUILD-FOLDER OUTPUT-FOLDER
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD-FOLDER OUTPUT-FOLDER" >&2; exit 2; }
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
packaging=$(dirname "$(realpath "$0")")
for tool in cmake dpkg-deb dpkg-shlibdeps dpkg-parsechangelog gzip md5sum strip; do
  command -v "$tool" >/dev/null ||
    { echo "$0: $tool is missing (Debian packages cmake, dpkg-dev)" >&2; exit 1; }
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
[ -n "$version" ] || { echo "$0: $build is not a configured build folder" >&2; exit 1; }
changelog_version=$(dpkg-parsechangelog -l "$packaging/debian/changelog" -SVersion)
[ "$changelog_version" = "$version" ] || {
  echo "$0: packaging/debian/changelog is at $changelog_version, the build at $version" >&2
  exit 1
}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$packaging/debian/changelog" -STimestamp)}
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps reads a debian/control and looks for the programs under debian/PACKAGE: the
# packages are staged where it expects them.
mkdir -p "$work/debian"
printf 'Source: skerrivel\n\nPackage: skerrivel-cli\nArchitecture: any\n\nPackage: skerrivel\nArchitecture: any\n' \
  >"$work/debian/control"

# The libraries the programs of the staged package link against, as one Depends list without duplicates.
shared_library_depends() {
  local package=$1 programs=()
  mapfile -t programs < <(cd "$work" && find "debian/$package/usr/bin" -type f | LC_ALL=C sort)
  (cd "$work" && dpkg-shlibdeps -O "${programs[@]/#/-e}") | sed -n 's/^shlibs:Depends=//p'
}

# Appends the names given to a Depends list, leaving out any that it names already.
add_depends() {
  local list=$1 name
  shift
  for name in "$@"; do
    local bare=${name%% *}
    if ! tr ',' '\n' <<<"$list" | sed 's/^ *//; s/ .*//' | grep -qx -- "$bare"; then
      list="$list, $name"
    fi
  done
  echo "$list"
}

# Stages component into the package folder and builds the package; extra Depends after the name.
build_package() {
  local package=$1 component=$2
  shift 2
  local root="$work/debian/$package"
  cmake --install "$build" --component "$component" --prefix "$root/usr" >/dev/null
  # As dh_strip strips programs: no symbols, and neither the compiler's notes nor its version.
  find "$root/usr/bin" -type f -exec strip --remove-section=.comment --remove-section=.note {} +
  # dpkg-shlibdeps finds the package's root by its DEBIAN folder.
  mkdir -p "$root/DEBIAN"
  local doc="$root/usr/share/doc/$package"
  mkdir -p "$doc"
  cp "$packaging/debian/copyright" "$doc/copyright"
  gzip -9 -n -c "$packaging/debian/changelog" >"$doc/changelog.gz"
  if [ -f "$packaging/debian/$package.lintian-overrides" ]; then
    mkdir -p "$root/usr/share/lintian/overrides"
    cp "$packaging/debian/$package.lintian-overrides" "$root/usr/share/lintian/overrides/$package"
  fi

  # Modes and times that do not depend on the umask or on when the files were made.
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  find "$root/usr/bin" -type f -exec chmod 0755 {} +

  local depends
  depends=$(add_depends "$(shared_library_depends "$package")" "$@")
  # As dpkg-gencontrol counts: a KiB for each folder and each started KiB of each file.
  local size
  size=$(find "$root/usr" \( -type d -printf '1024\n' \) -o \( -type f -printf '%s\n' \) |
    awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')

  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$packaging/debian/$package.control" >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f | LC_ALL=C sort | xargs -d '\n' md5sum) >"$root/DEBIAN/md5sums"
  chmod 0755 "$root/DEBIAN"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

  local deb="$out/${package}_${version}_${arch}.deb"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb"
}

build_package skerrivel-cli cli
if [ -x "$build/app/skerrivel" ]; then
  # The SVG image plugin draws the icons and the platform plugins open the window: Qt loads both
  # at run time, so no library links against them.
  build_package skerrivel window "skerrivel-cli (= $version)" libqt6svg6 qt6-qpa-plugins
fi
