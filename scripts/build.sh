#!/usr/bin/env bash
# Configures and builds one tree:
#   scripts/build.sh [DIR [cmake arguments...] [--target TARGET...]]
# Arguments before --target go to the configure step; --target and what follows, to the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
configure=()
while [ $# -gt 0 ] && [ "$1" != "--target" ]; do configure+=("$1"); shift; done
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "$@"
