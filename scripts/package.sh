#!/usr/bin/env bash
# Installs what is missing, builds the release flavour without the test
# suite and makes its Debian package:
# build/package/mirdavel_<version>_<architecture>.deb.
# The build has a folder of its own, so the developers' build/release keeps
# its tests. The compiler's output goes to build/package/build.log and is
# shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

dir=build/package
log="$dir/build.log"
mkdir -p "$dir"
echo "Building Mirdavel (log: $log) ..."
if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRDAVEL_BUILD_TESTS=OFF \
         && cmake --build "$dir"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "The build failed; the whole output is in $log" >&2
  exit 1
fi

echo "Making the package ..."
if ! cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$PWD/$dir" >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "Packaging failed; the whole output is in $log" >&2
  exit 1
fi
deb="$(ls -t "$dir"/mirdavel_*.deb | head -n 1)"
echo "Made $deb"
echo "Install it with: sudo apt-get install ./$deb"
