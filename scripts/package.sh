#!/usr/bin/env bash
# Builds the Debian package of Zantoria from this folder: sets up the
# machine, makes the release build (build/) and runs CPack in it. Prints
# the path of the .deb, which installs with
#   apt-get install ./build/zantoria_<version>_<arch>.deb   (or dpkg -i)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all
bash scripts/build.sh release
cd build
rm -f zantoria_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(ls "$PWD"/zantoria_*.deb)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Recommends\):/\1:/p'
echo "$deb"
