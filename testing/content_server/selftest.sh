#!/usr/bin/env bash
# Checks the nginx content server by hand with curl: a range over HTTP/2,
# five parallel transfers on one connection, the wrong-host certificate,
# the slow prefix, and that stop leaves nothing running.
#
#   testing/content_server/selftest.sh        (needs nginx, openssl, python3, curl)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script="$here/content_server.py"
work="$(mktemp -d "${TMPDIR:-/tmp}/content-server-selftest-XXXXXX")"
failures=0

cleanup() {
  python3 "$script" stop --state "$work/state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

check() {  # check NAME COMMAND...
  local name="$1"; shift
  if "$@"; then echo "PASS $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

field() {  # field KEY: a value of the start line
  python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$info" "$1"
}

mkdir -p "$work/root/dir"
head -c 1000000 /dev/urandom >"$work/root/file.bin"
for i in 1 2 3 4 5; do head -c 400000 /dev/urandom >"$work/root/dir/f$i.bin"; done

info="$(python3 "$script" start --root "$work/root" --state "$work/state" --max-seconds 120 --owner-pid $$)"
echo "started: $info"
port="$(field https_port)"
wrong_port="$(field wrong_host_port)"
ca="$(field ca_file)"
log="$(field access_log)"
pid="$(field pid)"
base="https://127.0.0.1:$port"

# A range over HTTP/2, byte for byte.
out="$(curl -sS --cacert "$ca" --http2 -r 0-99 -o "$work/part" -w '%{http_code} %{http_version}' "$base/file.bin")"
check "range 0-99 gives 206 over HTTP/2 ($out)" test "$out" = "206 2"
check "range bytes match" cmp -s "$work/part" <(head -c 100 "$work/root/file.bin")

out="$(curl -sS --cacert "$ca" -o /dev/null -w '%{http_code}' "https://localhost:$port/file.bin")"
check "localhost name verifies ($out)" test "$out" = "200"

# Five parallel transfers: one connection in the access log.
before="$(wc -l <"$log")"
urls=()
for i in 1 2 3 4 5; do urls+=("$base/dir/f$i.bin" -o /dev/null); done
curl -sS --no-progress-meter --cacert "$ca" --http2 --parallel --parallel-max 5 "${urls[@]}"
sleep 0.2
connections="$(tail -n +"$((before + 1))" "$log" | python3 -c '
import json, sys
records = [json.loads(line) for line in sys.stdin if line.strip()]
print(len(records), len({r["connection"] for r in records}), " ".join(r["protocol"] for r in records))')"
check "five transfers, one HTTP/2 connection ($connections)" \
  test "${connections%% HTTP*}" = "5 1"

# The second port's certificate is for another host: curl must refuse it (60).
set +e
curl -sS --cacert "$ca" -o /dev/null "https://127.0.0.1:$wrong_port/file.bin" 2>/dev/null
rc=$?
set -e
check "wrong certificate host fails (curl exit $rc)" test "$rc" -eq 60

# No CA given: the system store does not know ours.
set +e
curl -sS -o /dev/null "$base/file.bin" 2>/dev/null
rc=$?
set -e
check "unknown authority fails (curl exit $rc)" test "$rc" -eq 60

# The slow prefix: 300 kB at 256 KiB/s takes about a second.
seconds="$(curl -sS --cacert "$ca" -r 0-299999 -o /dev/null -w '%{time_total}' "$base/slow/file.bin")"
check "slow prefix is throttled (${seconds}s)" python3 -c "import sys; sys.exit(0 if float('$seconds') > 0.7 else 1)"

range_line="$(head -n 1 "$log")"
check "log records the range ($range_line)" grep -q '"range":"bytes=0-99","status":206' <<<"$range_line"

python3 "$script" stop --state "$work/state"
check "stop ends nginx" bash -c "! kill -0 $pid 2>/dev/null"
# ("[n]" keeps the pattern from matching the pgrep command line itself.)
check "no nginx or supervisor of ours is left" \
  bash -c "! pgrep -f -- '[n]ginx: .*$work/state|[_]supervise --state $work/state' >/dev/null"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "content server: all checks passed"
