#!/usr/bin/env bash
# Builds when needed and installs the plug-in where hosts look: install.sh [--system]
#   (default)  ~/.vst/vimble.so, ~/.lv2/vimble.lv2 and ~/.clap/vimble.clap, for the user who runs it
#   --system   /usr/local/lib/vst/vimble.so, /usr/local/lib/lv2/vimble.lv2 and
#              /usr/local/lib/clap/vimble.clap, for everyone
set -euo pipefail
cd "$(dirname "$0")/.."

system=0
case "${1:-}" in
  "") ;;
  --system) system=1 ;;
  *) echo "usage: install.sh [--system]" >&2; exit 2 ;;
esac

./scripts/deps.sh
./scripts/build.sh release vimble vimble_lv2_module vimble_clap_module
if [ "$system" -eq 1 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env VIMBLE_INSTALL_SYSTEM=1 cmake --install build --prefix /usr/local
else
  VIMBLE_INSTALL_SYSTEM= cmake --install build
fi
