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
out=$("$prefix/bin/zantoria-view" --version) && [[ $out =~ ^zantoria-view\ 4\.00g\ \(build\ [0-9.]+-[0-9a-z-]+\)$ ]] &&
  echo "ok   zantoria-view --version: $out" || fail "zantoria-view --version: $out"
out=$("$prefix/bin/zantoria-db" --help) && [[ $out == Usage:\ zantoria-db* ]] &&
  echo "ok   zantoria-db --help" || fail "zantoria-db --help: $out"
out=$("$prefix/bin/zantoria" --version) && [[ $out =~ ^zantoria\ 4\.00g\ \(build\ [0-9.]+-[0-9a-z-]+\)$ ]] &&
  echo "ok   zantoria --version: $out" || fail "zantoria --version: $out"
out=$("$prefix/bin/zantoria" --help) && [[ $out == *"--check"* ]] &&
  echo "ok   zantoria --help" || fail "zantoria --help: $out"
out=$("$prefix/bin/zantoria-db" --version) && [[ $out =~ ^zantoria-db\ 4\.00g\ \(build\ [0-9.]+-[0-9a-z-]+\)$ ]] &&
  echo "ok   zantoria-db --version: $out" || fail "zantoria-db --version: $out"

# The demo BBS from the installed documents, as docs/setup.md lists it.
cp -r "$doc/demo-bbs" "$tmp/bbs"
cd "$tmp/bbs"
export ZANTORIA_DRIVE_C=$tmp/bbs
"$prefix/bin/zantoria-db" import 'C:\WC\FILEDB\ALLFILES' allfiles.jsonl >/dev/null
"$prefix/bin/zantoria" --check Files.cfg >"$tmp/check.out" 2>&1 </dev/null &&
  echo "ok   zantoria --check Files.cfg on the demo" || fail "zantoria --check Files.cfg: $(cat "$tmp/check.out")"
"$prefix/bin/zantoria" Files.cfg >/dev/null 2>"$tmp/run.err" </dev/null || fail "zantoria Files.cfg: $(cat "$tmp/run.err")"
grep -q 'End of the file list' FILES.TXT && echo "ok   demo FILES.TXT" || fail "demo FILES.TXT"
"$prefix/bin/zantoria-view" --html -o files.html FILES.BBS && grep -q 'General Files' files.html &&
  echo "ok   demo FILES.BBS as a web page" || fail "demo FILES.BBS as a web page"
exit $status
