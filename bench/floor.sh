#!/usr/bin/env bash
# Times skerrivel-cli grouped against the floor (skerrivel-floor: the file mapped and its line
# feeds counted with memchr on as many threads) on the same cores, pinned with taskset, on 1, 2, 4,
# 8 and all usable cores, and prints each median and their ratio. Two logs, page cache warm: an ssh
# server's log grouped on rhost and user (every begin string but the first starts with a space),
# and compare.sh's log grouped on host and status (160 groups).
#   bench/floor.sh
# SKERRIVEL_BENCH_ROUNDS: alternated rounds, the median counts (default 5).
# SKERRIVEL_FLOOR_CORES: the core counts (default "1 2 4 8" and all usable cores).
# SKERRIVEL_FLOOR_LOGS: which logs (default "ssh groups160").
# SKERRIVEL_BENCH_CLI: another skerrivel-cli to time instead of the one built here.
# SKERRIVEL_BENCH_BEFORE: a skerrivel-cli to time as well, in the same rounds (A B A B), with the
# ratio of its medians to the other's: what a change buys.
set -euo pipefail

records=10000000
ssh_records=9000000
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"
cmake --build "$build" -j2 --target skerrivel-floor >/dev/null
floor="$build/bench/skerrivel-floor"
cli=${SKERRIVEL_BENCH_CLI:-$cli}
before=${SKERRIVEL_BENCH_BEFORE:-}
sides="floor cli"
[ -n "$before" ] && sides="floor before cli"

# shellcheck source=bench/ssh_inputs.sh
source "$(dirname "$0")/ssh_inputs.sh"

usable=$(nproc)
cores=${SKERRIVEL_FLOOR_CORES:-"1 2 4 8 $usable"}
logs=${SKERRIVEL_FLOOR_LOGS:-"ssh groups160"}
rounds=${SKERRIVEL_BENCH_ROUNDS:-5}
# shellcheck source=bench/timing.sh
source "$(dirname "$0")/timing.sh"

declare -A log_of cli_args
log_of[ssh]=$ssh_log
cli_args[ssh]="--ini $ssh_ini --group 2 --group 3"
log_of[groups160]=$log
cli_args[groups160]="--ini $ini --group 2 --group 3"

# Same answers first: the floor counts what wc -l counts, and the run's bytes do not depend on
# how many cores it has.
for name in $logs; do
  file=${log_of[$name]}
  [ "$("$floor" "$file" 3)" = "$(wc -l <"$file")" ] || { echo "floor miscounts $file" >&2; exit 1; }
  # shellcheck disable=SC2086  # the arguments are words
  one=$(taskset -c "$(pinned 1)" "$cli" ${cli_args[$name]} "$file" | md5sum)
  # shellcheck disable=SC2086
  all=$("$cli" ${cli_args[$name]} "$file" | md5sum)
  [ "$one" = "$all" ] || { echo "$name: output on 1 core differs from all cores" >&2; exit 1; }
  # shellcheck disable=SC2086
  groups=$("$cli" ${cli_args[$name]} "$file" | wc -l)
  echo "$name: $(du -m "$file" | cut -f1) MiB, $(wc -l <"$file") lines, $groups groups"
done

declare -A times
for name in $logs; do
  file=${log_of[$name]}
  cat "$file" >/dev/null  # warm the page cache
  for round in $(seq "$rounds"); do
    for c in $cores; do
      cpus=$(pinned "$c")
      # The order of the sides turns from round to round.
      for side in $( ((round % 2)) && echo "$sides" || echo "$sides" | tr ' ' '\n' | tac); do
        # shellcheck disable=SC2086  # the arguments are words
        case $side in
          floor) t=$(elapsed taskset -c "$cpus" "$floor" "$file" "$c") ;;
          before) t=$(elapsed taskset -c "$cpus" "$before" ${cli_args[$name]} -o /dev/null "$file") ;;
          cli) t=$(elapsed taskset -c "$cpus" "$cli" ${cli_args[$name]} -o /dev/null "$file") ;;
        esac
        times[$name:$c:$side]+="$t "
      done
    done
  done
done

echo
echo "medians of $rounds alternated rounds, pinned with taskset, $usable usable cores"
for name in $logs; do
  echo
  echo "$name ($(basename "${log_of[$name]}"))"
  printf '| cores |'; for c in $cores; do printf ' %s |' "$c"; done; echo
  printf '|---|'; for _ in $cores; do printf -- '---|'; done; echo
  declare -A med=()
  for c in $cores; do
    for side in $sides; do
      med[$c:$side]=$(tr ' ' '\n' <<<"${times[$name:$c:$side]}" | grep . | median)
    done
  done
  printf '| floor |'; for c in $cores; do printf ' %.3f s |' "${med[$c:floor]}"; done; echo
  if [ -n "$before" ]; then
    printf '| before |'; for c in $cores; do printf ' %.3f s |' "${med[$c:before]}"; done; echo
  fi
  printf '| skerrivel-cli grouped |'; for c in $cores; do printf ' %.3f s |' "${med[$c:cli]}"; done
  echo
  printf '| ratio |'
  for c in $cores; do awk -v a="${med[$c:cli]}" -v b="${med[$c:floor]}" 'BEGIN { printf " %.1f |", a / b }'; done
  echo
  if [ -n "$before" ]; then
    printf '| before / after |'
    for c in $cores; do awk -v a="${med[$c:before]}" -v b="${med[$c:cli]}" 'BEGIN { printf " %.2f |", a / b }'; done
    echo
  fi
  printf '| spread cli (max/min) |'
  for c in $cores; do
    tr ' ' '\n' <<<"${times[$name:$c:cli]}" | grep . | sort -n |
      awk '{ v[NR] = $1 } END { printf " %.2f |", v[NR] / v[1] }'
  done
  echo
done
