#!/usr/bin/env bash
# The Debian package that scripts/package.sh makes, checked by lintian:
# CPack packs this build into a temporary folder, and every tag lintian
# reports at its default level fails the test (tags the package overrides
# are not reported). The latest changelog entry must name the package's
# version. Exits 77 (skipped) where lintian is not installed.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
  echo "skip lintian is not installed (scripts/setup.sh --all installs it)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL $*"; status=1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
deb=$(ls "$tmp"/zantoria_*.deb)
echo "ok   cpack made $(basename "$deb")"

version=$(dpkg-deb --field "$deb" Version)
mkdir "$tmp/root"
dpkg-deb --extract "$deb" "$tmp/root"
entry=$(zcat "$tmp/root/usr/share/doc/zantoria/changelog.gz" | head -n 1)
if [[ $entry == "zantoria ($version) "* ]]; then
  echo "ok   changelog: $entry"
else
  fail "changelog's latest entry is not version $version: $entry"
fi

# lintian says on standard error that it runs as root; tags go to standard output.
if out=$(lintian "$deb" 2>/dev/null) && [ -z "$out" ]; then
  echo "ok   lintian reports nothing"
else
  fail "lintian:"
  echo "$out"
fi
exit $status
