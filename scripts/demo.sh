#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
"$root/build/bin/pelorin_demo"
PYTHONPATH="$root/build/python" /usr/bin/python3 "$root/demo/python_step.py"
"$root/build/bin/pelorin" interface show pelorin/msg/Path --expand
bash "$root/middleware/demo.sh" "$root/build"
bash "$root/bag/demo.sh" "$root/build" "$root/build"
