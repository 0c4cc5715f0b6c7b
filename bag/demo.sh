#!/usr/bin/env bash
# The bag step of the demo: `pelorin bag` records what the talker publishes, then shows the bag
# (info), its first messages as JSON Lines, and draws its paths to an SVG.
#   bash bag/demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
bin=$1/bin; out=$2
if [ ! -x "$bin/pelorin_talker" ]; then
  echo "bag demo: Fast DDS is not built, no recording"; exit 0
fi
rm -rf "$out/demo_bag" "$out/demo_bag.svg"
"$bin/pelorin" bag record -o "$out/demo_bag" --count 20 /multi_paths &
recorder=$!
trap 'kill $recorder 2>/dev/null || true' EXIT
"$bin/pelorin_talker" --count 20 --seed 5
wait $recorder
"$bin/pelorin" bag info "$out/demo_bag"
echo "--- bag export --format jsonl | head -n 3 (each line cut to 300 characters)"
{ "$bin/pelorin" bag export "$out/demo_bag" --format jsonl || true; } | head -n 3 | cut -c 1-300
"$bin/pelorin" bag plot "$out/demo_bag" --topic /multi_paths -o "$out/demo_bag.svg"
