#!/usr/bin/env bash
# Two builds of skerrivel-window-bench alternated under a synthetic load, each run's longest
# user-interface gap (of any step) printed; the probe's explanations of gaps stay in OUT.
#   bench/window_gaps_ab.sh OLD NEW LOG [ROUNDS] [BUSY] [OUT]   (default 10 rounds, 10 busy loops)
set -euo pipefail

old=$1
new=$2
log=$3
rounds=${4:-10}
busy=${5:-10}
out=${6:-$(mktemp -d "${TMPDIR:-/tmp}/window-gaps.XXXXXX")}
mkdir -p "$out"
echo "runs in $out"
loops=()
for _ in $(seq 1 "$busy"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done
trap 'kill "${loops[@]}" 2>/dev/null' EXIT

for round in $(seq 1 "$rounds"); do
  # The side that runs first alternates, so that a drift of the load favours neither.
  if [ $((round % 2)) = 1 ]; then order="old new"; else order="new old"; fi
  for side in $order; do
    bench=$old
    [ "$side" = new ] && bench=$new
    run="$out/$side-$round"
    QT_QPA_PLATFORM=offscreen "$bench" "$log" >"$run.txt" 2>"$run.err"
    longest=$(grep -o 'longest UI gap *[0-9]* ms' "$run.txt" | grep -o '[0-9]*' | sort -n | tail -1)
    echo "round $round $side longest gap $longest ms, load $(cut -d' ' -f1 /proc/loadavg)"
  done
done
