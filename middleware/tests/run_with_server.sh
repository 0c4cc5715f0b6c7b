#!/usr/bin/env bash
# run_with_server.sh STATUS REGEX SERVER [ARGS...] -- COMMAND [ARGS...]
# Starts the server in the background, runs the command through expect_exit.sh (its exit
# status must be STATUS and its output match REGEX), then stops the server with SIGTERM: the
# test passes when both the command did as expected and the server ended with 0.
set -u
status=$1; regex=$2; shift 2
server=(); while [ "$1" != "--" ]; do server+=("$1"); shift; done; shift
"${server[@]}" > /dev/null & server_pid=$!
trap 'kill -9 $server_pid 2>/dev/null' EXIT
"$(dirname "$0")/expect_exit.sh" "$status" "$regex" "$@"; outcome=$?
kill -TERM $server_pid; wait $server_pid; server_status=$?
echo "server exit $server_status"
[ $outcome -eq 0 ] && [ $server_status -eq 0 ]
