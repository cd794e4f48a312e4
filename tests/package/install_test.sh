#!/usr/bin/env bash
# `cmake --install` into a new prefix puts every file where docs/setup.md
# says, and the installed programs run: their --version / --help, and the
# demo BBS from the installed documents listed by the installed programs.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
status=0
fail() { echo "FAIL $*"; status=1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
doc=$prefix/share/doc/zantoria
for f in bin/zantoria bin/zantoria-db bin/zantoria-view; do
  [ -x "$prefix/$f" ] && echo "ok   $f" || fail "$f is not installed as a program"
done
for f in share/man/man1/zantoria.1.gz share/man/man1/zantoria-db.1.gz share/man/man1/zantoria-view.1.gz \
         share/bash-completion/completions/zantoria share/bash-completion/completions/zantoria-db \
         share/bash-completion/completions/zantoria-view \
         share/doc/zantoria/README.md share/doc/zantoria/setup.md share/doc/zantoria/colour-view.md \
         share/doc/zantoria/list-config.md share/doc/zantoria/Zantoria.Doc share/doc/zantoria/Zantoria.new \
         share/doc/zantoria/demo-bbs/Files.cfg share/doc/zantoria/demo-bbs/allfiles.jsonl \
         share/doc/zantoria/demo-bbs/WC/MakeWild.Dat \
         share/doc/zantoria/examples/Files.cfg.template share/doc/zantoria/examples/Files.cfg.template.txt \
         share/doc/zantoria/examples/Bull.cfg.template share/doc/zantoria/examples/Bull.cfg.template.txt \
         share/doc/zantoria/examples/crontab share/doc/zantoria/examples/systemd/zantoria.service \
         share/doc/zantoria/examples/systemd/zantoria.timer; do
  [ -f "$prefix/$f" ] && echo "ok   $f" || fail "$f is not installed"
done
for d in WC/FILEDB WC/FILES/AREA3; do
  [ -d "$doc/demo-bbs/$d" ] && echo "ok   demo-bbs/$d/" || fail "demo-bbs/$d/ is not installed"
done
[ "$(wc -l <"$doc/examples/Files.cfg.template")" = 23 ] || fail "Files.cfg.template is not 23 lines"

# The DOS documents: CP437 text, every line ended by CR LF.
for f in Zantoria.Doc Zantoria.new; do
  lines=$(wc -l <"$doc/$f")
  crlf=$(grep -c $'\r$' "$doc/$f" || true)
  if [ "$lines" -gt 20 ] && [ "$lines" = "$crlf" ]; then echo "ok   $f: $lines CR LF lines"; else fail "$f: $crlf of $lines lines end in CR LF"; fi
done
grep -q 'Area # Filename' "$doc/Zantoria.new" || fail "Zantoria.new does not explain Area # Filename"

# The installed programs.
out=$("$prefix/bin/zantoria-view" --version) && [[ $out =~ ^zantoria-view\ 4\.00g\ \(build\ [0-9.]+-[0-9a-z]+\)$ ]] &&
  echo "ok   zantoria-view --version: $out" || fail "zantoria-view --version: $out"
out=$("$prefix/bin/zantoria-db" --help) && [[ $out == Usage:\ zantoria-db* ]] &&
  echo "ok   zantoria-db --help" || fail "zantoria-db --help: $out"
# TODO(lead): once zantoria has --version (issue 15, item 1), check
# `"$prefix/bin/zantoria" --version` here instead of the run without arguments.
set +e
out=$("$prefix/bin/zantoria" 2>/dev/null); rc=$?
set -e
[ $rc = 1 ] && [[ $out == "You must have the Config. Filename on the command Line!"* ]] &&
  echo "ok   zantoria without arguments: exit 1 and its usage" || fail "zantoria without arguments: exit $rc, $out"

# The demo BBS from the installed documents, as docs/setup.md lists it.
cp -r "$doc/demo-bbs" "$tmp/bbs"
cd "$tmp/bbs"
export ZANTORIA_DRIVE_C=$tmp/bbs
"$prefix/bin/zantoria-db" import 'C:\WC\FILEDB\ALLFILES' allfiles.jsonl >/dev/null
"$prefix/bin/zantoria" Files.cfg >/dev/null 2>"$tmp/run.err" </dev/null || fail "zantoria Files.cfg: $(cat "$tmp/run.err")"
grep -q 'End of the file list' FILES.TXT && echo "ok   demo FILES.TXT" || fail "demo FILES.TXT"
"$prefix/bin/zantoria-view" --html -o files.html FILES.BBS && grep -q 'General Files' files.html &&
  echo "ok   demo FILES.BBS as a web page" || fail "demo FILES.BBS as a web page"
exit $status
