#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and shows it working: probes the built vimble.so
# through its entry point, then renders the default demo (built-in sound, demo patch, a phrase
# of notes) into demo.wav and prints the summary, and draws the editor into editor.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
./scripts/build.sh release vimble vimble-host vimble-render

echo "== the plug-in as a host sees it =="
./build/bin/vimble-host probe build/vimble.so

echo
echo "== the default render: built-in sound, demo patch, a phrase of notes =="
./build/bin/vimble-render --seed 1 -o demo.wav

echo
echo "== the editor: the demo's sound, a patch that uses every controller type =="
# vimble-render made the demo's sound in the user's cache folder.
if [ -n "${XDG_CACHE_HOME:-}" ]; then cache="$XDG_CACHE_HOME/vimble"
elif [ -n "${HOME:-}" ]; then cache="$HOME/.cache/vimble"
else cache="${TMPDIR:-/tmp}/vimble-cache"; fi
sound="$cache/vimble-source-v1.wav"
args=(--patch "$PWD/scripts/every_controller_patch.json")
if [ -f "$sound" ]; then args+=(--sound "$sound"); fi
# Closing the editor writes the default patch file ./vimble.json, which later runs of the
# plug-in here would read: the picture is taken in a folder of its own.
work=$(mktemp -d)
(cd "$work" && "$OLDPWD/build/bin/vimble-host" snapshot "$OLDPWD/build/vimble.so" "$OLDPWD/editor.png" "${args[@]}")
rm -rf "$work"
