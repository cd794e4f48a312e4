#!/usr/bin/env bash
# Checks the sources against .clang-format (layout) and .clang-tidy (names and
# a few bug patterns). Exits non-zero on any finding. Not part of CI.
#   scripts/lint.sh                 every source file
#   scripts/lint.sh FILE...         only these files
# clang-tidy reads the compile commands of build/ (scripts/build.sh writes
# them); ZANTORIA_LINT_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZANTORIA_LINT_BUILD:-build}
jobs=${ZANTORIA_JOBS:-$(nproc)}

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' \
                                    'bench/*.cc' 'bench/*.h' 'include/*.h')
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; run scripts/build.sh first" >&2
  exit 2
fi

status=0
echo "lint: clang-format on ${#files[@]} files"
clang-format --dry-run -Werror "${files[@]}" || status=1

# clang-tidy sees the headers through the files that include them.
sources=()
for f in "${files[@]}"; do
  case "$f" in *.cc) sources+=("$f") ;; esac
done
echo "lint: clang-tidy on ${#sources[@]} files"
if [ ${#sources[@]} -gt 0 ]; then
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null ||
    status=1
fi
[ $status -eq 0 ] && echo "lint: clean"
exit $status
