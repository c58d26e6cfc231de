#!/usr/bin/env bash
# Builds the Debian packages with packaging/make-debs.sh (twice: the bytes must agree), checks
# what each holds and declares, runs lintian and appstreamcli on them where installed, and runs
# the packaged skerrivel-cli on the examples.
#
# The packages are unpacked with dpkg-deb -x rather than installed into a chroot: a throw-away
# root with Qt would take minutes and root rights on every test run. Installing them for real
# with apt-get is a manual step (see the README).
set -uo pipefail

build_dir="" source_dir="" version="" with_window=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --source-dir) source_dir=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --with-window) with_window=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog cmp gzip strip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for out in out again; do
  if ! bash "$source_dir/packaging/make-debs.sh" "$build_dir" "$work/$out" >"$work/$out.log" 2>&1; then
    cat "$work/$out.log"
    echo "FAIL: make-debs.sh could not build the packages"
    exit 1
  fi
done
arch=$(dpkg --print-architecture)
packages=(skerrivel-cli)
[ $with_window -eq 1 ] && packages+=(skerrivel)
built=$(cd "$work/out" && ls)
expected_files=$(for p in "${packages[@]}"; do echo "${p}_${version}_$arch.deb"; done | sort)
[ "$built" = "$expected_files" ] || fail "built $(echo $built), not $(echo $expected_files)"
deb_of() { echo "$work/out/${1}_${version}_$arch.deb"; }
# Two runs on one build give the same bytes: nothing of the time or the umask gets in.
for p in "${packages[@]}"; do
  cmp -s "$(deb_of "$p")" "$work/again/$(basename "$(deb_of "$p")")" ||
    fail "two runs give two different $p packages"
done

# --- control fields -------------------------------------------------------------------------
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
# Names of the packages in a relation field, one a line, without versions or alternatives.
relation_names() { field "$1" "$2" | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d'; }
expect_relation() {  # package field name...
  local name package=$1 relation=$2
  shift 2
  for name in "$@"; do
    relation_names "$package" "$relation" | grep -qx -- "$name" ||
      fail "$package: $relation lacks $name (it is: $(field "$package" "$relation"))"
  done
}
for p in "${packages[@]}"; do
  [ "$(field "$p" Package)" = "$p" ] || fail "Package is '$(field "$p" Package)', not $p"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p: Version is '$(field "$p" Version)'"
  [ "$(field "$p" Architecture)" = "$arch" ] || fail "$p: Architecture is not $arch"
  twice=$(relation_names "$p" Depends | sort | uniq -d)
  [ -z "$twice" ] || fail "$p: Depends names $twice more than once: $(field "$p" Depends)"
  echo "$p Depends: $(field "$p" Depends)"
done
# The batch command brings the C++ runtime and the compression libraries, and nothing of Qt.
expect_relation skerrivel-cli Depends libc6 libstdc++6 libisal2 libzstd1 liblzma5 libbz2-1.0
others=$(relation_names skerrivel-cli Depends |
  grep -vxE 'libc6|libstdc\+\+6|libgcc-s1|libisal2|libzstd1|liblzma5|libbz2-1\.0')
[ -z "$others" ] || fail "skerrivel-cli depends on more than the runtime and compression: $others"
if [ $with_window -eq 1 ]; then
  expect_relation skerrivel Depends skerrivel-cli libqt6widgets6 libqt6gui6 libqt6core6 \
    libqt6svg6 qt6-qpa-plugins
  field skerrivel Depends | grep -q "skerrivel-cli (= $version)" ||
    fail "skerrivel does not depend on skerrivel-cli (= $version)"
  expect_relation skerrivel Recommends fonts-noto-cjk qt6-translations-l10n
fi

# --- contents ---------------------------------------------------------------------------------
contents() { dpkg-deb -c "$(deb_of "$1")" | awk '{print $NF}' | sed 's|^\./|/|'; }
required_cli=(
  /usr/bin/skerrivel-cli
  /usr/share/man/man1/skerrivel-cli.1.gz
  /usr/share/man/ja/man1/skerrivel-cli.1.gz
  /usr/share/bash-completion/completions/skerrivel-cli
  /usr/share/zsh/vendor-completions/_skerrivel-cli
  /usr/share/doc/skerrivel-cli/copyright
  /usr/share/doc/skerrivel-cli/changelog.gz
  /usr/share/doc/skerrivel-cli/examples/sales/sales-slips.txt
  /usr/share/doc/skerrivel-cli/examples/sales/kep.ini
  /usr/share/doc/skerrivel-cli/examples/access/access.log
  /usr/share/doc/skerrivel-cli/examples/access/kep.ini
  /usr/share/doc/skerrivel-cli/examples/rotated/app.log.2.gz
  /usr/share/doc/skerrivel-cli/examples/rotated.ini
)
icon_sizes=(16 32 48 256)
required_window=(
  /usr/bin/skerrivel
  /usr/share/man/man1/skerrivel.1.gz
  /usr/share/man/ja/man1/skerrivel.1.gz
  /usr/share/applications/skerrivel.desktop
  /usr/share/metainfo/example.skerrivel.skerrivel.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/skerrivel.svg
  /usr/share/doc/skerrivel/copyright
  /usr/share/doc/skerrivel/changelog.gz
)
for size in "${icon_sizes[@]}"; do
  required_window+=("/usr/share/icons/hicolor/${size}x${size}/apps/skerrivel.png")
done
root="$work/root"
for p in "${packages[@]}"; do
  contents "$p" >"$work/$p.contents"
  outside=$(grep -vxE '/|/usr/.*' "$work/$p.contents")
  [ -z "$outside" ] || fail "$p: files outside /usr: $outside"
  dpkg-deb -x "$(deb_of "$p")" "$root"
done
for path in "${required_cli[@]}"; do
  grep -qx -- "$path" "$work/skerrivel-cli.contents" || fail "skerrivel-cli lacks $path"
done
if [ $with_window -eq 1 ]; then
  for path in "${required_window[@]}"; do
    grep -qx -- "$path" "$work/skerrivel.contents" || fail "skerrivel lacks $path"
  done
  grep -q Qt6 <(strings "$root/usr/bin/skerrivel-cli") && fail "skerrivel-cli refers to Qt"
  # A file in both packages would stop them from being installed together.
  both=$(grep -vE '/$' "$work/skerrivel-cli.contents" | grep -xFf - "$work/skerrivel.contents")
  [ -z "$both" ] || fail "files in both packages: $both"
fi

for p in "${packages[@]}"; do
  doc="$root/usr/share/doc/$p"
  head -n 1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$p: the copyright file is not machine-readable"
  grep -qx 'License: Expat' "$doc/copyright" || fail "$p: the copyright file names no MIT (Expat) licence"
  gzip -dc "$doc/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -SVersion)" = "$version" ] ||
    fail "$p: the changelog's version is not $version"
