# bash completion for skerrivel-cli: options, their values after "=" or a space, and files.

# Adds to offers the words that complete typed among the given ones.
_skerrivel_cli_words() {
  local typed=$1
  shift
  mapfile -t -O "${#offers[@]}" offers < <(compgen -W "$*" -- "$typed")
}

# Adds to offers the files whose names complete typed.
_skerrivel_cli_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t -O "${#offers[@]}" offers < <(compgen -f -- "$1")
}

# Adds to offers the names of the rules in the library beside the usual kep.ini that complete
# typed.
_skerrivel_cli_rules() {
  local folder=${XDG_CONFIG_HOME:-$HOME/.config}/skerrivel/rules file
  local -a names=()
  for file in "$folder"/*.ini; do
    [ -f "$file" ] || continue
    file=${file##*/}
    names+=("${file%.ini}")
  done
  _skerrivel_cli_words "$1" "${names[@]}"
}

# Adds to offers the values of option that complete value; false for an option without values.
_skerrivel_cli_values() {
  local option=$1 value=$2
  case $option in
    --ini | --output | -o | --files-from)
      _skerrivel_cli_files "$value"
      # "-" is the standard stream.
      _skerrivel_cli_words "$value" -
      ;;
    --propose-rule) _skerrivel_cli_files "$value" ;;
    --rule | --save-rule) _skerrivel_cli_rules "$value" ;;
    --code-page) _skerrivel_cli_words "$value" 932 65001 51932 ;;
    --format) _skerrivel_cli_words "$value" csv tsv json json-lines ;;
    --output-encoding) _skerrivel_cli_words "$value" rule utf-8 utf-8-bom cp932 euc-jp ;;
    --group) _skerrivel_cli_words "$value" 1 2 3 4 5 ;;
    --sort)
      # C, then :asc, :desc or :num, each at most once, and not both asc and desc.
      case $value in
        *:*)
          local typed=${value%:*} word
          local -a more=()
          for word in asc desc num; do
            case :$typed: in
              *:$word:*) continue ;;
              *:asc:* | *:desc:*) [ $word = num ] || continue ;;
            esac
            more+=("$typed:$word")
          done
          _skerrivel_cli_words "$value" "${more[@]}"
          ;;
        *) _skerrivel_cli_words "$value" 1 2 3 4 5 6 ;;
      esac
      ;;
    --time-bucket)
      case $value in
        [1-5]=*)
          local n=${value%%=*}
          _skerrivel_cli_words "$value" "$n=minute" "$n=hour" "$n=day" "$n=month"
          ;;
        *) _skerrivel_cli_words "$value" 1= 2= 3= 4= 5= ;;
      esac
      ;;
    --end)
      case $value in
        [1-5]=*)
          local n=${value%%=*}
          _skerrivel_cli_words "$value" "$n=lf" "$n=crlf" "$n=cr" "$n=text:"
          ;;
        *) _skerrivel_cli_words "$value" 1= 2= 3= 4= 5= ;;
      esac
      ;;
    --key | --eq | --ne)
      case $value in
        *=*) ;;
        *) _skerrivel_cli_words "$value" 1= 2= 3= 4= 5= ;;
      esac
      ;;
    --min-group | --interval) ;;
    *) return 1 ;;
  esac
}

_skerrivel_cli() {
  # bash splits words at "=" and ":" too (COMP_WORDBREAKS), so "--format=js" and "2=crl" would
  # come in pieces: the words are read from the line up to the cursor, split at blanks only.
  local line=${COMP_LINE:0:COMP_POINT} cur='' prev=''
  local -a words offers=()
  read -r -a words <<<"$line"
  case $line in
    *[[:blank:]]) ;;
    *)
      if [ ${#words[@]} -gt 0 ]; then
        cur=${words[-1]}
        unset 'words[-1]'
      fi
      ;;
  esac
  [ ${#words[@]} -gt 1 ] && prev=${words[-1]}

  local word after_dashes=0
  for word in "${words[@]:1}"; do
    [ "$word" = -- ] && after_dashes=1
  done
  if [ $after_dashes -eq 1 ]; then
    _skerrivel_cli_files "$cur"
  else
    case $cur in
      --*=*)
        local option=${cur%%=*}
        _skerrivel_cli_values "$option" "${cur#*=}"
        offers=("${offers[@]/#/$option=}")
        ;;
      *)
        if ! _skerrivel_cli_values "$prev" "$cur"; then
          case $cur in
            -*)
              _skerrivel_cli_words "$cur" --ini --no-ini --key --end --code-page --print-rule \
                --propose-rule --rule --list-rules --save-rule --replace \
                --eq --ne --group --min-group --sort --time-bucket --header --format \
                --output-encoding --output -o --follow --interval --recursive --files-from --null \
                --partial --merge --compare --by-difference --help -h --version --
              ;;
            *) _skerrivel_cli_files "$cur" ;;
          esac
        fi
        ;;
    esac
  fi

  # readline replaces only what follows the last word-break character of the word: the offers
  # lose what comes before it.
  local kept=${cur%"${cur##*[$COMP_WORDBREAKS]}"}
  COMPREPLY=("${offers[@]#"$kept"}")
  # A key number or an end text goes on in the same word.
  if [ ${#offers[@]} -eq 1 ]; then
    case ${offers[0]} in
      *= | *:) compopt -o nospace 2>/dev/null ;;
    esac
  fi
}
complete -F _skerrivel_cli skerrivel-cli
