#!/usr/bin/env bash
# Builds the window program and photographs it on a virtual display with a sample file picked up:
# with the list, with the Edit menu open, and with the about box. Usage: scripts/screenshot.sh [OUT-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v import >/dev/null ||
  { echo "ImageMagick's import is missing: apt-get install imagemagick" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }

build=${SKERRIVEL_BUILD_DIR:-build}
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target skerrivel_screenshot_harness >/dev/null
harness=$(realpath "$build/tests/app/skerrivel_screenshot_harness")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/skerrivel"

# A rule in Shift_JIS, as the settings file holds it: three keys, one with a Japanese begin string.
printf '[RULE]\r\nSTART=x\r\nKEY1=user=\r\nKEY1_=~\r\nKEY2=action=\r\nKEY2_=;\r\nKEY3=%s\r\nKEY3_LIST=1\r\n[COL]\r\n0=90\r\n1=110\r\n2=260\r\n' \
  "$(printf '結果=' | iconv -f UTF-8 -t CP932)" >"$XDG_CONFIG_HOME/skerrivel/kep.ini"
sample=$work/access.log
{
  for i in $(seq 1 40); do
    user=$(printf 'user%02d' $((i % 7)))
    case $((i % 4)) in
      0) action=login; result='成功' ;;
      1) action=upload; result='ファイルを保存しました' ;;
      2) action=download; result='タイムアウト (30 秒)' ;;
      3) action=logout; result='成功' ;;
    esac
    printf '2024-05-%02d 10:%02d:00 user=%s action=%s; 結果=%s\r\n' $((i % 28 + 1)) "$i" "$user" "$action" "$result"
  done
} | iconv -f UTF-8 -t CP932 >"$sample"

shoot() {
  local name=$1 menu=$2
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" "$2" "$3" &
    pid=$!
    sleep 4
    import -window root "$4"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  ' shoot "$harness" "$sample" "$menu" "$out/$name.png"
  echo "$out/$name.png"
}

shoot window none
shoot edit-menu 1
shoot about about
