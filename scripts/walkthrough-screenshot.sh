#!/usr/bin/env bash
# Takes the README walkthrough's picture: the window on the Shift_JIS sales example, under xvfb-run.
#
# Usage: scripts/walkthrough-screenshot.sh [path/to/skerrivel] [output.png]
# Needs xvfb-run, xdotool, xwd (x11-apps) and xwdtopnm/pnmtopng (netpbm).
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/app/skerrivel}
output=${2:-examples/walkthrough.png}
[ -x "$program" ] || { echo "No window program at $program: build it first" >&2; exit 1; }
for tool in xvfb-run xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is missing: apt-get install xvfb xdotool x11-apps netpbm" >&2; exit 1; }
done

# A scratch settings folder: the example's rule, column widths that fit its values, a window size.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/skerrivel"
cp examples/sales/kep.ini "$config/skerrivel/kep.ini"
printf '[COL]\r\n0=120\r\n1=160\r\n2=110\r\n3=80\r\n4=60\r\n' >>"$config/skerrivel/kep.ini"
printf '[Window]\nleft=0\ntop=0\nright=700\nbottom=300\n' >"$config/skerrivel/Skerrivel.conf"

export XDG_CONFIG_HOME=$config
export SKERRIVEL_SHOT_PROGRAM=$program
export SKERRIVEL_SHOT_INPUT=$PWD/examples/sales/sales-slips.txt
export SKERRIVEL_SHOT_OUTPUT=$config/shot.png
# shellcheck disable=SC2016  # expanded by the inner shell, inside the virtual display
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  # Without a window manager, xdotool --sync waits forever: poll for the window by its title.
  wait_for_window() {
    local tries window
    for tries in $(seq 100); do
      window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) && [ -n "$window" ] &&
        { echo "$window"; return 0; }
      sleep 0.1
    done
    echo "no window titled $1 appeared" >&2
    return 1
  }
  # The file chooser: xdotool cannot match its Japanese title, so take the new window of the program.
  wait_for_dialog() {
    local tries window
    for tries in $(seq 100); do
      window=$(xdotool search --onlyvisible --class skerrivel 2>/dev/null | grep -vx "$1" | tail -1) &&
        [ -n "$window" ] && { echo "$window"; return 0; }
      sleep 0.1
    done
    echo "no dialog appeared" >&2
    return 1
  }
  LANG=ja_JP.UTF-8 "$SKERRIVEL_SHOT_PROGRAM" &
  program_pid=$!
  trap "kill $program_pid 2>/dev/null || true" EXIT
  main=$(wait_for_window "^Skerrivel$")
  # Open the file the way a user does: Ctrl+O, type the path, Enter.
  xdotool windowfocus "$main"
  sleep 0.5
  xdotool key ctrl+o
  chooser=$(wait_for_dialog "$main")
  xdotool windowfocus "$chooser"
  sleep 0.5
  xdotool type --delay 5 "$SKERRIVEL_SHOT_INPUT"
  xdotool key Return
  wait_for_window "sales-slips.txt" >/dev/null
  sleep 1
  xwd -silent -id "$main" | xwdtopnm 2>/dev/null | pnmtopng >"$SKERRIVEL_SHOT_OUTPUT"
'
mv "$config/shot.png" "$output"
echo "wrote $output"
