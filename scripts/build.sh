#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [release|sanitize]   (default: release, into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=${ZANTORIA_JOBS:-$(nproc)}
case "$kind" in
  release)  dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DZANTORIA_SANITIZE=ON -DZANTORIA_BENCHMARKS=OFF) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
