#!/usr/bin/env bash
# skerrivel-cli across hosts for real: GNU parallel over ssh to an sshd of the run's own on
# loopback addresses (127.0.0.2-4 stand for three hosts, each with its own log folder), each host
# writing a partial report and the merge at home giving the bytes of one run over all their logs;
# a host that cannot be reached and a file that cannot be read are named, and the rest merged.
# Starts everything it needs and stops it on exit. Traffic goes to loopback addresses only.
set -uo pipefail
cli=$1
source_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
sshd_pid=
cleanup() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Keys made for this run only.
ssh-keygen -q -t ed25519 -N '' -C fan-out-host -f "$work/host_key" || exit 1
ssh-keygen -q -t ed25519 -N '' -C fan-out-client -f "$work/client_key" || exit 1
cp "$work/client_key.pub" "$work/authorized_keys"
# sshd wants its privilege separation folder even for a server of its own.
[ -d /run/sshd ] || mkdir -p /run/sshd 2>/dev/null || true

# A port of our own: tried until one is free.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + (RANDOM % 30000)))
  cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.2
ListenAddress 127.0.0.3
ListenAddress 127.0.0.4
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile none
# The run's folder is the test's temporary one, and CI logs in as root.
StrictModes no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
X11Forwarding no
AllowTcpForwarding no
LogLevel ERROR
CONFIG
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for address in 2 3 4; do
    echo "[127.0.0.$address]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")"
  done >"$work/known_hosts"
  cat >"$work/ssh_config" <<CONFIG
Host *
  Port $port
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  LogLevel ERROR
CONFIG
  up=no
  for wait in $(seq 50); do
    kill -0 "$sshd_pid" 2>/dev/null || break
    if ssh -F "$work/ssh_config" 127.0.0.2 true 2>/dev/null; then
      up=yes
      break
    fi
    sleep 0.1
  done
  [ "$up" = yes ] && break
  kill "$sshd_pid" 2>/dev/null
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=
done
if [ -z "$sshd_pid" ]; then
  echo "FAIL: sshd did not start:"
  cat "$work/sshd.log"
  exit 1
fi

# The rotated example's rule; each host has two days of its own log, the older compressed.
ini=$source_dir/examples/rotated.ini
line() { echo "time=$1 level=INFO user=$2 action=$3 status=$4"; }
make_host() {
  local host=$1
  mkdir -p "$work/$host/logs"
  {
    line 2026-12-01T09:00:00 alice login ok
    line 2026-12-01T09:10:00 "$2" download ok
    line 2026-12-01T09:20:00 bob login denied
  } | gzip >"$work/$host/logs/app.log.1.gz"
  {
    line 2026-12-02T09:00:00 "$2" login ok
    line 2026-12-02T09:30:00 alice download ok
    # The last record without its line break: the file's end ends it.
    printf 'time=2026-12-02T10:00:00 level=WARN user=%s action=login status=denied' "$3"
  } >"$work/$host/logs/app.log"
  touch -d '2026-12-01 23:59' "$work/$host/logs/app.log.1.gz"
  touch -d '2026-12-02 23:59' "$work/$host/logs/app.log"
  : >"$work/$host/extra.list"
}
make_host 127.0.0.2 chika daichi
make_host 127.0.0.3 daichi erin
make_host 127.0.0.4 erin alice
logs() { for host in "$@"; do echo "$work/$host/logs"; done; }

# The recipe: each host writes its partial, tagged; -k puts them in the sorted order of the
# hosts, whatever order they answer in.
fan_out() {
  parallel --ssh "ssh -F $work/ssh_config" --nonall --tag -k --joblog "$work/joblog" \
    -S "$1" "$cli --partial --ini $ini --group 3 --group 5 \
      --files-from $work/\$PARALLEL_SSHHOST/extra.list $work/\$PARALLEL_SSHHOST/logs"
}
single() { "$cli" --ini "$ini" --group 3 --group 5 --sort 3:desc "$@"; }

# Three hosts up: the merge is one run over all their logs, whatever order they answer in.
fan_out 127.0.0.2,127.0.0.3,127.0.0.4 >"$work/partials" 2>"$work/fan.err"
status=$?
[ $status -eq 0 ] || fail "three hosts: parallel status $status: $(cat "$work/fan.err")"
[ "$(grep -c $'\tskerrivel-partial 1$' "$work/partials")" -eq 3 ] ||
  fail "three hosts: not three partials"
"$cli" --merge --sort 3:desc "$work/partials" >"$work/merged" || fail "three hosts: merge failed"
# shellcheck disable=SC2046
single $(logs 127.0.0.2 127.0.0.3 127.0.0.4) >"$work/expected"
cmp -s "$work/merged" "$work/expected" || {
  fail "three hosts: merged report differs"
  diff "$work/expected" "$work/merged"
}
[ -s "$work/expected" ] || fail "three hosts: empty report"

# A host that cannot be reached (nothing listens on 127.0.0.5): named, the status says so, and
# the others' partials merge as before.
fan_out 127.0.0.2,127.0.0.5,127.0.0.3 >"$work/partials" 2>"$work/fan.err"
status=$?
[ $status -eq 1 ] || fail "host down: parallel status $status, not 1"
grep -q $'^127.0.0.5\tssh: connect to host 127.0.0.5' "$work/fan.err" ||
  fail "host down: not named: $(cat "$work/fan.err")"
awk -F'\t' '$2 == "127.0.0.5" && $7 == 255 { found = 1 } END { exit !found }' "$work/joblog" ||
  fail "host down: the job log does not say 255 for it"
"$cli" --merge --sort 3:desc "$work/partials" >"$work/merged" || fail "host down: merge failed"
# shellcheck disable=SC2046
single $(logs 127.0.0.2 127.0.0.3) >"$work/expected"
cmp -s "$work/merged" "$work/expected" || fail "host down: merged report differs"

# A file that cannot be read on one host: named there and again at home, both statuses say so,
# and everything else is merged.
echo "$work/127.0.0.3/logs/gone.log" >"$work/127.0.0.3/extra.list"
fan_out 127.0.0.2,127.0.0.3,127.0.0.4 >"$work/partials" 2>"$work/fan.err"
status=$?
[ $status -eq 1 ] || fail "unreadable file: parallel status $status, not 1"
grep -q $'^127.0.0.3\tskerrivel-cli: '"$work/127.0.0.3/logs/gone.log: No such file" "$work/fan.err" ||
  fail "unreadable file: not named on its host: $(cat "$work/fan.err")"
"$cli" --merge --sort 3:desc "$work/partials" >"$work/merged" 2>"$work/merge.err"
status=$?
[ $status -eq 1 ] || fail "unreadable file: merge status $status, not 1"
grep -q "partials (127.0.0.3): host .*: $work/127.0.0.3/logs/gone.log: could not be read" \
  "$work/merge.err" || fail "unreadable file: not named at home: $(cat "$work/merge.err")"
# shellcheck disable=SC2046
single $(logs 127.0.0.2 127.0.0.3 127.0.0.4) >"$work/expected"
cmp -s "$work/merged" "$work/expected" || fail "unreadable file: merged report differs"

if [ $failures -eq 0 ]; then
  echo "fan-out over ssh: 3 passed, 0 failed"
  exit 0
fi
echo "fan-out over ssh: $failures failed"
exit 1
