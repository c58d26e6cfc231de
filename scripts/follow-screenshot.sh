#!/usr/bin/env bash
# Photographs the window following a growing log, grouped on user and action with the most counted
# first, twice four seconds apart, while a writer appends records: the counts differ between the
# two pictures. Usage: scripts/follow-screenshot.sh [FIRST.png SECOND.png]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }

build=${SKERRIVEL_BUILD_DIR:-build}
first=$(realpath -m "${1:-screenshots/follow-1.png}")
second=$(realpath -m "${2:-screenshots/follow-2.png}")
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target skerrivel_screenshot_harness >/dev/null
harness=$(realpath "$build/tests/app/skerrivel_screenshot_harness")

work=$(mktemp -d)
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/skerrivel"

# The rule of screenshot.sh, in Shift_JIS as the settings file holds it.
printf '[RULE]\r\nSTART=x\r\nKEY1=user=\r\nKEY1_=~\r\nKEY2=action=\r\nKEY2_=;\r\nKEY3=%s\r\nKEY3_LIST=1\r\n[COL]\r\n0=90\r\n1=110\r\n2=160\r\n' \
  "$(printf '結果=' | iconv -f UTF-8 -t CP932)" >"$XDG_CONFIG_HOME/skerrivel/kep.ini"
users=(佐藤 鈴木 高橋 田中 伊藤 渡辺 山本)
actions=(login upload download logout)
results=('成功' 'ファイルを保存しました' 'タイムアウト (30 秒)' '成功')
# Records i to j, each ended by CR LF; the users and actions come unevenly, so the order by count
# changes now and then.
records() {
  local i user action
  for i in $(seq "$1" "$2"); do
    user=${users[$(((i * i + i / 3) % 7))]}
    action=$(((i / 2 + i % 3) % 4))
    printf '2024-05-%02d 10:%02d:%02d user=%s action=%s; 結果=%s\r\n' $((i % 28 + 1)) \
      $((i / 60 % 60)) $((i % 60)) "$user" "${actions[$action]}" "${results[$action]}"
  done | iconv -f UTF-8 -t CP932
}
log=$work/access.log
records 1 40 >"$log"
# A few records every 0.2 s, from before the window opens until the second picture is taken.
(
  next=41
  while :; do
    records "$next" $((next + 4)) >>"$log"
    next=$((next + 5))
    sleep 0.2
  done
) &
writer=$!

# The harness follows the file, saves the window 3 s later and again 4 s after that, then ends.
xvfb-run -a -s "-screen 0 1280x800x24" env LANG=ja_JP.UTF-8 \
  "$harness" "$log" follow "$first" "$second"
echo "$first"
echo "$second"
