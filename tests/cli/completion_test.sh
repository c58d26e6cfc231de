#!/usr/bin/env bash
# The shell completion of skerrivel-cli as a user meets it: the completion files installed where
# the package puts them, a real interactive bash (through bash-completion's loader where it is
# installed) and zsh (compinit) in tmux, the words typed and Tab pressed, and the screen read.
#
# Usage: completion_test.sh SOURCE-DIR [COMPLETION-DIR]
# COMPLETION-DIR holds skerrivel-cli.bash and _skerrivel-cli (default: SOURCE-DIR's packaging/
# completion), so that other versions of the files can be put to the same test.
set -uo pipefail
source_dir=$1
completion_dir=${2:-$source_dir/packaging/completion}

command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
shells=(bash)
if command -v zsh >/dev/null; then
  shells+=(zsh)
  zsh -n "$completion_dir/_skerrivel-cli" || { echo "FAIL: the zsh completion is not valid zsh"; exit 1; }
else
  echo "zsh is not installed: bash only"
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
# A tmux server of its own for each shell: a server being ended takes a while to let go of its
# socket.
socket=
trap 'for s in "$work"/tmux-*; do tmux -S "$s" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT

# Installed as the package installs them.
prefix="$work/usr"
mkdir -p "$prefix/share/bash-completion/completions" "$prefix/share/zsh/vendor-completions"
cp "$completion_dir/skerrivel-cli.bash" "$prefix/share/bash-completion/completions/skerrivel-cli"
cp "$completion_dir/_skerrivel-cli" "$prefix/share/zsh/vendor-completions/_skerrivel-cli"

# The folder the shells start in: files to complete, and a folder whose name a wrong completion
# of a value would pick (--format=js to json-out/).
mkdir -p "$work/here/json-out"
touch "$work/here/kep.ini" "$work/here/notes.txt" "$work/here/-dash.txt"
names_here=(json-out kep.ini notes.txt -dash.txt)

cat >"$work/bashrc" <<EOF
PS1='\$ '
bind 'set bell-style none'
bind 'set completion-query-items 0'
bind 'set page-completions off'
if [ -f /usr/share/bash-completion/bash_completion ]; then
  # bash-completion loads a command's completion from XDG_DATA_DIRS when it is first needed.
  export XDG_DATA_DIRS='$prefix/share'
  . /usr/share/bash-completion/bash_completion
else
  . '$prefix/share/bash-completion/completions/skerrivel-cli'
fi
EOF
mkdir -p "$work/zdot"
cat >"$work/zdot/.zshrc" <<EOF
PROMPT='\$ '
unsetopt beep
fpath=('$prefix/share/zsh/vendor-completions' \$fpath)
autoload -Uz compinit
compinit -u -d '$work/zcompdump'
EOF

