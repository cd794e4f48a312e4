#!/usr/bin/env bash
# The manual pages format without a single warning (groff -ww, and man's own
# check where man is installed) and have the sections a reader looks for.
#   man_pages_test.sh SOURCE_DIR
set -euo pipefail
src=$1
export LC_ALL=C.UTF-8
status=0
for page in zantoria zantoria-db zantoria-view; do
  file=$src/man/$page.1
  warnings=$(groff -ww -z -man -Tutf8 "$file" 2>&1 || echo "groff failed")
  if [ -n "$warnings" ]; then
    echo "FAIL $page.1: groff -ww: $warnings"; status=1
  fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || echo "man failed")
    if [ -n "$warnings" ]; then
      echo "FAIL $page.1: man --warnings: $warnings"; status=1
    fi
  fi
  text=$(MANWIDTH=80 groff -man -Tutf8 -P-cbou "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if ! grep -q "^$section\$" <<<"$text"; then
      echo "FAIL $page.1: no section $section"; status=1
    fi
  done
  echo "checked $page.1"
done
# The options and exit codes each page must name.
need() {  # page, words...
  local page=$1; shift
  local text word
  text=$(groff -man -Tascii -rLL=400n -rHY=0 -dAD=l -P-cbou "$src/man/$page.1" 2>/dev/null | tr -s " ")
  for word in "$@"; do
    if ! grep -qF -- "$word" <<<"$text"; then echo "FAIL $page.1 does not name $word"; status=1; fi
  done
}
need zantoria --help --version --check GLOBAL ZANTORIA_DRIVE_ ZANTORIA_CLOCK COMSPEC ERROR.LOG \
  "Activity." "128" "zantoria-db rebuild"
need zantoria-db create import dump check rebuild --no-journal --key .bak .lost.jsonl --help --version
need zantoria-view --color --html --split index.html area-0001.html --title --output NO_COLOR @CLS@ @PAUSE@ --help --version
exit $status
