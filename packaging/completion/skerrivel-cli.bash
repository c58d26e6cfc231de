# bash completion for skerrivel-cli: options, their fixed values, and files.
_skerrivel_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local options='--ini --no-ini --key --end --code-page --print-rule --eq --ne --group
    --min-group --sort --header --format --output-encoding --output -o --follow --interval --help -h
    --version'

  # After "--" every word is a file.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done

  # A value given after "=" in the same word.
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
  case $prev in
    --ini | --output | -o)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --code-page)
      COMPREPLY=($(compgen -W '932 65001 51932' -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'csv tsv json-lines' -- "$cur"))
      return
      ;;
    --output-encoding)
      COMPREPLY=($(compgen -W 'rule utf-8 utf-8-bom cp932 euc-jp' -- "$cur"))
      return
      ;;
    --group)
      COMPREPLY=($(compgen -W '1 2 3 4 5' -- "$cur"))
      return
      ;;
    --sort)
      COMPREPLY=($(compgen -W '1 2 3 4 5 6 1:desc 2:desc 3:desc 4:desc 5:desc 6:desc' -- "$cur"))
      return
      ;;
    --end)
      if [[ $cur == [1-5]=* ]]; then
        COMPREPLY=($(compgen -W "${cur%%=*}=lf ${cur%%=*}=crlf ${cur%%=*}=cr ${cur%%=*}=text:" \
          -- "$cur"))
      fi
      return
      ;;
    --key | --eq | --ne | --min-group | --interval)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _skerrivel_cli skerrivel-cli
