#!/usr/bin/env bash
# with_free_domain.sh COMMAND [ARGS...]
# Runs the command with ROS_DOMAIN_ID set to a DDS domain that no other test on this machine is
# using, whichever build tree or test run it belongs to: each domain from 10 to 232 has a lock
# file, and the first one free is held (flock) by the command and its children until they end.
set -u
dir=${TMPDIR:-/tmp}/pelorin-dds-domains
mkdir -p "$dir"
for domain in $(seq 10 232); do
  exec {lock}> "$dir/$domain.lock"
  if flock -n "$lock"; then
    ROS_DOMAIN_ID=$domain "$@"
    exit $?
  fi
  exec {lock}>&-
done
echo "with_free_domain: every domain from 10 to 232 is in use" >&2
exit 1
