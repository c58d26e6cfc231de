#!/usr/bin/env bash
# Times skerrivel-cli against the machine's own tools (wc -l, mawk, LC_ALL=C sort, igzip, zstd) on
# a generated ~1 GB log (also compressed with gzip -6 and zstd -3), page cache warm, and prints
# times, ratios and peak memory.
#   bench/compare.sh [RECORDS]     (default 10000000; the log is generated once and cached)
# SKERRIVEL_BENCH_RUNS: runs per step, the best counts (default 3).
# SKERRIVEL_BENCH_CACHE: where the log and kep.ini live (default ~/.cache/skerrivel-bench).
# shellcheck disable=SC2034  # the steps' cmd_* arrays are read through a nameref in measure
set -euo pipefail

records=${1:-10000000}
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"

# Same bytes first: a benchmark of a wrong answer proves nothing.
sample="$cache/sample.log"
head -n 100000 "$log" >"$sample"
cmp -s <("$cli" --ini "$ini" --group 2 --group 3 "$sample") \
  <(mawk -v mode=group -f "$awk_script" "$sample") || { echo "group output differs" >&2; exit 1; }
cmp -s <("$cli" --ini "$ini" "$sample") <(mawk -v mode=rows -f "$awk_script" "$sample") ||
  { echo "row output differs" >&2; exit 1; }
cmp -s <("$cli" --ini "$ini" --group 2 --group 3 "$log") \
  <(mawk -v mode=group -f "$awk_script" "$log") || { echo "group output differs" >&2; exit 1; }

cmp -s <("$cli" --ini "$ini" --group 2 --group 3 "$log") \
  <("$cli" --ini "$ini" --group 2 --group 3 "$log_gz") || { echo "gzip output differs" >&2; exit 1; }
cmp -s <("$cli" --ini "$ini" --group 2 --group 3 "$log") \
  <("$cli" --ini "$ini" --group 2 --group 3 "$log_zst") || { echo "zstd output differs" >&2; exit 1; }
cmp -s <("$cli" --ini "$ini" --group 2 --group 3 "$log") \
  <("$cli" --ini "$ini" --group 2 --group 3 "${pieces[@]}") ||
  { echo "group output over ten files differs" >&2; exit 1; }

cmp -s <("$cli" --ini "$distinct_ini" --group 1 "$distinct") \
  <(mawk '{ printf "%d,\"%s\",\"1\",\"\",\"\",\"\"\r\n", NR, substr($1, 4) }' "$distinct") ||
  { echo "distinct group output differs" >&2; exit 1; }

cat "$log" "$column" "$distinct" "${pieces[@]}" >/dev/null  # warm the page cache

runs=${SKERRIVEL_BENCH_RUNS:-3}
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
declare -A seconds memory
cmd_wc=(wc -l "$log")
cmd_mawk_group=(mawk -v mode=group -f "$awk_script" "$log")
cmd_cli_group=("$cli" --ini "$ini" --group 2 --group 3 "$log")
cmd_cli_group_pieces=("$cli" --ini "$ini" --group 2 --group 3 "${pieces[@]}")
cmd_mawk_rows=(mawk -v mode=rows -f "$awk_script" "$log")
cmd_cli_rows=("$cli" --ini "$ini" -o /dev/null "$log")
cmd_cli_rows_sorted=("$cli" --ini "$ini" --sort 1 -o /dev/null "$log")
cmd_sort=(env LC_ALL=C sort -o /dev/null "$column")
cmd_distinct_rows=("$cli" --ini "$distinct_ini" -o /dev/null "$distinct")
cmd_distinct_group=("$cli" --ini "$distinct_ini" --group 1 -o /dev/null "$distinct")
cmd_igzip=(igzip -dc "$log_gz")
cmd_zcat_mawk_group=(sh -c 'zcat "$1" | mawk -v mode=group -f "$2"' sh "$log_gz" "$awk_script")
cmd_cli_group_gz=("$cli" --ini "$ini" --group 2 --group 3 "$log_gz")
cmd_zstd=(zstd -dc "$log_zst")
cmd_cli_group_zst=("$cli" --ini "$ini" --group 2 --group 3 "$log_zst")
cmd_distinct_group_pipe=(sh -c 'cat "$3" | "$1" --ini "$2" --group 1 -o /dev/null -' sh "$cli" "$distinct_ini" "$distinct")
# measure NAME: one run of the step's command; keeps the best elapsed seconds and the peak memory
# of that run.
measure() {
  local name=$1
  local -n command="cmd_$name"
  /usr/bin/time -o "$timing" -f "%e %M" "${command[@]}" >/dev/null 2>/dev/null
  local out
  out=$(tail -n 1 "$timing")
  local s=${out% *} kb=${out#* }
  if [ -z "${seconds[$name]:-}" ] || awk -v a="$s" -v b="${seconds[$name]}" 'BEGIN { exit !(a < b) }'; then
    seconds[$name]=$s
    memory[$name]=$kb
  fi
}
# The grouping steps go in rounds, one run of each per round: the machine's speed drifts (other
# jobs take memory bandwidth for minutes at a time), and a step timed only in a slow spell would
# skew its ratio. The steps that fill hundreds of MB run back to back instead, since fresh memory
# here costs far more once other steps have come between (the machine reclaims freed pages).
for _ in $(seq "$runs"); do
  for step in wc mawk_group cli_group cli_group_pieces distinct_rows distinct_group \
    distinct_group_pipe igzip cli_group_gz zcat_mawk_group zstd cli_group_zst; do
    measure "$step"
  done
done
for step in mawk_rows cli_rows cli_rows_sorted sort; do
  for _ in $(seq "$runs"); do
    measure "$step"
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }
row() { printf '%-48s %8s s %10s KB   %s\n' "$1" "${seconds[$2]}" "${memory[$2]}" "$3"; }
sort_s=$(awk -v a="${seconds[cli_rows_sorted]}" -v b="${seconds[cli_rows]}" \
  'BEGIN { d = a - b; printf "%.2f", d < 0.01 ? 0.01 : d }')

