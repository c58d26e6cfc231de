# shellcheck shell=bash disable=SC2034,SC2154  # the inputs come from, and the paths go to, the caller
# Sourced by floor.sh and compressed.sh after bench_inputs.sh: makes the ssh server's log once
# into the cache and writes its kep.ini. Expects: ssh_records, build, cache. Sets: ssh_log, ssh_ini.
ssh_log="$cache/ssh-$ssh_records.log"
ssh_ini="$cache/ssh.ini"
if [ ! -s "$ssh_log" ]; then
  echo "generating $ssh_records ssh records into $ssh_log ..."
  "$build/bench/skerrivel-loggen" --variant ssh --records "$ssh_records" "$ssh_log.tmp" &&
    mv "$ssh_log.tmp" "$ssh_log"
fi
# KEY3 ends at the line feed (KEY3_LIST=3); spaces are stored as "~".
cat >"$ssh_ini" <<'EOF'
[RULE]
KEY1=sshd[
KEY1_=]
KEY2=~rhost=
KEY2_=~
KEY3=~user=
KEY3_LIST=3
KEY4=~from~
KEY4_=~
KEY5=~port~
KEY5_=~
CSV1=1
CSV2=1
EOF
