#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [release|sanitize] [TARGET...]
# (default: release, into build/); with targets, only those and what they
# need are built.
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
targets=()
if [ $# -gt 1 ]; then targets=(--target "${@:2}"); fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
