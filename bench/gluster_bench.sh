#!/usr/bin/env bash
# The benchmarks of a BBS whose database lies on a network file system, on
# the GlusterFS test bed: the BBS on one mount (the list run's machine), a
# node on the other. Run it through the test bed, after a build:
#   scripts/gluster-test.sh --bench [FILES]      (default 20000 files)
# It prints, each the median of ZANTORIA_BENCH_RUNS runs (default 3):
#   - the list run of FILES files alone, network type 0 and shared (2), and
#     how many times longer the shared one takes;
#   - the same shared run while a node on the other mount adds a file every
#     50 ms: the node's wait for the exclusive lock (median, p99, max);
#   - a freshening run's database update (find, read, write back), type 0
#     and 2, journalled;
#   - a journalled and an unjournalled zantoria-db import of 2,000 records.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${ZANTORIA_GLUSTER_A:?run this through scripts/gluster-test.sh --bench}"
: "${ZANTORIA_GLUSTER_B:?run this through scripts/gluster-test.sh --bench}"
files=${1:-20000}
runs=${ZANTORIA_BENCH_RUNS:-3}
bin=build/bench
for program in writer_wait_bench freshen_update_bench import_bench; do
  [ -x "$bin/$program" ] || { echo "gluster_bench: $bin/$program is missing: build first" >&2; exit 1; }
done

echo "== list run of $files files on mount A; a node writing through mount B"
TMPDIR=$ZANTORIA_GLUSTER_A "$bin/writer_wait_bench" --files "$files" --runs "$runs" --type-0 \
  --writer-root "$ZANTORIA_GLUSTER_B"
echo
echo "== a freshening run's database update on mount A"
for type in 0 2; do
  TMPDIR=$ZANTORIA_GLUSTER_A "$bin/freshen_update_bench" --files "$files" --network-type "$type"
done
echo
echo "== zantoria-db import of 2,000 records on mount A"
mkdir -p "$ZANTORIA_GLUSTER_A/import-bench"
"$bin/import_bench" --records 2000 --runs "$runs" --journal-runs "$runs" --folder "$ZANTORIA_GLUSTER_A/import-bench"
