#!/usr/bin/env bash
# Installs what building, testing, packaging and running Mirdavel needs on
# Debian or Ubuntu. Only missing packages are installed, so running it twice
# is harmless.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  qt6-base-dev libgl-dev
  # lupdate and lrelease, with CMake's LinguistTools package, for the
  # translations; Qt's own translations for its dialogs and buttons.
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  nlohmann-json3-dev
  # The guess of a cue sheet's encoding.
  libuchardet-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg
  fonts-noto-cjk
  # The icon's PNGs (rsvg-convert); the Debian package (CPack reads the
  # binaries with file and dpkg-shlibdeps) and its checks.
  librsvg2-bin file dpkg-dev desktop-file-utils appstream
  # Two shards of one list run side by side in the command line's test.
  parallel
  # The window's test on a real X screen with a window manager's frame:
  # the X server, the window manager, and xwininfo to read the frame.
  xvfb openbox x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build, test, packaging and run dependencies are installed."
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
