#!/usr/bin/env bash
# expect_exit.sh STATUS REGEX PROGRAM [ARGS...]
# Runs the program alone and passes when it exits with STATUS and what it prints (standard
# output and error together) matches the extended regex REGEX.
set -u
status=$1; regex=$2; shift 2
output=$("$@" 2>&1); code=$?
printf '%s\n' "$output"
if [ "$code" -ne "$status" ]; then
  echo "expect_exit: exit status $code, expected $status" >&2
  exit 1
fi
if ! grep -Eq -- "$regex" <<< "$output"; then
  echo "expect_exit: the output does not match \"$regex\"" >&2
  exit 1
fi
