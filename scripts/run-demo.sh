#!/usr/bin/env bash
# Sets up the machine, builds Zantoria and runs it on the demo BBS in
# examples/demo-bbs (a copy under out/demo-bbs, so the example stays clean):
# the file database C:\WC\FILEDB\ALLFILES is made from allfiles.jsonl, then
# `zantoria Files.cfg` writes both lists and archives the ASCII list.
# Extra arguments go to zantoria (GLOBAL, or a number of days).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --demo
# The programs only: the tests and benchmarks are scripts/test.sh's.
bash scripts/build.sh release zantoria zantoria-db zantoria-view
root=$PWD
rm -rf out/demo-bbs
mkdir -p out
cp -r examples/demo-bbs out/demo-bbs
cd out/demo-bbs
# Drive C: of the demo BBS is this folder.
export ZANTORIA_DRIVE_C="$PWD"
"$root/build/src/tools/zantoria-db" import 'C:\WC\FILEDB\ALLFILES' allfiles.jsonl
set +e
"$root/build/src/driver/zantoria" Files.cfg "$@"
rc=$?
set -e
echo
echo "zantoria exited with code $rc. The demo BBS is in out/demo-bbs:"
echo "  FILES.TXT                  the ASCII list"
echo "  FILES.BBS                  the colour list (a bulletin with @-colour codes)"
echo "  WC/FILES/AREA3/WCFILES.ZIP the archived ASCII list"
echo "  WC/Activity.DEMO           the activity log; ERROR.LOG the error log"
echo "build/src/viewer/zantoria-view out/demo-bbs/FILES.BBS | less -R  shows the colour list in colour."
ls -l . WC/FILES/AREA3
for f in FILES.TXT FILES.BBS; do
  [ -f "$f" ] || continue
  echo
  echo "==== $f (first 60 lines) ===="
  head -n 60 "$f" | iconv -f CP437 -t UTF-8 | tr -d '\r'
done
if [ -f WC/FILES/AREA3/WCFILES.ZIP ] && command -v unzip >/dev/null; then
  echo
  echo "==== WC/FILES/AREA3/WCFILES.ZIP ===="
  unzip -l WC/FILES/AREA3/WCFILES.ZIP
fi
exit $rc
