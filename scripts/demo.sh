#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and shows it working: probes the built vimble.so
# through its entry point, renders the default demo (built-in sound, demo patch, a phrase of
# notes) into demo.wav and prints the summary, then draws the editor with the demo's sound and
# patch into editor.png (and at 200 % into editor-200.png), and with a patch that uses every
# controller type into editor-controllers.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
./scripts/build.sh release vimble vimble-host vimble-render

echo "== the plug-in as a host sees it =="
./build/bin/vimble-host probe build/vimble.so

echo
echo "== the default render: built-in sound, demo patch, a phrase of notes =="
./build/bin/vimble-render --seed 1 -o demo.wav --save-state demo-state.json

echo
echo "== the editor with the demo's sound and patch =="
# The pictures are taken in a folder of their own that also stands for the user's settings folder:
# neither a ./vimble.json nor the musician's own default patch file shows in them.
root=$(pwd)
picture_dir=$(mktemp -d)
(cd "$picture_dir" && XDG_CONFIG_HOME="$picture_dir" "$root/build/bin/vimble-host" snapshot "$root/build/vimble.so" \
  "$root/editor.png" --state "$root/demo-state.json")
(cd "$picture_dir" && XDG_CONFIG_HOME="$picture_dir" "$root/build/bin/vimble-host" snapshot "$root/build/vimble.so" \
  "$root/editor-200.png" --state "$root/demo-state.json" --scale 2)
rm -rf "$picture_dir"

echo
echo "== the editor: the demo's sound, a patch that uses every controller type =="
# vimble-render made the demo's sound in the user's cache folder.
if [ -n "${XDG_CACHE_HOME:-}" ]; then cache="$XDG_CACHE_HOME/vimble"
elif [ -n "${HOME:-}" ]; then cache="$HOME/.cache/vimble"
else cache="${TMPDIR:-/tmp}/vimble-cache"; fi
sound="$cache/vimble-source-v1.wav"
args=(--patch "$root/scripts/every_controller_patch.json")
if [ -f "$sound" ]; then args+=(--sound "$sound"); fi
picture_dir=$(mktemp -d)
(cd "$picture_dir" && XDG_CONFIG_HOME="$picture_dir" "$root/build/bin/vimble-host" snapshot "$root/build/vimble.so" \
  "$root/editor-controllers.png" "${args[@]}")
rm -rf "$picture_dir"