echo
echo "$records records, $(du -m "$log" | cut -f1) MiB, $(nproc) cores, warm cache, best of $runs"
printf '%-48s %10s %13s   %s\n' "step" "time" "peak memory" "ratio"
row "wc -l (reading the bytes once)" wc ""
row "mawk: extract + group count on host, status" mawk_group ""
row "skerrivel-cli: the same, --group 2 --group 3" cli_group \
  "$(ratio "${seconds[mawk_group]}" "${seconds[cli_group]}")x faster than mawk (target 10), $(ratio "${seconds[cli_group]}" "${seconds[wc]}")x wc -l (target <= 3)"
row "skerrivel-cli: the same over ten ~100 MB files" cli_group_pieces \
  "$(ratio "${seconds[cli_group_pieces]}" "${seconds[cli_group]}")x the single file (target <= 1.15)"
row "mawk: print the five fields of every record" mawk_rows ""
row "skerrivel-cli: every record as CSV to /dev/null" cli_rows \
  "$(ratio "${seconds[mawk_rows]}" "${seconds[cli_rows]}")x faster than mawk (target 5)"
row "skerrivel-cli: the same, sorted by user (--sort 1)" cli_rows_sorted ""
printf '%-48s %8s s %13s   %s\n' "  of which sorting $records rows by user" "$sort_s" "" \
  "$(ratio "${seconds[sort]}" "$sort_s")x faster than LC_ALL=C sort (target > 1)"
row "LC_ALL=C sort of the user column alone" sort ""
row "skerrivel-cli: $records distinct values, ungrouped" distinct_rows ""
row "skerrivel-cli: the same, --group 1 (file)" distinct_group \
  "$(ratio "${seconds[distinct_group]}" "${seconds[distinct_rows]}")x ungrouped (target <= 2)"
row "skerrivel-cli: the same, --group 1 (pipe)" distinct_group_pipe \
  "$(ratio "${seconds[distinct_group_pipe]}" "${seconds[distinct_rows]}")x ungrouped (target <= 2)"
row "igzip -dc of the log gzip -6 (to /dev/null)" igzip ""
row "skerrivel-cli: --group 2 --group 3 on the .gz" cli_group_gz \
  "$(ratio "${seconds[cli_group_gz]}" "${seconds[igzip]}")x igzip -dc (target <= 1.3)"
row "zcat | mawk: the same grouping" zcat_mawk_group \
  "$(ratio "${seconds[zcat_mawk_group]}" "${seconds[cli_group_gz]}")x skerrivel-cli's time (target >= 5)"
row "zstd -dc of the log zstd -3 (to /dev/null)" zstd ""
row "skerrivel-cli: --group 2 --group 3 on the .zst" cli_group_zst \
  "$(ratio "${seconds[cli_group_zst]}" "${seconds[zstd]}")x zstd -dc (target <= 1.3)"
