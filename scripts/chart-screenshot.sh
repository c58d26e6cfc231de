#!/usr/bin/env bash
# Photographs the counts made visible on a virtual display: a grouped list with bars in its count
# cells beside the chart of its largest groups (bars.png), the chart over time of the rotated
# example log (rotated-chart.png), and the bars and the chart growing while the window follows a
# log that a writer appends to, twice four seconds apart (live-1.png, live-2.png).
# Usage: scripts/chart-screenshot.sh [OUT-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }

build=${SKERRIVEL_BUILD_DIR:-build}
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target skerrivel_screenshot_harness >/dev/null
harness=$(realpath "$build/tests/app/skerrivel_screenshot_harness")
examples=$(realpath examples)

work=$(mktemp -d)
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/skerrivel"

shoot() {
  xvfb-run -a -s "-screen 0 1280x800x24" env LANG=ja_JP.UTF-8 "$harness" "$@"
}

# A UTF-8 log: time=, user= and action= on each line, the minute moving on every five lines.
printf '[RULE]\nSTART=time=\nCODEPAGE=65001\nKEY1=time=\nKEY1_=~\nKEY2=user=\nKEY2_=~\nKEY3=action=\nKEY3_=;\n[COL]\n1=120\n2=110\n' \
  >"$XDG_CONFIG_HOME/skerrivel/kep.ini"
users=(sato suzuki takahashi tanaka ito watanabe yamamoto)
actions=(login upload download logout)
# Records i to j; the users and actions come unevenly.
records() {
  local i
  for i in $(seq "$1" "$2"); do
    printf 'time=2026-12-01T%02d:%02d:%02d user=%s action=%s;\n' $((10 + i / 300)) $((i / 5 % 60)) \
      $((i * 7 % 60)) "${users[$(((i * i + i / 3) % 7))]}" "${actions[$(((i / 2 + i % 3) % 4))]}"
  done
}
records 1 400 >"$work/actions.log"
# Grouped on user and action, most counted first, the chart of the largest groups beside.
shoot "$work/actions.log" chart "$out/bars.png" 2,3 largest
echo "$out/bars.png"

# The rotated example, its files given the times logrotate would have, grouped on time and
# status: the chart over time stacks by status.
mkdir -p "$work/rotated"
cp "$examples/rotated/app.log" "$examples/rotated/app.log.1" "$examples/rotated/app.log.2.gz" \
  "$work/rotated/"
touch -d '2026-12-01 23:59' "$work/rotated/app.log.2.gz"
touch -d '2026-12-02 23:59' "$work/rotated/app.log.1"
touch -d '2026-12-03 23:59' "$work/rotated/app.log"
cp "$examples/rotated.ini" "$XDG_CONFIG_HOME/skerrivel/kep.ini"
shoot "$work/rotated" chart "$out/rotated-chart.png" 1,5
echo "$out/rotated-chart.png"

# Following, grouped on time and user: five records every 0.2 s, the minute written moving on
# every 25 records (a second), so that the counts of the last minutes grow between the pictures.
printf '[RULE]\nSTART=time=\nCODEPAGE=65001\nKEY1=time=\nKEY1_=~\nKEY2=user=\nKEY2_=~\nKEY3=action=\nKEY3_=;\n[COL]\n0=130\n1=90\n' \
  >"$XDG_CONFIG_HOME/skerrivel/kep.ini"
log=$work/live.log
# Records i to j, times to the minute.
minutes() {
  local i
  for i in $(seq "$1" "$2"); do
    printf 'time=2026-12-01T%02d:%02d user=%s action=%s;\n' $((10 + i / 1500)) $((i / 25 % 60)) \
      "${users[$(((i * i + i / 3) % 7))]}" "${actions[$(((i / 2 + i % 3) % 4))]}"
  done
}
minutes 1 100 >"$log"
(
  next=101
  while :; do
    minutes "$next" $((next + 4)) >>"$log"
    next=$((next + 5))
    sleep 0.2
  done
) &
writer=$!
shoot "$log" follow-chart "$out/live-1.png" "$out/live-2.png" 1,2
echo "$out/live-1.png"
echo "$out/live-2.png"
