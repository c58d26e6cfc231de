#!/usr/bin/env bash
# Many small files named on the command line against the same bytes piped in by cat: what naming
# a file costs beyond its bytes (opening it, a table of its own, its merge).
#   bench/many_files.sh [FILES] [RECORDS-A-FILE] [OTHER-CLI]
# FILES (default 20000) files of RECORDS-A-FILE records (default 10) cut from compare.sh's log,
# made once into the cache. With OTHER-CLI (an earlier build), that one is timed on the files too.
# SKERRIVEL_BENCH_ROUNDS: rounds (default 5); within a round the order of the sides alternates.
# Prints each side's median elapsed and CPU seconds, the microseconds a file beyond cat, and the
# ratios; exits 1 when the outputs differ.
set -euo pipefail

files=${1:-20000}
per_file=${2:-10}
other_cli=${3:-}
records=10000000
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"

folder="$cache/many-$files-$per_file"
if [ ! -s "$folder/f$((files - 1))" ]; then
  rm -rf "$folder.tmp" && mkdir -p "$folder.tmp"
  head -n $((files * per_file)) "$log" |
    (cd "$folder.tmp" && split -l "$per_file" -a 6 -d - part-)
  # Named f0 ... so that the shell's order is the order cut.
  i=0
  for part in "$folder.tmp"/part-*; do
    mv "$part" "$folder.tmp/f$i"
    i=$((i + 1))
  done
  rm -rf "$folder" && mv "$folder.tmp" "$folder"
fi
names=()
for ((i = 0; i < files; ++i)); do names+=("$folder/f$i"); done
cat "${names[@]}" >/dev/null  # warm the page cache

# Same bytes first: the rows of the files named are the rows of their bytes piped in.
cmp -s <("$cli" --ini "$ini" "${names[@]}") <(cat "${names[@]}" | "$cli" --ini "$ini") ||
  { echo "output of the files named differs from the same bytes piped in" >&2; exit 1; }
if [ -n "$other_cli" ]; then
  cmp -s <("$cli" --ini "$ini" "${names[@]}") <("$other_cli" --ini "$ini" "${names[@]}") ||
    { echo "output of $other_cli differs" >&2; exit 1; }
fi

timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
sides=(named piped)
[ -n "$other_cli" ] && sides+=(other)
declare -A elapsed cpu
# side SIDE: times one run of it; appends its elapsed and CPU seconds.
side() {
  case $1 in
    named) /usr/bin/time -f '%e %U %S' -o "$timing" "$cli" --ini "$ini" "${names[@]}" >/dev/null ;;
    piped) /usr/bin/time -f '%e %U %S' -o "$timing" \
             bash -c '"$1" --ini "$2" < <(cat "${@:3}") >/dev/null' - "$cli" "$ini" "${names[@]}" ;;
    other) /usr/bin/time -f '%e %U %S' -o "$timing" "$other_cli" --ini "$ini" "${names[@]}" >/dev/null ;;
  esac
  read -r e u s <"$timing"
  elapsed[$1]+="$e "
  cpu[$1]+="$(echo "$u + $s" | bc) "
}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rounds=${SKERRIVEL_BENCH_ROUNDS:-5}
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then order=("${sides[@]}"); else order=($(printf '%s\n' "${sides[@]}" | tac)); fi
  for s in "${order[@]}"; do side "$s"; done
done

echo "$files files of $per_file records, $(du -sh "$folder" | cut -f1); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
piped_e=$(echo "${elapsed[piped]}" | median)
for s in "${sides[@]}"; do
  e=$(echo "${elapsed[$s]}" | median)
  c=$(echo "${cpu[$s]}" | median)
  per=$(echo "($e - $piped_e) * 1000000 / $files" | bc)
  printf '%-6s elapsed %6.2f s  cpu %6.2f s  %5d us a file beyond cat  %5.2fx cat\n' \
    "$s" "$e" "$c" "$per" "$(echo "$e / $piped_e" | bc -l)"
done
