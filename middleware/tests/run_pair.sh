#!/usr/bin/env bash
# run_pair.sh EXPECTED LISTENER [ARGS...] -- WRITER [ARGS...]
# Starts the listener, then the writer, each in its own process, and checks the outcome:
#   EXPECTED = N       both exit 0 and the listener logged exactly N dropped malformed samples
#   EXPECTED = fail:RE the listener exits non-zero and its error output matches the regex RE
# When either program fails, the other is asked to stop (SIGTERM, so that it removes its
# shared-memory segments) and killed 5 s later; both are killed after 50 s in any case.
# Nothing is left running when this script ends.
set -u
expected=$1; shift
listener=(); while [ "$1" != "--" ]; do listener+=("$1"); shift; done; shift
writer=("$@")
log=$(mktemp)
"${listener[@]}" > /dev/null 2> "$log" & listener_pid=$!
"${writer[@]}" & writer_pid=$!
sleep 50 & deadline_pid=$!
trap 'kill -9 $listener_pid $writer_pid $deadline_pid 2>/dev/null; rm -f "$log"' EXIT

declare -A status
running=($listener_pid $writer_pid $deadline_pid)
stopping=
while [ -z "${status[$listener_pid]:-}" ] || [ -z "${status[$writer_pid]:-}" ]; do
  wait -n -p finished "${running[@]}"; code=$?
  left=(); for pid in "${running[@]}"; do [ "$pid" = "$finished" ] || left+=("$pid"); done
  running=("${left[@]}")
  if [ "$finished" = "$deadline_pid" ]; then
    echo "run_pair: still running at the deadline, killed" >&2
    kill -9 $listener_pid $writer_pid 2>/dev/null
    continue
  fi
  status[$finished]=$code
  if [ $code -ne 0 ] && [ -z "$stopping" ]; then  # the other side cannot succeed alone
    stopping=1
    kill -TERM $listener_pid $writer_pid 2>/dev/null
    kill $deadline_pid 2>/dev/null
    left=(); for pid in "${running[@]}"; do [ "$pid" = "$deadline_pid" ] || left+=("$pid"); done
    sleep 5 & deadline_pid=$!
    running=("${left[@]}" $deadline_pid)
  fi
done
listener_status=${status[$listener_pid]}
writer_status=${status[$writer_pid]}
cat "$log" >&2
logged=$(grep -c "dropped a malformed sample" "$log")
echo "listener exit $listener_status, writer exit $writer_status, $logged dropped samples logged"
case $expected in
  fail:*) [ "$listener_status" -ne 0 ] && grep -Eq "${expected#fail:}" "$log" ;;
  *) [ "$listener_status" -eq 0 ] && [ "$writer_status" -eq 0 ] && [ "$logged" -eq "$expected" ] ;;
esac
