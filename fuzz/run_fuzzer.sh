#!/usr/bin/env bash
# Runs one fuzz target for a bounded time with a fixed seed, starting from the given corpus
# folders (those that exist); new inputs go to WORK/corpus, findings to WORK/artifacts. On a
# finding, prints every reproducer as hex and fails.
#
#   run_fuzzer.sh FUZZER SECONDS WORK CORPUS...
set -uo pipefail
fuzzer=$1
seconds=$2
work=$3
shift 3
corpora=()
for dir in "$@"; do
  [ -d "$dir" ] && corpora+=("$dir")
done
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
"$fuzzer" -seed=1 -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "${corpora[@]}"
status=$?
if [ "$status" -ne 0 ]; then
  for artifact in "$work"/artifacts/*; do
    [ -f "$artifact" ] || continue
    echo "reproducer $artifact ($(stat -c %s "$artifact") octets; replay: $fuzzer $artifact):"
    od -An -v -tx1 "$artifact" | tr -d ' \n'
    echo
  done
fi
exit "$status"
