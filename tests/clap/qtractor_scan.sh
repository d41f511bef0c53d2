#!/usr/bin/env bash
# Qtractor's plug-in scanner (Debian's qtractor package) loads the CLAP library as Qtractor does
# before it lists a plug-in: entry, factory, descriptor, an instance with its ports and
# parameters. Skipped (exit 77) without the scanner.
set -euo pipefail
library=$(realpath "${1:?usage: qtractor_scan.sh build/vimble.clap}")
scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan 2>/dev/null | head -1 || true)
if [ -z "$scanner" ]; then
  echo "qtractor_scan: no qtractor_plugin_scan; skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
line=$(echo "CLAP:$library" | XDG_CONFIG_HOME="$scratch" HOME="$scratch" timeout 60 "$scanner" 2>"$scratch/err" || true)
echo "$line"
# Type, name, audio inputs:outputs, MIDI inputs:outputs, then the controls.
case "$line" in
  "CLAP|Quintera|0:2|1:0|"*"|GUI,"*) echo "qtractor_scan: the plug-in loads in Qtractor's scanner" ;;
  *) echo "qtractor_scan: unexpected answer; the scanner said:" >&2; cat "$scratch/err" >&2; exit 1 ;;
esac
