#!/usr/bin/env bash
# Times skerrivel-cli grouped on compressed logs against their decoder alone (igzip -dc and
# zstd -dc to /dev/null) on the same cores, pinned with taskset, and prints each median and their
# ratio. Two logs, compressed with gzip -6 and zstd -3, page cache warm: floor.sh's ssh server's
# log grouped on rhost and user, and compare.sh's log grouped on host and status (160 groups).
# First checks that every compressed log gives its plain log's output, byte for byte (md5).
#   bench/compressed.sh
# SKERRIVEL_BENCH_ROUNDS: alternated rounds, the median counts (default 5).
# SKERRIVEL_COMPRESSED_CORES: the core counts (default "4" and all usable cores).
# SKERRIVEL_COMPRESSED_LOGS: which logs (default "ssh groups160").
# SKERRIVEL_BENCH_CLI: another skerrivel-cli to time instead of the one built here.
# SKERRIVEL_BENCH_BEFORE: a skerrivel-cli to time as well, in the same rounds (A B A B), with the
# ratio of its medians to the other's: what a change buys.
set -euo pipefail

records=10000000
ssh_records=9000000
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"
# shellcheck source=bench/ssh_inputs.sh
source "$(dirname "$0")/ssh_inputs.sh"
for tool in igzip taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/deps.sh)" >&2; exit 1; }
done
cli=${SKERRIVEL_BENCH_CLI:-$cli}
before=${SKERRIVEL_BENCH_BEFORE:-}
sides="decoder cli"
[ -n "$before" ] && sides="decoder before cli"

# The ssh log compressed as compare.sh's is (written under a name of its own, then renamed).
for suffix in gz zst; do
  if [ ! -s "$ssh_log.$suffix" ]; then
    case $suffix in
      gz) gzip -6 -n -c "$ssh_log" >"$ssh_log.$suffix.$$" ;;
      zst) zstd -3 -q -c "$ssh_log" >"$ssh_log.$suffix.$$" ;;
    esac
    mv "$ssh_log.$suffix.$$" "$ssh_log.$suffix"
  fi
done

usable=$(nproc)
cores=${SKERRIVEL_COMPRESSED_CORES:-"4 $usable"}
logs=${SKERRIVEL_COMPRESSED_LOGS:-"ssh groups160"}
rounds=${SKERRIVEL_BENCH_ROUNDS:-5}
# shellcheck source=bench/timing.sh
source "$(dirname "$0")/timing.sh"

declare -A log_of cli_args decoder_of
log_of[ssh]=$ssh_log
cli_args[ssh]="--ini $ssh_ini --group 2 --group 3"
log_of[groups160]=$log
cli_args[groups160]="--ini $ini --group 2 --group 3"
decoder_of[gz]="igzip -dc"
decoder_of[zst]="zstd -dc"

# Same answers first: the compressed logs give the plain log's bytes, on one core and on all.
for name in $logs; do
  file=${log_of[$name]}
  # shellcheck disable=SC2086  # the arguments are words
  plain=$("$cli" ${cli_args[$name]} "$file" | md5sum)
  for suffix in gz zst; do
    for c in 1 "$usable"; do
      # shellcheck disable=SC2086
      got=$(taskset -c "$(pinned "$c")" "$cli" ${cli_args[$name]} "$file.$suffix" | md5sum)
      [ "$got" = "$plain" ] ||
        { echo "$name.$suffix on $c cores: output differs from the plain log's" >&2; exit 1; }
    done
  done
  echo "$name: $(du -m "$file" | cut -f1) MiB plain, .gz $(du -m "$file.gz" | cut -f1) MiB," \
    ".zst $(du -m "$file.zst" | cut -f1) MiB; outputs identical (md5 ${plain%% *})"
done

declare -A times
for name in $logs; do
  cat "${log_of[$name]}".gz "${log_of[$name]}".zst >/dev/null  # warm the page cache
done
for round in $(seq "$rounds"); do
  for name in $logs; do
    for suffix in gz zst; do
      file=${log_of[$name]}.$suffix
      for c in $cores; do
        cpus=$(pinned "$c")
        # The order of the sides turns from round to round.
        # shellcheck disable=SC2015  # echo does not fail
        for side in $( ((round % 2)) && echo "$sides" || echo "$sides" | tr ' ' '\n' | tac); do
          # shellcheck disable=SC2086  # the arguments are words
          case $side in
            decoder) t=$(elapsed taskset -c "$cpus" ${decoder_of[$suffix]} "$file") ;;
            before) t=$(elapsed taskset -c "$cpus" "$before" ${cli_args[$name]} -o /dev/null "$file") ;;
            cli) t=$(elapsed taskset -c "$cpus" "$cli" ${cli_args[$name]} -o /dev/null "$file") ;;
          esac
          times[$name:$suffix:$c:$side]+="$t "
        done
      done
    done
  done
done

echo
echo "medians of $rounds alternated rounds, pinned with taskset, $usable usable cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| log | cores | decoder alone | skerrivel-cli grouped | ratio |'
[ -n "$before" ] && printf ' before | before / after |'
echo
printf '|---|---|---|---|---|'
[ -n "$before" ] && printf -- '---|---|'
echo
for name in $logs; do
  for suffix in gz zst; do
    for c in $cores; do
      declare -A med=()
      for side in $sides; do
        med[$side]=$(tr ' ' '\n' <<<"${times[$name:$suffix:$c:$side]}" | grep . | median)
      done
      printf '| %s.%s | %s | %.3f s (%s) | %.3f s |' "$name" "$suffix" "$c" "${med[decoder]}" \
        "${decoder_of[$suffix]%% *}" "${med[cli]}"
      awk -v a="${med[cli]}" -v b="${med[decoder]}" 'BEGIN { printf " %.2f |", a / b }'
      if [ -n "$before" ]; then
        printf ' %.3f s |' "${med[before]}"
        awk -v a="${med[before]}" -v b="${med[cli]}" 'BEGIN { printf " %.2f |", a / b }'
      fi
      echo
    done
  done
done
