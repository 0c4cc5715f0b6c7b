#!/usr/bin/env bash
# record_play.sh BIN_DIR COUNT [NODE READ_BAG_JS DEFINITIONS INTERFACES]
# pelorin_bag record stores the talker's COUNT messages and stops cleanly on SIGINT; info
# counts them, export gives them in sequence, the independent reader (when node is given)
# reads the same values; a recording killed with SIGKILL is readable after reindex; and play
# sends the first recording to the listener, which checks every message.
# Every process started here is stopped when the script ends.
set -u
bin=$1; count=$2
work=$(mktemp -d)
pids=()
trap 'kill -9 "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "record_play: $*" >&2; exit 1; }

"$bin/pelorin_bag" record -o "$work/bag" /multi_paths > "$work/record.out" 2>&1 &
recorder=$!; pids+=($recorder)
timeout 60 "$bin/pelorin_talker" --count "$count" --seed 21 || fail "the talker failed"
# The talker ends once the recorder has acknowledged every message: stop it like a user would.
kill -INT $recorder
wait $recorder || fail "record did not end cleanly: $(cat "$work/record.out")"
cat "$work/record.out"
[ -f "$work/bag/metadata.yaml" ] || fail "no metadata.yaml after SIGINT"

"$bin/pelorin_bag" info "$work/bag" > "$work/info" || fail "info failed"
cat "$work/info"
grep -q "^Messages: *$count\$" "$work/info" || fail "info does not count $count messages"
grep -q "Topic: /multi_paths | Type: pelorin/msg/MultiPaths | Count: $count " "$work/info" ||
  fail "info does not list /multi_paths with $count messages"

"$bin/pelorin_bag" export "$work/bag" --format jsonl > "$work/export.jsonl" || fail "export failed"
python3 - "$work/export.jsonl" "$count" <<'PYTHON' || fail "the export does not hold the talker's sequence"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert [line['message']['uuid'] for line in lines] == [str(i) for i in range(int(sys.argv[2]))]
assert all(line['message']['header']['frame_id'].startswith('digest ') for line in lines)
PYTHON

if [ $# -ge 6 ]; then
  "$3" "$4" --bag "$work/bag" --expected "$work/export.jsonl" --definitions "$5" \
    --interfaces "$6" || fail "the independent reader disagrees"
fi

# A recording killed outright keeps what it had committed (every half second): reindex
# rebuilds its metadata.
"$bin/pelorin_bag" record -o "$work/killed" /multi_paths > /dev/null 2>&1 &
recorder=$!; pids+=($recorder)
timeout 60 "$bin/pelorin_talker" --count 20 --seed 22 || fail "the second talker failed"
sleep 1.5
kill -9 $recorder; wait $recorder 2>/dev/null
[ ! -f "$work/killed/metadata.yaml" ] || fail "a killed recording wrote metadata.yaml"
"$bin/pelorin_bag" reindex "$work/killed" || fail "reindex failed"
"$bin/pelorin_bag" info "$work/killed" | grep -q "^Messages: *20\$" ||
  fail "the killed recording does not hold its 20 messages"

"$bin/pelorin_listener" --count "$count" --summary --timeout 50 > "$work/listener.out" 2>&1 &
listener=$!; pids+=($listener)
timeout 60 "$bin/pelorin_bag" play "$work/bag" --rate 10 || fail "play failed"
wait $listener || fail "the listener refused the played messages: $(tail -3 "$work/listener.out")"
tail -1 "$work/listener.out"
echo "record_play: $count messages recorded, exported and played back"
