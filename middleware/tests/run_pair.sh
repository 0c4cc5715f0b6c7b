#!/usr/bin/env bash
# run_pair.sh DROPS LISTENER [ARGS...] -- WRITER [ARGS...]
# Starts the listener, then the writer, each in its own process. Passes when both exit 0 and
# the listener logged exactly DROPS dropped malformed samples. When either fails, the other
# is killed at once; neither outlives 50 s; nothing is left running when this script ends.
set -u
drops=$1; shift
listener=(); while [ "$1" != "--" ]; do listener+=("$1"); shift; done; shift
writer=("$@")
log=$(mktemp); trap 'kill -9 $listener_pid $writer_pid 2>/dev/null; rm -f "$log"' EXIT

timeout -s KILL 50 "${listener[@]}" > /dev/null 2> "$log" & listener_pid=$!
timeout -s KILL 50 "${writer[@]}" & writer_pid=$!

# Whichever ends first: a failure ends the other one too.
wait -n $listener_pid $writer_pid; first=$?
if [ $first -ne 0 ]; then
  kill -9 $listener_pid $writer_pid 2>/dev/null
fi
wait $listener_pid; listener_status=$?
wait $writer_pid; writer_status=$?
cat "$log" >&2

logged=$(grep -c "dropped a malformed sample" "$log")
echo "listener exit $listener_status, writer exit $writer_status, $logged dropped samples logged"
[ $listener_status -eq 0 ] && [ $writer_status -eq 0 ] && [ "$logged" -eq "$drops" ]
