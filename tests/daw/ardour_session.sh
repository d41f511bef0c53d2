#!/usr/bin/env bash
# The plug-in in a real DAW without display or sound card: Ardour's Lua session tool builds a
# session on the "None (Dummy)" backend at 44.1 kHz with a MIDI track playing the plug-in, renders
# it, saves it, loads it again and renders again. Both renders must sound, at the same level.
# Skipped (77) without ardour7-lua or sox. Not part of the CTest suite yet: Debian's Ardour 7.3
# exporter aborts with heap corruption in about one export in ten (see the README).
#   ardour_session.sh lv2 build/vimble.lv2 build/bin
set -uo pipefail
kind=$1
plugin=$(realpath "$2")
bin_dir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua >/dev/null || { echo "no ardour7-lua: skipped"; exit 77; }
command -v sox >/dev/null || { echo "no sox: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$work/plugins"
cp "$here/phrase.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# The state to play: the demo patch with the built-in sound, as the render tool saves it.
"$bin_dir/vimble-render" --seed 1 --seconds 0.1 --save-state "$work/state.json" -o "$work/demo.wav" >/dev/null ||
  { echo "vimble-render could not save a state" >&2; exit 1; }

case "$kind" in
  lv2)
    ln -s "$plugin" "$work/plugins/vimble.lv2"
    export LV2_PATH="$work/plugins" PLUGIN_ID="urn:vimble:vimble" ;;
  *) echo "unknown plug-in kind $kind" >&2; exit 2 ;;
esac
export PLUGIN_KIND="$kind" PLUGIN_STATE="$work/state.json" SESSION_DIR="$work/session"

# Each step in its own run of the tools: create; render; load, save; render again.
run() {
  local log="$work/$1.log"; shift
  timeout 40 "$@" >"$log" 2>&1
  local status=$?
  if [ $status -ne 0 ]; then
    echo "$* exited with $status:" >&2
    grep -v "^\[ERROR\]: Ignored format\|Vamp::HostExt\|Ignored automation data" "$log" | tail -20 >&2
    exit 1
  fi
}
run create env STEP=create ardour7-lua "$here/session_roundtrip.lua"
run first ardour7-export -o "$work/first.wav" "$SESSION_DIR" vimble
run resave env STEP=resave ardour7-lua "$here/session_roundtrip.lua"
run second ardour7-export -o "$work/second.wav" "$SESSION_DIR" vimble

rms() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }
first=$(rms "$work/first.wav")
second=$(rms "$work/second.wav")
echo "RMS first $first dB, second $second dB"
awk -v a="$first" -v b="$second" 'BEGIN { exit !(a > -60 && b > -60) }' ||
  { echo "a render is silent" >&2; exit 1; }
# The grains' random modulation is seeded from the clock, so two renders differ sample by sample
# (their difference is about as loud as either): the loaded session must play at the same level.
awk -v a="$first" -v b="$second" 'BEGIN { d = a - b; exit !(d < 1.5 && d > -1.5) }' ||
  { echo "the loaded session renders at another level" >&2; exit 1; }