done

for program in skerrivel-cli skerrivel; do
  [ $with_window -eq 0 ] && [ $program = skerrivel ] && continue
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

for page in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/man/ja/man1/*.gz; do
  [ -f "$page" ] || continue
  gzip -t "$page" || fail "$page is not a valid gzip file"
  if command -v man >/dev/null; then
    warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
  fi
done

desktop="$root/usr/share/applications/skerrivel.desktop"
if [ $with_window -eq 1 ] && [ -f "$desktop" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
  fi
  # The entry must start the packaged program and name the packaged icon.
  grep -qx 'Exec=skerrivel %f' "$desktop" || fail "the desktop entry does not run skerrivel %f"
  grep -qx 'Icon=skerrivel' "$desktop" || fail "the desktop entry does not name the icon skerrivel"
  grep -q '^Categories=.*Utility;.*TextTools;' "$desktop" || fail "categories lack Utility;TextTools;"
  grep -q '^MimeType=.*text/plain;' "$desktop" || fail "MIME types lack text/plain"
  grep -q '^Name\[ja\]=' "$desktop" || fail "the desktop entry has no Japanese name"
  grep -q '^Comment\[ja\]=' "$desktop" || fail "the desktop entry has no Japanese comment"
fi
metainfo="$root/usr/share/metainfo/example.skerrivel.skerrivel.metainfo.xml"
if [ $with_window -eq 1 ] && [ -f "$metainfo" ]; then
  grep -q '<launchable type="desktop-id">skerrivel.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch skerrivel.desktop"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
      fail "appstreamcli does not accept the metainfo: $(cat "$work/appstream.log")"
  fi
fi
if [ $with_window -eq 1 ]; then
  # A PNG's IHDR holds its width and height as big-endian 32-bit numbers at bytes 16 and 20.
  for size in "${icon_sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/skerrivel.png"
    [ -f "$png" ] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width x $height" = "$size x $size" ] ||
      fail "${size}x${size}/apps/skerrivel.png is ${width}x${height}"
  done
fi

if command -v lintian >/dev/null; then
  debs=()
  for p in "${packages[@]}"; do debs+=("$(deb_of "$p")"); done
  # Errors and warnings fail; overrides need a reason in the package's overrides file.
  if ! lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1; then
    fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"
  fi
fi

# --- the packaged skerrivel-cli ---------------------------------------------------------------
cli="$root/usr/bin/skerrivel-cli"
examples="$root/usr/share/doc/skerrivel-cli/examples"
# An empty configuration folder, so that no user's own kep.ini takes part.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

version_line=$("$cli" --version 2>&1)
[ "$version_line" = "skerrivel-cli $version" ] || fail "--version says '$version_line'"
help_ja=$(LANGUAGE='' LC_ALL='' LC_MESSAGES='' LANG=ja_JP.UTF-8 "$cli" --help 2>&1)
help_en=$(LANGUAGE='' LC_ALL='' LC_MESSAGES='' LANG=C.UTF-8 "$cli" --help 2>&1)
[[ $help_ja == 使い方:* ]] || fail "--help under LANG=ja_JP.UTF-8 is not Japanese"
[[ $help_en == Usage:* ]] || fail "--help under LANG=C.UTF-8 is not English"

# example folder | expected report | skerrivel-cli arguments before the input file | input file
runs=(
  "sales|expected.csv||sales-slips.txt"
  "sales|expected-by-customer.csv|--group 2 --sort 2:desc|sales-slips.txt"
  "access|expected.csv||access.log"
  "access|expected-client-status.csv|--group 2 --group 4 --min-group 2|access.log"
)
for run in "${runs[@]}"; do
  IFS='|' read -r folder expected arguments input <<<"$run"
  read -r -a argv <<<"$arguments"
  actual="$work/$folder-$expected"
  if ! (cd "$examples/$folder" && "$cli" --ini kep.ini "${argv[@]}" "$input") >"$actual" 2>"$work/stderr"; then
    fail "skerrivel-cli $arguments on $folder/$input failed: $(cat "$work/stderr")"
  elif ! cmp -s "$actual" "$source_dir/examples/$folder/$expected"; then
    fail "skerrivel-cli $arguments on $folder/$input differs from examples/$folder/$expected"
    diff <(od -c "$source_dir/examples/$folder/$expected") <(od -c "$actual") | head -20
  fi
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "${packages[*]}: the same bytes twice, the files and relations checked, and the packaged" \
  "skerrivel-cli reproduces ${#runs[@]} reports"
