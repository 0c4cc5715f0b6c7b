#!/usr/bin/env bash
# Builds the benchmarks and prints the CDR table (medians of 5 repetitions, one run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" --target pelorin_benchmarks
report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$root/build/bin/pelorin_benchmarks" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$report"
python3 "$root/benchmarks/table.py" "$report"
