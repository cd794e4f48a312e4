#!/usr/bin/env bash
# Installs the Debian packages that the project needs, and only those that
# are missing.
#   scripts/setup.sh [--demo]  what building the programs and running the
#                              demo need (scripts/run-demo.sh)
#   scripts/setup.sh --all     that, and what the tests, the Debian package,
#                              the benchmarks and the GlusterFS tests need
#                              (scripts/test.sh, scripts/package.sh, .ci/run)
set -euo pipefail

# The demo: cmake, g++ and make build the programs from ncurses
# (libncurses-dev), nlohmann-json3-dev and libsimdjson-dev; zip is the demo
# BBS's archiver.
demo_packages=(cmake g++ make libncurses-dev nlohmann-json3-dev libsimdjson-dev zlib1g-dev zip)
# The rest. Tests: libgtest-dev and libgmock-dev (without them CMake builds
# no tests), tmux, libxml2-dev and libpng-dev (the viewer's page and
# screenshot), chromium and fonts-dejavu-core (the page in a browser),
# groff-base and man-db (the manual pages), systemd (systemd-analyze
# verifies the example units); package: dpkg-dev and file (cpack's
# dependency scan), lintian (checks the .deb); benchmarks:
# libbenchmark-dev, hyperfine, time, and libsqlite3-dev (sqlite_bench alone
# links SQLite); the stations-on-two-machines tests
# (scripts/gluster-test.sh): a GlusterFS server and client on this machine;
# lint (scripts/lint.sh, run by CI): clang-format and clang-tidy.
other_packages=(libgtest-dev libgmock-dev tmux libxml2-dev libpng-dev chromium
                fonts-dejavu-core groff-base man-db systemd dpkg-dev file lintian
                libbenchmark-dev hyperfine time libsqlite3-dev
                glusterfs-server glusterfs-client clang-format clang-tidy)

case "${1:---demo}" in
  --demo) packages=("${demo_packages[@]}") ;;
  --all)  packages=("${demo_packages[@]}" "${other_packages[@]}") ;;
  *) echo "usage: $0 [--demo|--all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
