#!/usr/bin/env bash
# Sets up the machine, builds Zantoria and runs it on the demo BBS in
# examples/demo-bbs (a copy under out/demo-bbs, so the example stays clean).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
root=$PWD
rm -rf out/demo-bbs
mkdir -p out
cp -r examples/demo-bbs out/demo-bbs
cd out/demo-bbs
if [ -x "$root/build/src/tools/zantoria-db" ] && [ -f allfiles.jsonl ]; then
  "$root/build/src/tools/zantoria-db" import WC/FILEDB/ALLFILES allfiles.jsonl
fi
export ZANTORIA_DRIVE_C="$PWD"
set +e
"$root/build/src/driver/zantoria" Files.cfg "$@"
rc=$?
set -e
echo
echo "zantoria exited with code $rc. Files of the demo BBS, in out/demo-bbs:"
ls -l
for f in *.TXT *.BBS; do
  [ -f "$f" ] || continue
  echo
  echo "==== $f (first 40 lines) ===="
  head -n 40 "$f" | iconv -f CP437 -t UTF-8 | tr -d '\r'
done
exit $rc
