#!/usr/bin/env bash
# Sets up the machine, builds and runs every test.
#   scripts/test.sh             the normal build (build/)
#   scripts/test.sh --sanitize  the AddressSanitizer + UBSan build (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all
kind=release
dir=build
if [ "${1:-}" = "--sanitize" ]; then kind=sanitize; dir=build-asan; fi
bash scripts/build.sh "$kind"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "${ZANTORIA_JOBS:-$(nproc)}"
