#!/usr/bin/env bash
# The editor in a real LV2 host: jalv.gtk3 on a virtual display (Xvfb) and a JACK server with its
# dummy driver picks the plug-in's X11 UI, embeds the editor's window at its size, and ends
# cleanly. Skipped (77) without jalv.gtk3, jackd, xvfb-run or xwininfo.
#   jalv_ui_smoke.sh build/vimble.lv2
set -uo pipefail
bundle=$(realpath "$1")
for tool in jalv.gtk3 jackd xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
if [ "${2:-}" != "--on-display" ]; then
  exec xvfb-run -a "$0" "$1" --on-display
fi

work=$(mktemp -d)
server="vimble-ui-$$"
jackd_pid=""
jalv_pid=""
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/lv2" "$work/config"
ln -s "$bundle" "$work/lv2/vimble.lv2"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 XDG_CONFIG_HOME="$work/config"

jackd -n "$server" -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
sleep 1
JACK_DEFAULT_SERVER="$server" LV2_PATH="$work/lv2" jalv.gtk3 urn:vimble:vimble >"$work/jalv.log" 2>&1 &
jalv_pid=$!

# The editor's window (1040x573 at 100 %) inside jalv's.
found=""
for _ in $(seq 100); do
  found=$(xwininfo -root -tree 2>/dev/null | grep -E '1040x573\+' | head -1)
  [ -n "$found" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "^UI: *urn:vimble:vimble#ui" "$work/jalv.log" || [ -z "$found" ]; then
  echo "jalv.gtk3 shows no editor:" >&2
  grep -v " = " "$work/jalv.log" | tail -20 >&2
  exit 1
fi
sleep 2  # the editor idles with audio running
kill "$jalv_pid"
wait "$jalv_pid"
status=$?
jalv_pid=""
if [ $status -ne 0 ]; then
  echo "jalv.gtk3 ended with status $status" >&2
  exit 1
fi
echo "jalv.gtk3 embedded the editor ($found) and ended cleanly"
