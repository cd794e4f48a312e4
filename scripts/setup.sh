#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# and only those that are missing.
set -euo pipefail

# Build: cmake ... nlohmann-json3-dev, libsimdjson-dev; demo: zip; tests: tmux, libxml2-dev
# and libpng-dev (the viewer's page and screenshot), chromium and
# fonts-dejavu-core (the page in a browser), groff-base and man-db (the
# manual pages), systemd (systemd-analyze verifies the example units);
# package: dpkg-dev and file (cpack's dependency scan); benchmarks:
# hyperfine, time, and libsqlite3-dev (sqlite_bench alone links SQLite);
# the stations-on-two-machines tests (scripts/gluster-test.sh): a GlusterFS
# server and client on this machine.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev nlohmann-json3-dev libsimdjson-dev zip tmux hyperfine time
          libxml2-dev libpng-dev chromium fonts-dejavu-core groff-base man-db
          systemd dpkg-dev file libsqlite3-dev glusterfs-server glusterfs-client)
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
