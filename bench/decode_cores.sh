#!/usr/bin/env bash
# Times skerrivel-cli on compressed forms of compare.sh's log (926 MB, 160 groups) that can be
# decoded on several cores, on one core and on four (taskset -c 0 against 0-3, alternated A B A B),
# and prints each median and the ratio: multi-frame zstd (pzstd), gzip members one after the other
# (the log cut into 16 MB pieces, each gzip -6), bzip2 (lbzip2 -9: one stream of many blocks;
# pbzip2 -9: a stream per block), and the single-member .gz and .zst for comparison. Each run is
# grouped on host and status, and again with a rule that never matches (the decoding alone, with
# the scan's cheapest pass over the text). First checks that every form gives the plain log's
# grouped output (md5), on one core and on four.
#   bench/decode_cores.sh
# SKERRIVEL_BENCH_ROUNDS: alternated rounds, the median counts (default 5).
# SKERRIVEL_DECODE_FORMS: which forms (default "pzstd members lbzip2 pbzip2 gz zst").
# SKERRIVEL_BENCH_CLI: another skerrivel-cli to time instead of the one built here.
# SKERRIVEL_BENCH_BEFORE: a skerrivel-cli to time as well, in the same rounds, on the same cores.
set -euo pipefail

records=10000000
# shellcheck source=bench/bench_inputs.sh
source "$(dirname "$0")/bench_inputs.sh"
# shellcheck source=bench/timing.sh
source "$(dirname "$0")/timing.sh"
cli=${SKERRIVEL_BENCH_CLI:-$cli}
before=${SKERRIVEL_BENCH_BEFORE:-}
rounds=${SKERRIVEL_BENCH_ROUNDS:-5}
forms=${SKERRIVEL_DECODE_FORMS:-"pzstd members lbzip2 pbzip2 gz zst"}
for tool in pzstd lbzip2 pbzip2 taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/deps.sh)" >&2; exit 1; }
done
[ "$(nproc)" -ge 4 ] || { echo "needs four usable cores" >&2; exit 1; }

# Made once into the cache, each through a temporary name.
make_form() {
  local file=$1
  shift
  [ -s "$file" ] && return
  echo "making $file ..."
  "$@" >"$file.tmp" && mv "$file.tmp" "$file"
}
gzip_members() {
  local dir
  dir=$(mktemp -d)
  split -b 16M -d -a 3 "$log" "$dir/p-"
  find "$dir" -name 'p-*' -print0 | xargs -0 -P4 -n1 gzip -6 -n
  cat "$dir"/p-*.gz
  rm -rf "$dir"
}
declare -A file_of
file_of[pzstd]="$cache/logs-$records.log.pzstd.zst"
file_of[members]="$cache/logs-$records.log.members.gz"
file_of[lbzip2]="$cache/logs-$records.log.lbzip2.bz2"
file_of[pbzip2]="$cache/logs-$records.log.pbzip2.bz2"
file_of[gz]=$log_gz
file_of[zst]=$log_zst
make_form "${file_of[pzstd]}" pzstd -q -p 4 -3 -c "$log"
make_form "${file_of[members]}" gzip_members
make_form "${file_of[lbzip2]}" lbzip2 -n 4 -9 -c "$log"
make_form "${file_of[pbzip2]}" pbzip2 -p4 -9 -c "$log"

declare -A args_of
args_of[grouped]="--ini $ini --group 2 --group 3"
# A begin string the log never holds: no record, the whole text passed over once.
args_of[decoding]="--no-ini --key 1=zzNeverzz"
# shellcheck disable=SC2086  # the arguments are words
plain=$("$cli" ${args_of[grouped]} "$log" | md5sum)
for form in $forms; do
  for cpus in 0 0-3; do
    # shellcheck disable=SC2086  # the arguments are words
    got=$(taskset -c "$cpus" "$cli" ${args_of[grouped]} "${file_of[$form]}" | md5sum)
    [ "$got" = "$plain" ] || { echo "$form on cores $cpus: output differs from the plain log's" >&2; exit 1; }
  done
  echo "$form: $(du -m "${file_of[$form]}" | cut -f1) MiB, same output as the plain log"
done

# Not timing.sh's: the never-matching rule ends with a failure status and a message.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true  # the never-matching rule ends with "not found"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}

sides="cli"
[ -n "$before" ] && sides="before cli"
declare -A times
for form in $forms; do
  file=${file_of[$form]}
  cat "$file" >/dev/null  # warm the page cache
  for round in $(seq "$rounds"); do
    for run in grouped decoding; do
      args=${args_of[$run]}
      # The order turns from round to round: 1 core first, then 4 first, each side in turn first.
      order="0 0-3"
      side_order=$sides
      if ((round % 2 == 0)); then
        order="0-3 0"
        side_order=$(tr ' ' '\n' <<<"$sides" | tac | tr '\n' ' ')
      fi
      for cpus in $order; do
        for side in $side_order; do
          exe=$cli
          [ "$side" = before ] && exe=$before
          # shellcheck disable=SC2086
          times[$form:$run:$cpus:$side]+="$(elapsed taskset -c "$cpus" "$exe" $args -o /dev/null "$file") "
        done
      done
    done
  done
done

echo
echo "medians of $rounds alternated rounds, taskset -c 0 against 0-3; load: $(uptime | sed 's/.*load average: //')"
echo
header='| form | run | 1 core | 4 cores | 1 / 4 |'
[ -n "$before" ] && header='| form | run | before, 1 core | before, 4 cores | 1 core | 4 cores | 1 / 4 |'
echo "$header"
echo "$header" | sed 's/[^|]*|/---|/g; s/^---|/|/'
for form in $forms; do
  for run in grouped decoding; do
    declare -A med=()
    for key in 0 0-3; do
      for side in $sides; do
        med[$key:$side]=$(tr ' ' '\n' <<<"${times[$form:$run:$key:$side]}" | grep . | median)
      done
    done
    printf '| %s | %s |' "$form" "$run"
    [ -n "$before" ] && printf ' %.3f s | %.3f s |' "${med[0:before]}" "${med[0-3:before]}"
    printf ' %.3f s | %.3f s |' "${med[0:cli]}" "${med[0-3:cli]}"
    awk -v a="${med[0:cli]}" -v b="${med[0-3:cli]}" 'BEGIN { printf " %.2f |\n", a / b }'
  done
done
