#!/usr/bin/env bash
# The LV2 bundle's Turtle files against the LV2 schemas (sord_validate), then what lilv's tools
# see of it: lv2ls lists the plug-in alone and lv2info shows its ports.
#   validate_bundle.sh build/vimble.lv2
set -euo pipefail
bundle=$(realpath "$1")

# The LV2 standard's own schema bundles (lv2-dev's), not every plug-in installed beside them: another
# package's plug-in description has its own faults.
mapfile -t specs < <(dpkg -L lv2-dev 2>/dev/null | grep -E '^/usr/lib/lv2/.*\.ttl$' | grep -v '/manifest\.ttl$' | sort)
[ ${#specs[@]} -gt 0 ] || { echo "no LV2 schemas (lv2-dev)" >&2; exit 1; }
report=$(sord_validate "${specs[@]}" "$bundle"/*.ttl 2>&1 || true)
if ! grep -q '^Found 0 errors' <<<"$report"; then
  echo "$report" >&2
  exit 1
fi

# A folder holding only this bundle, so that nothing else on LV2_PATH answers.
only=$(mktemp -d)
trap 'rm -rf "$only"' EXIT
ln -s "$bundle" "$only/vimble.lv2"
[ "$(LV2_PATH=$only lv2ls)" = "urn:vimble:vimble" ] || { echo "lv2ls: $(LV2_PATH=$only lv2ls)" >&2; exit 1; }
info=$(LV2_PATH=$only lv2info urn:vimble:vimble)
ports=$(grep -c '^[[:space:]]*Port [0-9]*:' <<<"$info")
controls=$(grep -c 'http://lv2plug.in/ns/lv2core#ControlPort' <<<"$info")
for symbol in out_left out_right events grain_rate; do
  grep -q "Symbol:[[:space:]]*$symbol\$" <<<"$info" || { echo "lv2info shows no port $symbol" >&2; exit 1; }
done
[ "$controls" -eq $((ports - 3)) ] || { echo "$ports ports, $controls of them controls" >&2; exit 1; }
echo "sord_validate: no errors; lv2info: $ports ports, $controls controls"
