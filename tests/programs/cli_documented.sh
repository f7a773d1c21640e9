#!/usr/bin/env bash
# cli_documented.sh TOVANIX_CLI RESOURCES: every subcommand and option that tovanix-cli's --help lists
# is in the man page's section of that subcommand, is offered by the bash completion after that
# subcommand, and is in the zsh completion's branch of it; so neither falls behind a change.
set -uo pipefail
cli=$1 resources=$2
man=$resources/man/tovanix-cli.1
zsh_completion=$resources/completion/_tovanix-cli
missing=0
fail() { echo "FAIL: $*" >&2; missing=1; }

# Options as CLI11 lists them: "  --name", "  -v,--name" or "  --name TEXT".
options_of() { "$cli" "$@" --help | grep -oE '^\s+(-[a-zA-Z],)?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+' | sort -u; }

# The man page section of a subcommand (.SS name up to the next .SS or .SH), with the device options'
# section when it refers to them; options are written \-\-name there.
man_section() {
  awk -v want="$1" '
    /^\.S[SH] / { name = $2; gsub(/"/, "", name); inside = (name == want) || (want == "device" && $2 == "\"Device") }
    inside' "$man" | sed 's/\\-/-/g'
}
# The words that the bash completion offers for CUR after "tovanix-cli WORDS...".
bash_offers() {
  local cur=$1
  shift
  (
    # shellcheck disable=SC2034,SC2317 # the completion calls it and reads what it sets
    _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
    # shellcheck source=resources/completion/tovanix-cli.bash
    source "$resources/completion/tovanix-cli.bash"
    COMP_WORDS=(tovanix-cli "$@" "$cur")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tovanix_cli
    printf '%s\n' "${COMPREPLY[@]}"
  )
}
# The zsh completion's branch of a subcommand, with the device options when it uses them.
zsh_branch() {
  local branch
  branch=$(awk -v want="    $1)" '$0 == want { inside = 1 } inside { print } inside && /;;/ { exit }' "$zsh_completion")
  echo "$branch"
  if grep -q 'device_options' <<<"$branch"; then
    awk '/^device_options=\(/ { inside = 1 } inside { print } inside && /^\)/ { exit }' "$zsh_completion"
  fi
}

subcommands=$("$cli" --help | sed -n '/^Subcommands:/,$p' | grep -oE '^\s+[a-z][a-z0-9-]*' | tr -d ' ')
[ -n "$subcommands" ] || { echo "FAIL: no subcommands in tovanix-cli --help" >&2; exit 1; }

top_bash=$(bash_offers "")
for option in $(options_of); do
  man_section OPTIONS | grep -qF -- "$option" || fail "man page OPTIONS lacks $option"
  grep -qxF -- "$option" <<<"$top_bash" || fail "bash completion does not offer $option"
  grep -qF -- "$option" "$zsh_completion" || fail "zsh completion lacks $option"
done
for sub in $subcommands; do
  grep -qxF -- "$sub" <<<"$top_bash" || fail "bash completion does not offer the command $sub"
  grep -qE "^  '$sub:" "$zsh_completion" || fail "zsh completion does not list the command $sub"
  section=$(man_section "$sub")
  [ -n "$section" ] || fail "man page has no section .SS $sub"
  grep -qi 'device options' <<<"$section" && section+=$'\n'$(man_section device)
  offered=$(bash_offers -- "$sub")
  branch=$(zsh_branch "$sub")
  for option in $(options_of "$sub"); do
    [ "$option" = --help ] && continue # every command's, described once under OPTIONS
    grep -qF -- "$option" <<<"$section" || fail "man page section $sub lacks $option"
    grep -qxF -- "$option" <<<"$offered" || fail "bash completion does not offer $option after $sub"
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$branch" || fail "zsh completion of $sub lacks $option"
  done
done
[ $missing -eq 0 ] && echo "tovanix-cli: $(wc -w <<<"$subcommands") commands and their options documented"
exit $missing
