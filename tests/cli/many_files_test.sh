#!/usr/bin/env bash
# skerrivel-cli --follow over 500 files under `ulimit -n 64`: each file written to, a third renamed
# away and re-created meanwhile, all followed to the last line and none said to be unfollowable.
set -uo pipefail
cli=$1
files=500
work=$(mktemp -d)
follower=
cleanup() {
  [ -n "$follower" ] && kill -9 "$follower" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for i in $(seq 1 $files); do echo "id=$i-0 end" >"$work/f$i.log"; done
(
  ulimit -n 64
  exec "$cli" --no-ini --key 1=id= --end "1=text: " --format tsv --follow "$work"/f*.log \
    >"$work/rows" 2>"$work/err"
) &
follower=$!
sleep 1
for round in 1 2 3; do
  for i in $(seq 1 $files); do
    if [ "$round" = 2 ] && [ $((i % 3)) = 0 ]; then
      mv "$work/f$i.log" "$work/f$i.log.1"
      echo "id=$i-old end" >>"$work/f$i.log.1"
    fi
    echo "id=$i-$round end" >>"$work/f$i.log"
  done
  sleep 0.5
done
kill -INT "$follower"
wait "$follower"
status=$?
follower=
[ "$status" -eq 0 ] || fail "exit status $status: $(head -c 300 "$work/err")"
grep -q "Too many\|ファイルが多すぎ" "$work/err" && fail "descriptors ran out: $(head -c 300 "$work/err")"
{
  for i in $(seq 1 $files); do
    for round in 0 1 2 3; do echo "$i-$round"; done
    [ $((i % 3)) = 0 ] && echo "$i-old"
  done
} | sort >"$work/expected"
cut -f2 "$work/rows" | sort >"$work/shown"
missing=$(comm -23 "$work/expected" "$work/shown" | wc -l)
extra=$(comm -13 "$work/expected" "$work/shown" | wc -l)
echo "$(wc -l <"$work/expected") lines written, $(wc -l <"$work/shown") rows, $missing missing," \
  "$extra extra"
[ "$missing" -eq 0 ] || fail "$missing lines never shown (first: $(comm -23 "$work/expected" \
  "$work/shown" | head -1))"
[ "$extra" -eq 0 ] || fail "$extra rows never written"
[ "$failures" -eq 0 ] && echo "all passed"
[ "$failures" -eq 0 ]
