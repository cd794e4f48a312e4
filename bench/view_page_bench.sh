#!/usr/bin/env bash
# The web pages of a big BBS's colour list: makes a BBS of 5,000 and one
# of 300,000 files (bench/make_view_bbs.py: the demo BBS and generated
# files, one-line entries with extended descriptions), writes their colour
# lists with the real zantoria, and for each list:
#   - writes the single page (--html) and the split pages (--split), with
#     the time and peak memory of zantoria-view and the bytes per file;
#   - times headless Chromium rendering the single page and the largest
#     split page (a screenshot of the first screen, which needs the whole
#     page laid out), with a time limit of 180 s.
# A second run of the 5,000-file BBS with two-line entries shows the
# densest list style. Figures vary with the machine's load: say what else
# ran beside it when you quote them.
#   bench/view_page_bench.sh [BUILD_DIR] [OLD_ZANTORIA_VIEW]
# With OLD_ZANTORIA_VIEW (a zantoria-view built from an earlier commit) its
# single pages are measured the same way, for a before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
old_view=${2:-}
view="$build/src/viewer/zantoria-view"
lister="$build/src/driver/zantoria"
db="$build/src/tools/zantoria-db"
for p in "$view" "$lister" "$db"; do
  [ -x "$p" ] || { echo "build $p first: bash scripts/build.sh" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || echo "chromium is not installed: no render times" >&2
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Seconds Chromium takes to load, lay out and screenshot `page`: the
# median of three runs, or of one when it took over 30 s; "timeout" past
# 180 s.
render() {
  local page=$1 start end times=() run
  [ -n "$chromium" ] || { echo "-"; return; }
  for run in 1 2 3; do
    rm -rf "$tmp/profile" "$tmp/shot.png"
    start=$(date +%s.%N)
    if ! timeout 180 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
        --user-data-dir="$tmp/profile" --window-size=1000,800 --screenshot="$tmp/shot.png" \
        "file://$page" >/dev/null 2>&1 || [ ! -s "$tmp/shot.png" ]; then
      echo "timeout (180 s)"
      return
    fi
    end=$(date +%s.%N)
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')")
    awk -v t="${times[-1]}" 'BEGIN { exit !(t > 30) }' && break
  done
  printf '%s s (runs: %s)\n' "$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" \
    "${times[*]}"
}

# One list: FILES, AREAS, ENTRY STYLE (L one-line with descriptions, 2 two-line).
bench_list() {
  local files=$1 areas=$2 style=$3 bbs="$tmp/bbs" list bytes
  python3 bench/make_view_bbs.py "$bbs" "$files" "$areas"
  if [ "$style" != L ]; then
    python3 - "$bbs/Files.cfg" "$style" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
lines[7] = sys.argv[2].encode()
open(sys.argv[1], "wb").write(b"\r\n".join(lines))
PY
  fi
  (cd "$bbs" && ZANTORIA_DRIVE_C="$bbs" "$root/$db" import 'C:\WC\FILEDB\ALLFILES' allfiles.jsonl >/dev/null &&
    ZANTORIA_DRIVE_C="$bbs" "$root/$lister" Files.cfg >/dev/null 2>&1) || true
  list="$bbs/FILES.BBS"
  [ -s "$list" ] || { echo "no colour list was written" >&2; exit 1; }
  bytes=$(stat -c %s "$list")
  echo "== $files generated files in $areas areas, entry style $style: colour list $bytes bytes"
  for which in old new; do
    local v=$view
    if [ $which = old ]; then
      [ -n "$old_view" ] || continue
      v=$old_view
    fi
    /usr/bin/time -f "%e s %M KB" -o "$tmp/time" "$v" --html -o "$tmp/page.html" "$list"
    local page_bytes
    page_bytes=$(stat -c %s "$tmp/page.html")
    printf '%-4s --html : %s bytes, %.2f x the list, %s bytes per file; %s; Chromium %s\n' "$which" \
      "$page_bytes" "$(awk -v a="$page_bytes" -v b="$bytes" 'BEGIN { print a / b }')" \
      "$(awk -v a="$page_bytes" -v f="$files" 'BEGIN { printf "%.0f", a / f }')" \
      "$(cat "$tmp/time")" "$(render "$tmp/page.html")"
    rm -f "$tmp/page.html"
  done
  rm -rf "$tmp/split"
  /usr/bin/time -f "%e s %M KB" -o "$tmp/time" "$view" --split "$tmp/split" "$list"
  local largest largest_bytes total
  largest=$(ls -S "$tmp/split" | head -n 1)
  largest_bytes=$(stat -c %s "$tmp/split/$largest")
  total=$(du -cb "$tmp/split"/*.html | tail -n 1 | cut -f1)
  printf 'new  --split: %s pages, %s bytes in all; %s. Largest page %s, %s bytes; Chromium %s\n' \
    "$(ls "$tmp/split" | wc -l)" "$total" "$(cat "$tmp/time")" "$largest" "$largest_bytes" \
    "$(render "$tmp/split/$largest")"
  printf '     index.html: %s bytes; Chromium %s\n' "$(stat -c %s "$tmp/split/index.html")" \
    "$(render "$tmp/split/index.html")"
  rm -rf "$tmp/split" "$bbs"
}

echo "$(nproc) cores; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
bench_list 5000 20 L
bench_list 5000 20 2
bench_list 300000 200 L
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
