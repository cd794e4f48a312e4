#!/usr/bin/env bash
# Renders a generated colour list of 160 MB (with one line of 16 MB) with
# zantoria-view in each back end, and split into pages, and prints the time
# and peak memory of each run. The peak memory should be the same as for a
# small list. (bench/view_page_bench.sh measures the pages in a browser.)
#   bench/view_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
view="$build/src/viewer/zantoria-view"
[ -x "$view" ] || { echo "build zantoria-view first: bash scripts/build.sh" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/list.bbs" <<'PY'
import sys
entry = b"@0E@FILENAME.ZIP @0F@  123k @0B@01/02/95 @07@A file with a description \xcd\xcd\xba @@ @0\r\n"
long_line = b"@1F@x\xdb\t@" * (2 << 20) + b"\r\n"   # 16 MB without a line end
with open(sys.argv[1], "wb") as f:
    f.write(b"@CLS@\r\n")
    chunk = entry * 10000
    written = 0
    while written < 72 << 20:
        f.write(chunk); written += len(chunk)
    f.write(long_line)
    while written < 144 << 20:
        f.write(chunk); written += len(chunk)
    f.write(b"@PAUSE@\r\n")
PY
ls -l "$tmp/list.bbs"
printf 'small list for comparison: '
head -c 100000 "$tmp/list.bbs" > "$tmp/small.bbs"
/usr/bin/time -f '%e s, peak %M KB' "$view" --html "$tmp/small.bbs" > /dev/null
for mode in --color=never --color=always --html; do
  printf '%-15s ' "$mode"
  /usr/bin/time -f '%e s, peak %M KB' "$view" "$mode" -o "$tmp/out" "$tmp/list.bbs"
done
rm -f "$tmp/out"
printf '%-15s ' --split
/usr/bin/time -f '%e s, peak %M KB' "$view" --split "$tmp/pages" "$tmp/list.bbs"
