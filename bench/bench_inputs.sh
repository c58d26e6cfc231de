# shellcheck shell=bash disable=SC2034,SC2154  # records comes from, and the paths go to, the caller
# Sourced by the benchmark scripts: builds skerrivel-cli (Release) and the log generator into
# build-bench/, and makes the inputs once into the cache: the log, its user column, a log whose
# every record has its own value, and the kep.ini files for them.
# Expects: records (how many log records). Sets: repo, build, cache, cli, log, log_gz, log_zst,
# column, ini, distinct, distinct_ini, awk_script, and pieces: the log cut at record boundaries
# into ten files.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-bench"
cache=${SKERRIVEL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skerrivel-bench}
log="$cache/logs-$records.log"
column="$cache/users-$records.txt"
ini="$cache/kep.ini"
# One distinct value per record: the most groups a run can have.
distinct="$cache/distinct-$records.txt"
distinct_ini="$cache/distinct.ini"
awk_script="$repo/bench/reference.awk"

for tool in mawk /usr/bin/time sort wc cmake gzip zstd; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/deps.sh)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKERRIVEL_BUILD_BENCH=ON \
  -DSKERRIVEL_BUILD_GUI=OFF -DSKERRIVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target skerrivel-cli skerrivel-loggen >/dev/null
cli="$build/cli/skerrivel-cli"

mkdir -p "$cache"
if [ ! -s "$log" ]; then
  echo "generating $records records into $log ..."
  "$build/bench/skerrivel-loggen" --records "$records" "$log.tmp" && mv "$log.tmp" "$log"
fi
# One record per line: cutting at line ends cuts between records.
pieces_dir="$cache/pieces-$records"
if [ ! -s "$pieces_dir/piece-09" ]; then
  rm -rf "$pieces_dir.tmp" && mkdir -p "$pieces_dir.tmp"
  split -n l/10 -d "$log" "$pieces_dir.tmp/piece-" && rm -rf "$pieces_dir" &&
    mv "$pieces_dir.tmp" "$pieces_dir"
fi
pieces=("$pieces_dir"/piece-0{0..9})
if [ ! -s "$column" ]; then
  mawk '{ print substr($3, 6) }' "$log" >"$column.tmp" && mv "$column.tmp" "$column"
fi
if [ ! -s "$distinct" ]; then
  mawk -v n="$records" 'BEGIN { for (i = 1; i <= n; i++) printf "id=%d value\n", i }' \
    >"$distinct.tmp" && mv "$distinct.tmp" "$distinct"
fi
# The log compressed as logs usually are kept: gzip -6 and zstd -3.
log_gz="$log.gz"
log_zst="$log.zst"
if [ ! -s "$log_gz" ]; then
  gzip -6 -n -c "$log" >"$log_gz.tmp" && mv "$log_gz.tmp" "$log_gz"
fi
if [ ! -s "$log_zst" ]; then
  zstd -3 -q -c "$log" >"$log_zst.tmp" && mv "$log_zst.tmp" "$log_zst"
fi
printf '[RULE]\nKEY1=id=\nKEY1_=~\nCSV1=1\nCSV2=1\n' >"$distinct_ini"
# Spaces in stored rule texts are written as "~".
cat >"$ini" <<'EOF'
[RULE]
START=[
KEY1=user=
KEY1_=~
KEY2=host=
KEY2_=~
KEY3=status=
KEY3_=~
KEY4=path=
KEY4_=~
KEY5=took=
KEY5_=ms
CSV1=1
CSV2=1
EOF

