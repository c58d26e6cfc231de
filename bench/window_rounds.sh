#!/usr/bin/env bash
# Runs skerrivel-window-bench in rounds, offscreen and under xvfb-run, each run followed by
# `LC_ALL=C sort` of the log's path column alone, and prints each step's medians (time, longest
# user-interface gap, RSS) and how the sorts by path compare with sort's median.
#   bench/window_rounds.sh BENCH LOG [ROUNDS]     (default 3 rounds)
# BENCH is the skerrivel-window-bench binary; LOG a log made by skerrivel-loggen. Each run's
# output, with the explained gaps on stderr, stays in the folder printed first.
set -euo pipefail

bench=$1
log=$2
rounds=${3:-3}
for tool in mawk sort xvfb-run /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/window-rounds.XXXXXX")
echo "runs in $out"
paths="$out/paths.txt"
mawk '{ for (i = 1; i <= NF; i++) if (substr($i, 1, 5) == "path=") { print substr($i, 6); next } }' \
  "$log" >"$paths"

for round in $(seq 1 "$rounds"); do
  for mode in offscreen xvfb; do
    echo "round $round $mode $(date -u +%H:%M:%S) load $(cut -d' ' -f1-3 /proc/loadavg)"
    run="$out/$mode-$round"
    if [ "$mode" = offscreen ]; then
      QT_QPA_PLATFORM=offscreen "$bench" "$log" >"$run.txt" 2>"$run.err"
    else
      xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" "$log" >"$run.txt" 2>"$run.err"
    fi
    echo "ended at $(date +%s.%N)" >>"$run.txt"
    /usr/bin/time -f "%e" -o "$out/sort-$mode-$round.time" env LC_ALL=C sort -o /dev/null "$paths"
  done
done

# Medians of every step and mode; the sorts by path against the median of sort.
sorted=$(cat "$out"/sort-*.time | sort -n | mawk '{ t[++n] = $1 }
  END { printf "%.2f", n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }')
echo "LC_ALL=C sort -o /dev/null of the path column alone: median $sorted s of $((2 * rounds))"
for mode in offscreen xvfb; do
  echo "== $mode, $rounds runs: medians of time, longest UI gap (each run's), RSS"
  cat "$out/$mode"-*.txt | mawk -v sorted="$sorted" '
    function median(list,    n, v, i, j, t) {
      n = split(list, v, " ")
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    /longest UI gap/ {
      name = $0; sub(/ +[0-9.]+ s +longest.*/, "", name)
      if (!(name in times)) order[++steps] = name
      times[name] = times[name] " " $(NF - 9); gaps[name] = gaps[name] " " $(NF - 4)
      rss[name] = rss[name] " " $(NF - 1)
    }
    /^before/ { before = before " " $(NF - 1) }
    /^after replacing/ { after = after " " $6 }
    /^leaving main at/ { left = $4 }
    /^ended at/ { ends = ends " " ($3 - left) }
    END {
      printf "%-36s %24s %5d MiB\n", "before the load", "", median(before)
      for (s = 1; s <= steps; s++) {
        name = order[s]; t = median(times[name])
        printf "%-36s %7.2f s %5d ms (%s ) %5d MiB", name, t, median(gaps[name]), gaps[name],
               median(rss[name])
        if (name ~ /^sort by path/) printf "  %.1fx faster than sort", sorted / t
        printf "\n"
      }
      printf "%-36s %24s %5d MiB\n", "after replacing the table", "", median(after)
      printf "%-36s %7.2f s\n", "from main returning to the end", median(ends)
    }'
done
