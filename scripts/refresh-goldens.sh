#!/bin/sh
# Rewrites the checked-in output of the golden package (compiler/tests/goldens/expected/) with
# what the compiler of build tree BUILD (default: build) generates now. Review the change of
# output with `git diff compiler/tests/goldens` and commit it with the change that caused it.
#   scripts/refresh-goldens.sh [BUILD]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target pelorin_idl
cmake -DPELORIN_IDL="$build/bin/pelorin_idl" -DGOLDENS="$root/compiler/tests/goldens" \
  -DOUT="$root/compiler/tests/goldens/expected" -P "$root/compiler/tests/goldens.cmake"
