#!/usr/bin/env bash
# Instructions per CDR operation of each benchmark workload, counted by callgrind (the same on a
# loaded machine as on a quiet one). Needs valgrind and a built pelorin_cdr_instructions:
#   bash benchmarks/instructions.sh [BUILD_DIR] [WORKLOAD...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
workloads=("$@")
if [ ${#workloads[@]} -eq 0 ]; then
  workloads=(movement_constraint local_planning_result local_planning_result_full multi_paths
    polygon covariance movement_constraint_c local_planning_result_c local_planning_result_full_c
    multi_paths_c polygon_c covariance_c)
fi
count=20
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "| workload | serialize | deserialize | size |"
echo "|---|---|---|---|"
for workload in "${workloads[@]}"; do
  row="| $workload |"
  for op in serialize deserialize size; do
    valgrind --tool=callgrind --toggle-collect='*measured*' --callgrind-out-file="$out/cg" \
      "$build/bin/pelorin_cdr_instructions" "$workload" "$op" "$count" >/dev/null 2>&1
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/cg")
    row="$row $((total / count)) |"
  done
  echo "$row"
done
