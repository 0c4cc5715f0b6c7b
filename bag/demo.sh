#!/usr/bin/env bash
# The bag step of the demo: pelorin bag records what pelorin_local_planner publishes while it
# plans three legs of a route (each plan on /local_plan, and the goals' feedback), then shows
# the bag (info), its first messages as JSON Lines, and draws the planned paths to an SVG.
#   bash bag/demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
bin=$1/bin; out=$2
if [ ! -x "$bin/pelorin_local_planner" ]; then
  echo "bag demo: Fast DDS is not built, no recording"; exit 0
fi
rm -rf "$out/demo_bag" "$out/demo_bag.svg"
"$bin/pelorin_local_planner" --rate 10 > /dev/null & planner=$!
"$bin/pelorin" bag record -o "$out/demo_bag" /local_plan /local_planning/_action/feedback &
recorder=$!
trap 'kill $recorder $planner 2>/dev/null || true' EXIT
sleep 2  # the recorder finds both topics before the first plan
# Each leg starts where the last one ended (the first pose of its global path) and ends at a
# pose with a heading: x, y, and the quaternion's z and w.
leg() {
  "$bin/pelorin" action send_goal /local_planning pelorin/action/LocalPlanning \
    "{global_paths: {paths: [{nav_path: {poses: [{pose: {position: {x: $1, y: $2},
      orientation: {z: $3, w: $4}}}]}}]}, goal_pose: {pose: {position: {x: $5, y: $6},
      orientation: {z: $7, w: $8}}}, max_speed: 4.0}" > /dev/null
}
leg 0 0 0 1  3 1 0.7071068 0.7071068
leg 3 1 0.7071068 0.7071068  1 4 1 0
leg 1 4 1 0  -2 2 -0.7071068 0.7071068
kill -INT $recorder; wait $recorder
"$bin/pelorin" bag info "$out/demo_bag"
echo "--- export --format jsonl | head -n 3 (each line cut to 300 characters)"
{ "$bin/pelorin" bag export "$out/demo_bag" --format jsonl || true; } | head -n 3 | cut -c 1-300
"$bin/pelorin" bag plot "$out/demo_bag" --topic /local_plan -o "$out/demo_bag.svg"
