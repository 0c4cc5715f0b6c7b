#!/usr/bin/env bash
# live_verbs.sh SCENARIO PELORIN TALKER LISTENER CHECK
# The pelorin command's live verbs against the talker and the listener, on the domain of
# ROS_DOMAIN_ID (run through with_free_domain.sh). CHECK is echo_output_check.
#   echo  topic echo (both transports) of the talker's messages (shared memory), parsed back
#         equal to what the talker sent
#   pub   topic pub of the talker's first message, accepted by the listener
#   list  topic list / info show the talker's topic (UDP) and type; topic hz reports its rate;
#         echo waiting for a publisher stops cleanly on SIGTERM
set -u
scenario=$1 pelorin=$2 talker=$3 listener=$4 check=$5
scratch=$(mktemp -d)
pids=()
trap 'kill -9 "${pids[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "live_verbs $scenario: $*" >&2; exit 1; }

case $scenario in
  echo)
    timeout 60 "$pelorin" topic echo /multi_paths --count 8 > "$scratch/echo.yaml" & echo_pid=$!
    timeout 60 "$talker" --count 8 --seed 21 --timeout 45 > /dev/null || fail "the talker failed"
    wait $echo_pid || fail "topic echo exited $?"
    "$check" --check "$scratch/echo.yaml" 21 8 || fail "what topic echo printed differs"
    ;;
  pub)
    # Seed 72's first message is a small one (7 KB of text), to fit on a command line.
    message=$("$check" --yaml 72) || fail "no message"
    timeout 60 "$listener" --count 1 --summary --timeout 45 > "$scratch/listener.txt" &
    listener_pid=$!
    timeout 60 "$pelorin" topic pub /multi_paths pelorin/msg/MultiPaths "$message" --once \
      > "$scratch/pub.txt" || fail "topic pub exited $?"
    wait $listener_pid || fail "the listener refused the message"
    grep -q "^sequence 0: " "$scratch/listener.txt" || fail "the listener got nothing"
    grep -q "^publishing #1: " "$scratch/pub.txt" || fail "topic pub did not say what it sent"
    ;;
  list)
    "$talker" --count 100 --rate 50 --seed 22 --timeout 45 --transport udp > /dev/null &
    pids+=($!)
    found=
    for attempt in 1 2 3 4 5; do
      "$pelorin" topic list -t > "$scratch/list.txt"
      if grep -qx "/multi_paths \[pelorin/msg/MultiPaths\]" "$scratch/list.txt"; then
        found=1; break
      fi
    done
    [ -n "$found" ] || fail "topic list does not show /multi_paths: $(cat "$scratch/list.txt")"
    for attempt in 1 2 3; do
      "$pelorin" topic info -v /multi_paths > "$scratch/info.txt" && break
    done
    grep -qx "Publisher count: 1" "$scratch/info.txt" && grep -qx "  Reliability: RELIABLE" \
      "$scratch/info.txt" || fail "topic info: $(cat "$scratch/info.txt")"
    # hz is the talker's listener: it starts publishing at 50 messages a second.
    timeout 30 "$pelorin" topic hz /multi_paths --reports 1 > "$scratch/hz.txt" ||
      fail "topic hz exited $?"
    grep -Eq "^average rate: [0-9.]+$" "$scratch/hz.txt" ||
      fail "topic hz: $(cat "$scratch/hz.txt")"
    # Nobody publishes /nothing: echo waits, and a stop signal ends it cleanly.
    "$pelorin" topic echo /nothing pelorin/msg/Path 2> "$scratch/echo.err" & echo_pid=$!
    sleep 1.5
    kill -TERM $echo_pid
    wait $echo_pid || fail "topic echo stopped by SIGTERM exited $?"
    grep -q "waiting for a publisher of /nothing" "$scratch/echo.err" || fail "echo said nothing"
    ;;
  *) fail "no such scenario" ;;
esac
echo "live_verbs $scenario: passed"
