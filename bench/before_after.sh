#!/usr/bin/env bash
# Times skerrivel-cli of an earlier revision against the working tree's on compare.sh's log, in
# rounds, and checks that both write the same bytes.
#   bench/before_after.sh REVISION [RECORDS]     (RECORDS default 10000000)
# SKERRIVEL_BENCH_ROUNDS: paired runs per step (default 5); the order within a pair alternates.
# SKERRIVEL_BENCH_STEPS: the steps to run, e.g. "group group_gz" (default all).
# Prints, per step, the median elapsed and CPU seconds of each side and their ratio, then the md5
# of each output of both sides; any difference in the bytes ends the script with status 1.
set -euo pipefail

revision=${1:?usage: bench/before_after.sh REVISION [RECORDS]}
records=${2:-10000000}
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"

commit=$(git -C "$repo" rev-parse --verify "$revision^{commit}")
old_tree="$cache/revision-$commit"
if [ ! -x "$old_tree/build/cli/skerrivel-cli" ]; then
  rm -rf "$old_tree"
  mkdir -p "$old_tree/src"
  git -C "$repo" archive "$commit" | tar -x -C "$old_tree/src"
  cmake -S "$old_tree/src" -B "$old_tree/build" -DCMAKE_BUILD_TYPE=Release \
    -DSKERRIVEL_BUILD_GUI=OFF -DSKERRIVEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$old_tree/build" -j2 --target skerrivel-cli >/dev/null
fi
old_cli="$old_tree/build/cli/skerrivel-cli"
new_cli=$cli

# step_args STEP: sets args to the step's arguments after the program; every step writes to
# standard output.
step_args() {
  case $1 in
    group) args=(--ini "$ini" --group 2 --group 3 "$log") ;;
    csv) args=(--ini "$ini" "$log") ;;
    sort_user) args=(--ini "$ini" --sort 1 "$log") ;;
    sort_path) args=(--ini "$ini" --sort 4 "$log") ;;
    distinct_group) args=(--ini "$distinct_ini" --group 1 "$distinct") ;;
    group_gz) args=(--ini "$ini" --group 2 --group 3 "$log_gz") ;;
    group_zst) args=(--ini "$ini" --group 2 --group 3 "$log_zst") ;;
  esac
}
read -r -a order <<<"${SKERRIVEL_BENCH_STEPS:-group csv sort_user sort_path distinct_group group_gz group_zst}"

# Same bytes first.
echo "output md5 (old, new) at $(git -C "$repo" rev-parse --short "$commit") vs working tree:"
differ=0
for step in "${order[@]}"; do
  step_args "$step"
  old_sum=$("$old_cli" "${args[@]}" | md5sum | cut -d' ' -f1)
  new_sum=$("$new_cli" "${args[@]}" | md5sum | cut -d' ' -f1)
  mark=same
  [ "$old_sum" = "$new_sum" ] || { mark=DIFFERENT; differ=1; }
  printf '  %-16s %s %s %s\n' "$step" "$old_sum" "$new_sum" "$mark"
done

cat "$log" "$distinct" "$log_gz" "$log_zst" >/dev/null  # warm the page cache
rounds=${SKERRIVEL_BENCH_ROUNDS:-5}
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
declare -A elapsed cpu
# run SIDE STEP: one timed run, its output discarded; appends to the side's lists.
run() {
  local side=$1 step=$2 program
  [ "$side" = old ] && program=$old_cli || program=$new_cli
  step_args "$step"
  /usr/bin/time -o "$timing" -f "%e %U %S" "$program" "${args[@]}" >/dev/null
  read -r e u s <"$timing"
  elapsed[$side.$step]+="$e "
  cpu[$side.$step]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
}
for round in $(seq "$rounds"); do
  for step in "${order[@]}"; do
    if ((round % 2)); then run old "$step"; run new "$step"; else run new "$step"; run old "$step"; fi
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "$records records, $(nproc) cores, warm cache, $rounds paired runs, medians (elapsed / CPU)"
printf '%-16s %18s %18s %8s %8s\n' step old new elapsed cpu
for step in "${order[@]}"; do
  oe=$(median <<<"${elapsed[old.$step]}") ne=$(median <<<"${elapsed[new.$step]}")
  oc=$(median <<<"${cpu[old.$step]}") nc=$(median <<<"${cpu[new.$step]}")
  printf '%-16s %8s / %7s %8s / %7s %7sx %7sx\n' "$step" "$oe" "$oc" "$ne" "$nc" \
    "$(awk -v a="$ne" -v b="$oe" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$nc" -v b="$oc" 'BEGIN { printf "%.2f", a / b }')"
done
echo "(ratios are new / old: below 1 is faster)"
exit "$differ"
