#!/usr/bin/env bash
# skerrivel-cli --follow through a real logrotate, rotating a log written at 20,000 lines a second
# every fifth of a second: by copying and truncating it in place, and by renaming it away and
# creating a new one (the writer told by SIGHUP to open it afresh). Rows and a grouped report are
# compared with what was written: every line still on disk in the log or its rotated copies must
# be there once, in order; a line on no disk at all is one logrotate itself dropped between its
# copy and the truncation, and may only be there if the follower read it before.
set -uo pipefail
cli=$1
writer=$2
lines=${3:-160000}
rate=20000
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v logrotate >/dev/null || { echo "logrotate is not installed (scripts/deps.sh)"; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

rule=(--no-ini --key 1=seq= --end "1=text: " --key 2=grp= --end "2=text: ")

# Numbers of the lines in the files given (gzip-compressed ones decompressed), one a line.
seqs_in() {
  for file in "$@"; do
    case $file in
      *.gz) gzip -dc "$file" ;;
      *) cat "$file" ;;
    esac
  done | sed -n 's/^seq=\([0-9]*\) .*/\1/p'
}

run_case() {
  local mode=$1
  local dir=$work/$mode
  mkdir -p "$dir"
  local log=$dir/app.log
  : >"$log"
  cat >"$dir/logrotate.conf" <<CONF
$log {
  rotate 1000
  $mode
  compress
  delaycompress
  missingok
  postrotate
    [ -s $dir/writer.pid ] && kill -HUP \$(cat $dir/writer.pid) || true
  endscript
}
CONF
  "$cli" "${rule[@]}" --follow "$log" >"$dir/rows.csv" 2>"$dir/rows.err" &
  local rows_pid=$!
  "$cli" "${rule[@]}" --group 2 --follow --interval 1 -o "$dir/groups.csv" "$log" \
    2>"$dir/groups.err" &
  local groups_pid=$!
  pids+=("$rows_pid" "$groups_pid")
  sleep 0.5
  "$writer" "$log" "$lines" "$rate" &
  local writer_pid=$!
  pids+=("$writer_pid")
  [ "$mode" = create ] && echo "$writer_pid" >"$dir/writer.pid"
  local rotations=0
  while kill -0 "$writer_pid" 2>/dev/null; do
    sleep 0.2
    logrotate -s "$dir/state" -f "$dir/logrotate.conf" 2>>"$dir/logrotate.err" &&
      rotations=$((rotations + 1))
  done
  wait "$writer_pid" || fail "$mode: the writer failed"
  : >"$dir/writer.pid"
  sleep 1
  kill -INT "$rows_pid" "$groups_pid"
  wait "$rows_pid" || fail "$mode: rows: exit status $? ($(head -c 300 "$dir/rows.err"))"
  wait "$groups_pid" || fail "$mode: groups: exit status $? ($(head -c 300 "$dir/groups.err"))"

  seq 0 $((lines - 1)) | awk '{ printf "%08d\n", $1 }' >"$dir/written"
  seqs_in "$dir"/app.log* | sort >"$dir/on_disk"
  tr -d '\r' <"$dir/rows.csv" | tr -d '"' | cut -d, -f2 >"$dir/rows"
  local on_disk followed dropped
  on_disk=$(wc -l <"$dir/on_disk")
  followed=$(wc -l <"$dir/rows")
  dropped=$((lines - on_disk))
  echo "$mode: $rotations rotations; written $lines, on disk $on_disk (logrotate dropped" \
    "$dropped), rows $followed"
  [ "$rotations" -ge 10 ] || fail "$mode: only $rotations rotations"
  [ "$mode" = create ] && [ "$dropped" -ne 0 ] && fail "$mode: $dropped lines on no disk"
  # In the order written, none twice, none made up.
  awk 'NR > 1 && $1 + 0 <= last + 0 { bad++ } { last = $1 } END { exit bad > 0 }' "$dir/rows" ||
    fail "$mode: rows out of order or twice"
  comm -13 "$dir/written" <(sort "$dir/rows") | head -3 | grep -q . &&
    fail "$mode: rows never written"
  local missing
  missing=$(comm -23 "$dir/on_disk" <(sort "$dir/rows") | wc -l)
  [ "$missing" -eq 0 ] ||
    fail "$mode: rows: $missing lines on disk never shown (first: $(comm -23 "$dir/on_disk" \
      <(sort "$dir/rows") | head -1))"

  # The grouped report: each group's count between what is on disk and what was written.
  awk '{ print $1 % 97 }' "$dir/written" | sort | uniq -c | awk '{ print $2, $1 }' |
    sort >"$dir/groups_written"
  awk '{ print $1 % 97 }' "$dir/on_disk" | sort | uniq -c | awk '{ print $2, $1 }' |
    sort >"$dir/groups_on_disk"
  tr -d '\r"' <"$dir/groups.csv" | awk -F, '{ print $2 + 0, $3 }' | sort >"$dir/groups_shown"
  local short over total
  short=$(join "$dir/groups_on_disk" "$dir/groups_shown" | awk '$3 < $2 { n += $2 - $3 } END { print n + 0 }')
  over=$(join "$dir/groups_written" "$dir/groups_shown" | awk '$3 > $2 { n += $3 - $2 } END { print n + 0 }')
  total=$(awk '{ n += $2 } END { print n + 0 }' "$dir/groups_shown")
  echo "$mode: grouped: $total records counted in $(wc -l <"$dir/groups_shown") groups"
  [ "$(wc -l <"$dir/groups_shown")" -eq 97 ] || fail "$mode: grouped: not 97 groups"
  [ "$short" -eq 0 ] || fail "$mode: grouped: $short records on disk never counted"
  [ "$over" -eq 0 ] || fail "$mode: grouped: $over records counted that were never written"
}

run_case copytruncate
run_case create

[ "$failures" -eq 0 ] && echo "all passed"
[ "$failures" -eq 0 ]
