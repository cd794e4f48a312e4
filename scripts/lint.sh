#!/usr/bin/env bash
# Checks the sources against .clang-format (layout) and .clang-tidy (names and
# a few bug patterns). Exits non-zero on any finding.
#   scripts/lint.sh                 every source file
#   scripts/lint.sh FILE...         only these files
#   scripts/lint.sh --changed       the layout of every source file (a second),
#                                   clang-tidy on the files changed since
#                                   ZANTORIA_LINT_BASE (default HEAD~1: the
#                                   commit being landed) and in the working
#                                   tree; what .ci/run uses
# clang-tidy reads the compile commands of build/ (scripts/build.sh writes
# them); ZANTORIA_LINT_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZANTORIA_LINT_BUILD:-build}
jobs=${ZANTORIA_JOBS:-$(nproc)}

patterns=('src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' 'bench/*.cc' 'bench/*.h' 'include/*.h')
changed=0
if [ "${1:-}" = "--changed" ]; then
  changed=1
  mapfile -t files < <(git ls-files "${patterns[@]}")
  base=${ZANTORIA_LINT_BASE:-HEAD~1}
  git rev-parse -q --verify "$base^{commit}" >/dev/null || base=$(git hash-object -t tree /dev/null)
  # Files that still exist and changed since the base, committed or not.
  mapfile -t tidy_files < <({ git diff --name-only --diff-filter=d "$base" -- "${patterns[@]}"
                             git ls-files --others --exclude-standard -- "${patterns[@]}"; } | sort -u)
elif [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files "${patterns[@]}")
fi
[ $changed -eq 1 ] || tidy_files=("${files[@]}")
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; run scripts/build.sh first" >&2
  exit 2
fi

status=0
echo "lint: clang-format on ${#files[@]} files"
clang-format --dry-run -Werror "${files[@]}" || status=1

# clang-tidy sees the headers through the files that include them.
sources=()
for f in "${tidy_files[@]}"; do
  case "$f" in
    *.cc) sources+=("$f") ;;
    *.h)
      if [ $changed -eq 1 ]; then
        if [ -f "${f%.h}.cc" ]; then
          sources+=("${f%.h}.cc")
        else
          # A header without a .cc of its own: one source that includes it.
          user=$(git grep -l -F "#include \"${f#*/}\"" -- '*.cc' | head -n 1 || true)
          [ -n "$user" ] && sources+=("$user")
        fi
      fi
      ;;
  esac
done
[ ${#sources[@]} -eq 0 ] || mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)
echo "lint: clang-tidy on ${#sources[@]} files"
if [ ${#sources[@]} -gt 0 ]; then
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null ||
    status=1
fi
[ $status -eq 0 ] && echo "lint: clean"
exit $status
