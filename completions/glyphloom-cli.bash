# bash completion for glyphloom-cli: its options (as its --help lists them),
# charset names, --fnt forms, installed font families and files.

_glyphloom_cli() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local words
  COMPREPLY=()
  case $prev in
    --font | --fallback)
      local IFS=$'\n' family typed=${cur//\\/}
      for family in $("$program" --list-fonts 2>/dev/null); do
        [[ $family == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$family")")
      done
      return ;;
    --font-file | --fallback-file | -o | --output)
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --charset) words=$("$program" --list-charsets 2>/dev/null | awk 'NR > 1 { print $1 }') ;;
    --fnt) words="text xml binary json msdf-json" ;;
    --format) words="rgba alpha" ;;
    --png-type) words="indexed rgba" ;;
    --field) words="sdf psdf msdf mtsdf" ;;
    --fnt-ids) words="unicode bytes" ;;
    --hinting) words="none light normal mono" ;;
    --chars-file | --charset-file | --text-file | --depfile)
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --face-index | --size | --pixels | --dpi | --color | --background | --width | --height | \
      --chars | --ranges | --text | --language | --features | --glyphs | --padding | --spacing | --max-size | --preview | --jobs | --sdf | --gamma | \
      --axis | --instance | --range | --preview-scale | \
      --outline | --outline-color | --shadow | --shadow-color | --channels)
      return ;;
    *)
      [[ $cur == -* ]] || return
      words=$("$program" --help 2>/dev/null |
        grep -oE -- '(^|[[:space:],(])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[^-]*//' | sort -u) ;;
  esac
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _glyphloom_cli glyphloom-cli
