#!/usr/bin/env bash
# Checks the fault server by hand with curl: correct ranges, a few faults
# chosen by query and by a rules file changed mid-run, the log, and stop.
#
#   testing/fault_server/selftest.sh        (needs python3 and curl)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script="$here/fault_server.py"
work="$(mktemp -d "${TMPDIR:-/tmp}/fault-server-selftest-XXXXXX")"
failures=0
server_pid=""

cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

check() {  # check NAME COMMAND...
  local name="$1"; shift
  if "$@"; then echo "PASS $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

fetch() {  # fetch OUTFILE CURL-ARGS...: prints "code size exit"
  local out="$1"; shift
  local result rc
  set +e
  result="$(curl -sS -o "$out" -w '%{http_code} %{size_download}' "$@" 2>/dev/null)"
  rc=$?
  set -e
  echo "$result $rc"
}

rules() {  # rules JSON: replace the rules file by a rename
  printf '%s' "$1" >"$work/rules.new"
  mv "$work/rules.new" "$work/rules.json"
}

mkdir -p "$work/root/dir"
head -c 200000 /dev/urandom >"$work/root/a.bin"
cp "$work/root/a.bin" "$work/root/dir/b.bin"
rules '[]'

python3 "$script" --root "$work/root" --rules "$work/rules.json" --log "$work/log.jsonl" \
  --waits "$work/waits.jsonl" --max-seconds 120 --owner-pid $$ >"$work/started" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/started" ] && break; sleep 0.05; done
echo "started: $(cat "$work/started")"
port="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/started")"
base="http://127.0.0.1:$port"

out="$(fetch "$work/part" -r 1000-1999 "$base/a.bin")"
check "range 1000-1999 gives 206 ($out)" test "$out" = "206 1000 0"
check "range bytes match" cmp -s "$work/part" <(tail -c +1001 "$work/root/a.bin" | head -c 1000)

out="$(fetch /dev/null -r 200000- "$base/a.bin")"
check "range past the end gives 416 ($out)" test "$out" = "416 0 0"

out="$(fetch /dev/null "$base/a.bin?fault=cut&bytes=500")"
check "query cut: 500 bytes then close, curl exit 18 ($out)" test "$out" = "200 500 18"

out="$(fetch "$work/wrong" -r 0-99 "$base/a.bin?fault=wrong&offset=10&bytes=3")"
check "query wrong: 206 with 100 bytes ($out)" test "$out" = "206 100 0"
check "query wrong: the bytes differ" bash -c "! cmp -s '$work/wrong' <(head -c 100 '$work/root/a.bin')"

out="$(fetch /dev/null -r 0-99 "$base/a.bin?fault=extra&bytes=7")"
check "query extra: 107 bytes for 100 asked ($out)" test "$out" = "206 107 0"

out="$(fetch /dev/null -r 0-99 "$base/a.bin?fault=ignore_range")"
check "query ignore_range: 200 with the whole file ($out)" test "$out" = "200 200000 0"

header="$(curl -sS -r 100-199 -D - -o /dev/null "$base/a.bin?fault=bad_content_range&shift=50" | tr -d '\r' | grep -i '^content-range')"
check "query bad_content_range ($header)" test "$header" = "Content-Range: bytes 150-249/200000"

out="$(fetch /dev/null -m 1 "$base/a.bin?fault=stall&seconds=30")"
check "query stall: curl times out, exit 28 ($out)" test "${out##* }" = "28"

out="$(fetch /dev/null -m 1 "$base/a.bin?fault=status&delay=30")"
check "query delay: curl times out, exit 28 ($out)" test "${out##* }" = "28"
waits="$(python3 -c 'import json,sys; print(" ".join(json.loads(l)["wait"] + ":" + json.loads(l)["path"] for l in open(sys.argv[1])))' "$work/waits.jsonl")"
check "waits: the stall and the delay were announced ($waits)" test "$waits" = "stall:/a.bin delay:/a.bin"

seconds="$(curl -sS -o /dev/null -w '%{time_total}' "$base/a.bin?fault=throttle&rate=200000")"
check "query throttle: 200 kB at 200 kB/s (${seconds}s)" \
  python3 -c "import sys; sys.exit(0 if 0.8 < float('$seconds') < 3 else 1)"

# Rules: the first request passes, the next two get 500, then it passes again.
rules '[{"path": "/dir/*", "fault": "status", "status": 500, "skip": 1, "times": 2}]'
codes=""
for _ in 1 2 3 4; do codes="$codes$(curl -sS -o /dev/null -w '%{http_code}' "$base/dir/b.bin") "; done
check "rules: skip 1, times 2 ($codes)" test "$codes" = "200 500 500 200 "

# Changed mid-run: a 404 for one range start only.
rules '[{"path": "/a.bin", "range_start": 100, "fault": "status", "status": 404}]'
out="$(fetch /dev/null -r 100-199 "$base/a.bin") / $(fetch /dev/null -r 0-99 "$base/a.bin")"
check "rules: 404 for the range at 100 only ($out)" test "$out" = "404 10 0 / 206 100 0"

rules '[{"path": "/a.bin", "fault": "cut", "bytes": 10}'
out="$(fetch /dev/null "$base/a.bin")"
check "rules: a broken rules file answers 500 ($out)" test "${out%% *}" = "500"
rules '[]'

out="$(fetch /dev/null --data 'event=start' "$base/report")"
check "POST is answered 200 ($out)" test "$out" = "200 0 0"

sleep 0.3
summary="$(python3 - "$work/log.jsonl" <<'EOF'
import json, sys
records = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
cut = [r for r in records if r["fault"] == "cut"][0]
post = [r for r in records if r["method"] == "POST"][0]
print(len(records), cut["bytes"], cut["complete"], post["body"])
EOF
)"
check "log: every request, the cut's bytes, the POST body ($summary)" test "$summary" = "18 500 False event=start"

kill "$server_pid"
set +e
wait "$server_pid"
rc=$?
set -e
server_pid=""
check "SIGTERM stops it cleanly (exit $rc)" test "$rc" -eq 0

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "fault server: all checks passed"
