#!/usr/bin/env bash
# The services-and-actions step of the demo: pelorin_map_mark_server and pelorin_local_planner
# run as processes of their own; `pelorin service call` marks the map, `pelorin action
# send_goal` sends the planner a goal and prints its acceptance, feedback and result. Last,
# what the two servers printed.
#   bash middleware/demo.sh BUILD_DIR
set -euo pipefail
bin=$1/bin
if [ ! -x "$bin/pelorin_local_planner" ]; then
  echo "services demo: Fast DDS is not built"; exit 0
fi
log=$(mktemp)
"$bin/pelorin_map_mark_server" > "$log.marks" & marks=$!
"$bin/pelorin_local_planner" --rate 5 > "$log.planner" & planner=$!
trap 'kill $marks $planner 2>/dev/null || true; rm -f "$log" "$log.marks" "$log.planner"' EXIT

echo "--- pelorin service call /map_mark pelorin/srv/MapMark (set a mark)"
"$bin/pelorin" service call /map_mark pelorin/srv/MapMark \
  "{enable: true, mark_name: kitchen, mark_zones: [{points: [{x: 0, y: 0}, {x: 4, y: 0}, {x: 4, y: 3}]}]}"
echo "--- pelorin service call /map_mark pelorin/srv/MapMark (clear a mark never set: success false)"
"$bin/pelorin" service call /map_mark pelorin/srv/MapMark "{enable: false, mark_name: hall}"

echo "--- pelorin action send_goal /local_planning pelorin/action/LocalPlanning --feedback"
echo "    (the result, a path of some 40 poses, is cut short)"
"$bin/pelorin" action send_goal /local_planning pelorin/action/LocalPlanning \
  "{goal_pose: {pose: {position: {x: 3.0, y: 2.0}, orientation: {z: 0.7071068, w: 0.7071068}}}, max_speed: 2.0}" \
  --feedback | awk '/^Result:/ {cut = 1; n = 0} cut && /^Goal finished/ {cut = 0; print "    ..."}
    !cut || n++ < 12 {print}'

kill -TERM $marks $planner; wait $marks $planner || true
echo "--- what the servers printed"
cat "$log.marks" "$log.planner"
