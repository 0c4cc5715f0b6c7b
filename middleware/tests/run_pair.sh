#!/usr/bin/env bash
# run_pair.sh EXPECTED LISTENER [ARGS...] -- WRITER [ARGS...]
# Starts the listener, then the writer, each in its own process, and checks the outcome:
#   EXPECTED = N       both exit 0 and the listener logged exactly N dropped malformed samples
#   EXPECTED = fail:RE the listener exits non-zero and its error output matches the regex RE
#   EXPECTED = writer-fail:RE  the writer exits non-zero and its error output matches RE
# When either program fails, the other is asked to stop (SIGTERM, so that it removes its
# shared-memory segments) and killed 5 s later; both are killed after 50 s in any case.
# Nothing is left running when this script ends.
set -u
expected=$1; shift
listener=(); while [ "$1" != "--" ]; do listener+=("$1"); shift; done; shift
writer=("$@")
log=$(mktemp); writer_log=$(mktemp)
"${listener[@]}" > /dev/null 2> "$log" & listener_pid=$!
"${writer[@]}" 2> "$writer_log" & writer_pid=$!
trap 'kill -9 $listener_pid $writer_pid 2>/dev/null; rm -f "$log" "$writer_log"' EXIT

# Each child's status is taken by `wait PID` once that child is gone, so it is collected exactly
# once whatever the order in which the two end (bash keeps the status of a reaped child for
# `wait PID`). `wait -n` is not used: when both end together it reaps both and reports one.
declare -A status
deadline=$((SECONDS + 50))
stopping=
killed=
collect_ended() {
  local pid
  for pid in $listener_pid $writer_pid; do
    if [ -z "${status[$pid]:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; status[$pid]=$?
    fi
  done
}
one_failed() { [ "${status[$listener_pid]:-0}" -ne 0 ] || [ "${status[$writer_pid]:-0}" -ne 0 ]; }
while collect_ended; [ -z "${status[$listener_pid]:-}" ] || [ -z "${status[$writer_pid]:-}" ]; do
  if [ -z "$stopping" ] && one_failed; then
    stopping=1  # the other side cannot succeed alone
    kill -TERM $listener_pid $writer_pid 2>/dev/null
    deadline=$((SECONDS + 5))
  elif [ -z "$killed" ] && [ $SECONDS -ge $deadline ]; then
    killed=1
    if [ -n "$stopping" ]; then
      echo "run_pair: still running 5 s after SIGTERM, killed" >&2
    else
      echo "run_pair: still running at the deadline, killed" >&2
    fi
    kill -9 $listener_pid $writer_pid 2>/dev/null
  fi
  sleep 0.05
done
listener_status=${status[$listener_pid]}
writer_status=${status[$writer_pid]}
cat "$log" "$writer_log" >&2
logged=$(grep -c "dropped a malformed sample" "$log")
echo "listener exit $listener_status, writer exit $writer_status, $logged dropped samples logged"
case $expected in
  fail:*) [ "$listener_status" -ne 0 ] && grep -Eq "${expected#fail:}" "$log" ;;
  writer-fail:*)
    [ "$writer_status" -ne 0 ] && grep -Eq "${expected#writer-fail:}" "$writer_log" ;;
  *) [ "$listener_status" -eq 0 ] && [ "$writer_status" -eq 0 ] && [ "$logged" -eq "$expected" ] ;;
esac
