#!/usr/bin/env bash
# Photographs, on a virtual display, the proposal dialog on a log the program has no rule for, and
# switching between named rules (the Rule menu's list and the toolbar's choice).
# Usage: scripts/rule-screenshots.sh [OUT-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }

build=${SKERRIVEL_BUILD_DIR:-build}
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target skerrivel_screenshot_harness skerrivel-cli >/dev/null
harness=$(realpath "$build/tests/app/skerrivel_screenshot_harness")
cli=$(realpath "$build/cli/skerrivel-cli")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/skerrivel"

# A log without labels, of a kind the program has never seen.
log=$work/worker.log
levels=(INFO INFO INFO WARN ERROR)
for i in $(seq 0 119); do
  printf '2026-12-01 10:%02d:%02d,%03d [%s] worker-%d: job %d done in %d ms\n' \
    $((i / 60 + 10)) $((i % 60)) $((i * 37 % 1000)) "${levels[i % 5]}" $((i % 4)) "$i" $((i * 13 % 900))
done >"$log"

shoot() {
  local name=$1 mode=$2 file=$3
  xvfb-run -a -s "-screen 0 1280x800x24" timeout 20 "$harness" "$file" "$mode" "$out/$name.png" ||
    true
  [ -s "$out/$name.png" ] || { echo "no $out/$name.png" >&2; exit 1; }
  echo "$out/$name.png"
}

# No rule at all: the proposal for the log.
shoot propose-unknown-log propose "$log"

# A library of three named rules, made by the batch command; kep.ini holds one of them.
cp examples/access/access.log "$work/site.access.log"
"$cli" --no-ini --propose-rule "$work/site.access.log" --save-rule "web access" >/dev/null
"$cli" --no-ini --propose-rule "$log" --save-rule "worker log" >/dev/null
"$cli" --no-ini --propose-rule examples/sales/sales-slips.txt --save-rule "売上伝票" >/dev/null
"$cli" --rule "worker log" --print-rule >"$XDG_CONFIG_HOME/skerrivel/kep.ini"
shoot switch-rules-menu rules-menu "$log"
shoot switch-rules-choice rules-choice "$log"
