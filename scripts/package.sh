#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and makes its Debian
# package: build/release/package/mirdavel_<version>_<architecture>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release
cpack -G DEB --config build/release/CPackConfig.cmake -B "$PWD/build/release/package"
