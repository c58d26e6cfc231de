#!/usr/bin/env bash
# Builds the .deb with cpack, checks what it holds and declares, and runs its skerrivel-cli on the examples.
#
# The package is unpacked with dpkg-deb -x rather than installed into a chroot: a throw-away root
# with Qt would take minutes and root rights on every test run. Installing it for real with
# apt-get is a manual step (see the README).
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

for tool in cpack dpkg-deb cmp gzip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$work"/out/skerrivel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  ls -l "$work/out"
  echo "FAIL: expected exactly one skerrivel_*.deb"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- control fields -------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = skerrivel ] || fail "Package is '$(field Package)', not skerrivel"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(basename "$deb")" = "skerrivel_${version}_$(field Architecture).deb" ] ||
  fail "file name $(basename "$deb") does not follow package_version_arch.deb"

# Names of the packages in a relation field, one a line, without versions or alternatives.
relation_names() { field "$1" | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d'; }
expect_relation() {  # field name...
  local name relation=$1; shift
  for name in "$@"; do
    relation_names "$relation" | grep -qx -- "$name" ||
      fail "$relation lacks $name (it is: $(field "$relation"))"
  done
}
expected_depends=()
command -v dpkg-shlibdeps >/dev/null && expected_depends+=(libc6 libstdc++6)
if [ $with_window -eq 1 ]; then
  expected_depends+=(libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6)
  expect_relation Recommends fonts-noto-cjk qt6-translations-l10n
fi
[ ${#expected_depends[@]} -gt 0 ] && expect_relation Depends "${expected_depends[@]}"
echo "Depends: $(field Depends)"

# --- contents ---------------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
outside=$(grep -v '^/usr/' "$work/contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"

required=(
  /usr/bin/skerrivel-cli
  /usr/share/man/man1/skerrivel-cli.1.gz
  /usr/share/man/ja/man1/skerrivel-cli.1.gz
  /usr/share/bash-completion/completions/skerrivel-cli
  /usr/share/zsh/vendor-completions/_skerrivel-cli
  /usr/share/doc/skerrivel/examples/sales/sales-slips.txt
  /usr/share/doc/skerrivel/examples/sales/kep.ini
  /usr/share/doc/skerrivel/examples/access/access.log
  /usr/share/doc/skerrivel/examples/access/kep.ini
)
icon_sizes=(16 32 48 256)
if [ $with_window -eq 1 ]; then
  required+=(
    /usr/bin/skerrivel
    /usr/share/man/man1/skerrivel.1.gz
    /usr/share/applications/skerrivel.desktop
    /usr/share/icons/hicolor/scalable/apps/skerrivel.svg
  )
  for size in "${icon_sizes[@]}"; do
    required+=("/usr/share/icons/hicolor/${size}x${size}/apps/skerrivel.png")
  done
fi
for path in "${required[@]}"; do
  grep -qx -- "$path" "$work/contents" || fail "the package lacks $path"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"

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

# --- the packaged skerrivel-cli ---------------------------------------------------------------
cli="$root/usr/bin/skerrivel-cli"
examples="$root/usr/share/doc/skerrivel/examples"
# An empty configuration folder, so that no user's own kep.ini takes part.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

version_line=$("$cli" --version 2>&1)
[ "$version_line" = "skerrivel-cli $version" ] || fail "--version says '$version_line'"
help_ja=$(LC_ALL='' LC_MESSAGES='' LANG=ja_JP.UTF-8 "$cli" --help 2>&1)
help_en=$(LC_ALL='' LC_MESSAGES='' LANG=C.UTF-8 "$cli" --help 2>&1)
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
echo "the package holds ${#required[@]} required files and its skerrivel-cli reproduces ${#runs[@]} reports"
