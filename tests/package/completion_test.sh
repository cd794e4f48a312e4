#!/usr/bin/env bash
# The bash completion of the three programs: commands, options and files
# offered for a few command lines, as bash would ask for them.
#   completion_test.sh SOURCE_DIR
set -uo pipefail
src=$1
for f in zantoria zantoria-db zantoria-view; do
  # shellcheck disable=SC1090
  source "$src/completions/$f" || { echo "FAIL cannot source $f"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
mkdir -p WC/FILEDB
touch Files.cfg Other.CFG notes.txt WC/FILEDB/ALLFILES.DAT WC/FILEDB/ALLFILES.IX records.jsonl

status=0
# expect "command line with | for the cursor at its end" "expected words, sorted"
expect() {
  local line=$1 want=$2 function
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $got == "$want" ]]; then
    echo "ok   [$line] -> $got"
  else
    echo "FAIL [$line] -> [$got], expected [$want]"; status=1
  fi
}

expect "zantoria --" "--check --help --quiet --version"
expect "zantoria " "Files.cfg Other.CFG WC"
expect "zantoria Files.cfg " "1 14 30 7 GLOBAL"
expect "zantoria Files.cfg G" "GLOBAL"
expect "zantoria --check Fi" "Files.cfg"
expect "zantoria-db " "--help --quiet --version check create dump import rebuild"
expect "zantoria-db d" "dump"
expect "zantoria-db dump WC/FILEDB/" "WC/FILEDB/ALLFILES"
expect "zantoria-db dump WC/FILEDB/ALLFILES --" "--help --key --quiet"
expect "zantoria-db dump WC/FILEDB/ALLFILES --key " "1 2 3 4"
expect "zantoria-db import --" "--help --no-journal --quiet"
expect "zantoria-db import WC/FILEDB/ALLFILES " "- WC records.jsonl"
expect "zantoria-db check WC/FILEDB/ALLFILES " ""
expect "zantoria-view --" "--color --color= --help --html --output --quiet --split --title --version"
expect "zantoria-view --split " "WC"
expect "zantoria-view --color = " "always auto never"
expect "zantoria-view --color = a" "always auto"
expect "zantoria-view -o " "Files.cfg Other.CFG WC notes.txt records.jsonl"
expect "zantoria-view --title " ""
expect "zantoria-view no" "notes.txt"
exit $status
