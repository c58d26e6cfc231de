#!/usr/bin/env bash
# skerrivel-cli under the limits a user or a batch system sets with ulimit: every run must give
# the same report as the run without the limit.
#
# Usage: limits_test.sh SKERRIVEL-CLI [DESCRIPTORS [ADDRESS-SPACE]]
# Each run (the default) or skip: skip leaves that case out (for a build under a sanitizer).
set -uo pipefail
cli=$1
descriptor_case=${2:-run}
address_space_case=${3:-run}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
writers=()
trap 'for w in "${writers[@]}"; do kill "$w" 2>/dev/null; done; rm -rf "$work"' EXIT
rule=(--no-ini --key 1=id= --end 1=lf --key 2=v= --end 2=lf)

# Descriptors (ulimit -n). 200 small files, the first 20 of them pipes whose writers hold them
# open a while before their lines come: as many inputs as there are threads are open at once, which
# needs more descriptors than the limit leaves. One descriptor fewer than threads would need, so
# that the run must fail on any machine if it opens inputs without regard to the limit; at most 16.
if [ "$descriptor_case" = run ]; then
  threads=$(nproc)
  limit=$((threads + 2 < 16 ? threads + 2 : 16))
  # One thread holds one input at a time: the limit must leave it that one.
  limit=$((limit < 4 ? 4 : limit))
  mkdir "$work/files"
  inputs=()
  for i in $(seq -w 1 200); do
    printf 'id=%s\nv=a\nid=%s\nv=b\n' "$i" "$i" >"$work/files/f$i.log"
    inputs+=("$work/files/f$i.log")
  done
  "$cli" "${rule[@]}" "${inputs[@]}" >"$work/expected.csv" 2>"$work/expected.err" ||
    fail "the run without a limit failed: $(cat "$work/expected.err")"
  [ "$(wc -l <"$work/expected.csv")" -eq 400 ] || fail "the run without a limit gave $(wc -l <"$work/expected.csv") rows, not 400"
  for i in $(seq -w 1 200 | head -n 20); do
    mkfifo "$work/files/p$i"
    (sleep 1; cat "$work/files/f$i.log") >"$work/files/p$i" &
    writers+=($!)
    inputs[10#$i - 1]=$work/files/p$i
  done
  (ulimit -n "$limit" && exec "$cli" "${rule[@]}" "${inputs[@]}") >"$work/limited.csv" 2>"$work/limited.err"
  status=$?
  [ "$status" -eq 0 ] || fail "ulimit -n $limit: exit status $status: $(head -n 3 "$work/limited.err")"
  cmp -s "$work/expected.csv" "$work/limited.csv" ||
    fail "ulimit -n $limit: $(wc -l <"$work/limited.csv") rows, not the 400 of the run without a limit"
  [ ! -s "$work/limited.err" ] || fail "ulimit -n $limit: said $(head -n 3 "$work/limited.err")"
  # A writer whose pipe the run never opened would wait for ever.
  for w in "${writers[@]}"; do kill "$w" 2>/dev/null; done
  writers=()
else
  echo "descriptor case left out"
fi

# Address space (ulimit -v). A 100 MB log of a million lines, a row each: the run needs about
# 100 MB on one core or two. Under four times that it must give the same report on as many cores
# as the machine has: on many cores their stacks and the C library's arena for each took ten times it.
if [ "$address_space_case" = run ]; then
  rule=(--no-ini --key 1=user= --end "1=text: " --key 2=path= --end "2=text: " --key 3=took= --end 3=ms)
  awk 'BEGIN { for (i = 0; i < 1050000; ++i)
    printf "[2026-12-01 00:00:%02d] user=user%d host=srv%d status=200 path=/api/v1/items/%d took=%dms\n",
      i % 60, i % 997, i % 31, i % 9973, i % 887 }' >"$work/big.log"
  "$cli" "${rule[@]}" "$work/big.log" >"$work/expected.csv" 2>"$work/expected.err" ||
    fail "the run without a limit failed: $(cat "$work/expected.err")"
  limit=409600
  (ulimit -v "$limit" && exec "$cli" "${rule[@]}" "$work/big.log") >"$work/limited.csv" 2>"$work/limited.err"
  status=$?
  [ "$status" -eq 0 ] || fail "ulimit -v $limit on $(nproc) cores: exit status $status: $(head -n 3 "$work/limited.err")"
  cmp -s "$work/expected.csv" "$work/limited.csv" ||
    fail "ulimit -v $limit on $(nproc) cores: $(wc -l <"$work/limited.csv") rows, not $(wc -l <"$work/expected.csv")"
  rm -f "$work/big.log" "$work/expected.csv" "$work/limited.csv"
else
  echo "address space case left out"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
