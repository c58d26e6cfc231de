#!/usr/bin/env bash
# The shell completion of skerrivel-cli: bash offers the options, their fixed values and files;
# the zsh function is valid zsh where zsh is installed.
set -uo pipefail
source_dir=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$source_dir/packaging/completion/skerrivel-cli.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch -- -dash.txt kep.ini

# The words typed so far, the last one being completed; prints the offers, one a line, sorted.
offers() {
  COMP_WORDS=(skerrivel-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _skerrivel_cli
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

# typed words (the last one being completed) | expected offers
cases=(
  "--out|--output --output-encoding "
  "--format |csv json-lines tsv "
  "--format=j|json-lines "
  "--output-encoding utf|utf-8 utf-8-bom "
  "--code-page |51932 65001 932 "
  "--end 2=c|2=cr 2=crlf "
  "--group 9|"
  "--ini k|kep.ini "
  "-- -|-dash.txt "
  "--no|--no-ini "
)
for c in "${cases[@]}"; do
  IFS='|' read -r typed expected <<<"$c"
  read -r -a words <<<"$typed"
  [[ $typed == *" " ]] && words+=("")
  actual=$(offers "${words[@]}")
  [ "$actual" = "$expected" ] || fail "'$typed' offers '$actual', not '$expected'"
done

if command -v zsh >/dev/null; then
  zsh -n "$source_dir/packaging/completion/_skerrivel-cli" || fail "the zsh completion is not valid zsh"
fi

[ $failures -eq 0 ] || exit 1
echo "completion offers what was asked in ${#cases[@]} cases"