screen() { tmux -S "$socket" capture-pane -p -t test; }
# The command line as the screen shows it now: the last line that begins with the prompt.
command_line() { screen | grep -E '^\$( |$)' | tail -n 1 | sed 's/[[:space:]]*$//'; }
# Waits up to 10 s (or the tenths of a second given) for the command line to read expected; false
# if it never does.
wait_for_line() {
  local expected=$1 tries
  for tries in $(seq "${2:-100}"); do
    [ "$(command_line)" = "$expected" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 10 s for every word given to show on the screen below the command line's start.
wait_for_offers() {
  local tries word missing
  for tries in $(seq 100); do
    missing=0
    for word in "$@"; do
      screen | sed '0,/^\$ skerrivel-cli/d' | tr -s ' \t' '\n\n' | grep -qxF -- "$word" || missing=1
    done
    [ $missing -eq 0 ] && return 0
    sleep 0.1
  done
  return 1
}

start_shell() {
  local shell=$1 run
  case $shell in
    bash) run="INPUTRC=/dev/null bash --noprofile --rcfile '$work/bashrc' -i" ;;
    zsh) run="ZDOTDIR='$work/zdot' zsh --no-globalrcs -i" ;;
  esac
  [ -n "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null
  socket="$work/tmux-$shell"
  tmux -S "$socket" -f /dev/null new-session -d -s test -x 200 -y 50 -c "$work/here" \
    "env -u BASH_COMPLETION_USER_DIR HOME='$work' TERM=xterm LANG=C.UTF-8 $run"
  # A first compinit on a busy machine takes a while.
  wait_for_line '$' 300 || { fail "$shell: no prompt: $(screen)"; return 1; }
}

# typed after "skerrivel-cli " (Tab pressed at its end) | the command line after Tab |
# the offers then listed, when there are several
cases=(
  "--format=js|--format=json|json json-lines"
  "--format |--format|csv tsv json json-lines"
  "--code-page=650|--code-page=65001|"
  "--code-page 519|--code-page 51932|"
  "--code-page=|--code-page=|932 65001 51932"
  "--output-encoding=euc|--output-encoding=euc-jp|"
  "--output-encoding ut|--output-encoding utf-8|utf-8 utf-8-bom"
  "--end 2=crl|--end 2=crlf|"
  "--end=2=c|--end=2=cr|cr crlf"
  "--end 3=te|--end 3=text:|"
  "--sort 2:n|--sort 2:num|"
  "--sort=3:num:d|--sort=3:num:desc|"
  "--time-bucket 1=h|--time-bucket 1=hour|"
  "--time-bucket=2=m|--time-bucket=2=m|minute month"
  "--out|--output|--output --output-encoding"
  "--no-i|--no-ini|"
  "--ini k|--ini kep.ini|"
  "--ini=k|--ini=kep.ini|"
  "-- -d|-- -dash.txt|"
)
checked=0
for shell in "${shells[@]}"; do
  start_shell "$shell" || continue
  for c in "${cases[@]}"; do
    IFS='|' read -r typed line offers <<<"$c"
    read -r -a wanted <<<"$offers"
    tmux -S "$socket" send-keys -t test -l "skerrivel-cli $typed"
    tmux -S "$socket" send-keys -t test Tab
    if ! wait_for_line "\$ skerrivel-cli $line"; then
      fail "$shell: 'skerrivel-cli $typed' + Tab reads '$(command_line)', not '\$ skerrivel-cli $line'"
    elif [ ${#wanted[@]} -gt 0 ]; then
      # Once Tab has put in what the offers share, both shells list them at the next Tab but
      # one for bash; where it put in nothing, zsh has listed them and bash does at the next.
      if [ "$line" != "${typed% }" ]; then
        [ "$shell" = bash ] && tmux -S "$socket" send-keys -t test Tab
        tmux -S "$socket" send-keys -t test Tab
      elif [ "$shell" = bash ]; then
        tmux -S "$socket" send-keys -t test Tab
      fi
      wait_for_offers "${wanted[@]}" ||
        fail "$shell: 'skerrivel-cli $typed' + Tab does not list: ${wanted[*]}"$'\n'"$(screen)"
    fi
    # The files here are offered only where a file name is asked for.
    for name in "${names_here[@]}"; do
      [[ " $line ${wanted[*]} " == *"$name"* ]] && continue
      screen | sed '0,/^\$ skerrivel-cli/d' | grep -qF -- "$name" &&
        fail "$shell: 'skerrivel-cli $typed' + Tab offers the file $name"$'\n'"$(screen)"
    done
    checked=$((checked + 1))
    # Ctrl+U drops the line (typed, so that it waits for a completion still under way, where a
    # Ctrl+C could cut it short), Ctrl+L clears the screen, for the next case.
    tmux -S "$socket" send-keys -t test C-u C-l
    wait_for_line '$' || { fail "$shell: the prompt did not come back: $(screen)"; break; }
  done
done

if [ $failures -gt 0 ]; then
  echo "$failures of $checked completions failed"
  exit 1
fi
echo "${shells[*]}: $checked completions typed, each offering what was asked"
