# shellcheck shell=bash disable=SC2034  # cpu_list goes to the caller
# Sourced by the benchmark scripts that pin runs to cores and take medians: pinned, elapsed and
# median.
# The usable cores, one a line: a count of c pins to the first c of them.
mapfile -t cpu_list < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (i = $1; i <= ($2 == "" ? $1 : $2); i++) print i }')
pinned() { local c=$1; (IFS=,; echo "${cpu_list[*]:0:$c}"); }

# Seconds that a command took, to the microsecond.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
# The median of numbers, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
