#!/usr/bin/env bash
# A real LV2 host plays the bundle without a sound card: jalv on a JACK server with its dummy
# driver loads the plug-in, runs it, and takes a control port change. Skipped (77) without jalv
# or jackd.
#   jalv_smoke.sh build/vimble.lv2
set -uo pipefail
bundle=$(realpath "$1")
command -v jalv >/dev/null && command -v jackd >/dev/null || { echo "no jalv or jackd: skipped"; exit 77; }

work=$(mktemp -d)
server="vimble-smoke-$$"
jackd_pid=""
cleanup() {
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/lv2" "$work/config"
ln -s "$bundle" "$work/lv2/vimble.lv2"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 XDG_CONFIG_HOME="$work/config"

jackd -n "$server" -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 50); do
  grep -q "server starting\|starting in" "$work/jackd.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5

# grain_rate is port 7; two seconds of audio in between.
(echo "set 7 0.25"; sleep 2; echo "quit") |
  JACK_DEFAULT_SERVER="$server" LV2_PATH="$work/lv2" timeout 30 jalv -n vimble-smoke urn:vimble:vimble >"$work/jalv.log" 2>&1
status=$?
if [ $status -ne 0 ] || ! grep -q "grain_rate = 0.250000" "$work/jalv.log"; then
  echo "jalv exited with $status:" >&2
  tail -20 "$work/jalv.log" >&2
  exit 1
fi
echo "jalv played urn:vimble:vimble on a dummy JACK server and took grain_rate = 0.25"
