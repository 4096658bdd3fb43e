#!/usr/bin/env bash
# The window's cost during a download: launcher.exe installs a game of one
# data set (BENCH_FILES x BENCH_FILE_MB MiB, 8 x 128 by default) from the
# local nginx content server with its main window shown on an Xvfb of its
# own and the download page updating, and testing/download_driver fetches
# the same files without a window.
#
#   bench/ui_bench.sh LAUNCHER DOWNLOAD_DRIVER DATA_FOLDER
#
# The launcher's run is an interrupted first installation that it continues
# by itself at start (a "tmp_version_map.txt" in the game folder), so no
# click is needed. Its process and its thread 0 (the UI thread) are sampled
# from /proc every 20 ms; the download's span is the content server's log
# from the first request of a data file to the end of the last one. For
# each peer: wall seconds of the download, CPU seconds in it, and for the
# launcher thread 0's CPU seconds per second. The best of BENCH_ROUNDS
# (default 3) rounds counts. Every file is checked against the set's MD5s.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: bench/ui_bench.sh LAUNCHER DOWNLOAD_DRIVER DATA_FOLDER" >&2; exit 2; }
launcher=$(realpath "$1")
driver=$(realpath "$2")
data=$(realpath -m "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${BENCH_ROUNDS:-3}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "ui_bench: BENCH_ROUNDS must be a positive integer" >&2; exit 2; }
for tool in Xvfb md5sum /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "ui_bench: $tool is missing (scripts/deps installs it)" >&2; exit 2; }
done
fail() { echo "ui_bench: FAILED: $*" >&2; exit 1; }

set_dir=$("$here/bench/download_set.sh" "$data")
content="$set_dir/content"
manifest="$set_dir/manifest.txt"
expected="$set_dir/expected.md5"
bytes=$(awk '{ s += $3 } END { print s }' "$manifest")
files=$(wc -l <"$manifest")

work="$data/ui"
state="$work/server"
tree="$work/tree"
runs="$work/runs"
rm -rf "$tree" "$runs"
mkdir -p "$state" "$tree" "$runs" "$work/runtime"
# The single-instance lock of a runtime folder of the benchmark's own.
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

xvfb_pid=""
stop_all() {
  python3 "$here/testing/content_server/content_server.py" stop --state "$state" >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT TERM

server_json=$(python3 "$here/testing/content_server/content_server.py" start --root "$tree" --state "$state" \
  --owner-pid $$ --max-seconds 7200) || fail "the content server did not start"
json_field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$server_json" "$1"; }
port=$(json_field https_port)
ca_file=$(json_field ca_file)
access_log=$(json_field access_log)
base="https://127.0.0.1:$port/"

# The launcher's program folder, and the content tree: the set as the files
# of game version 10077_9_1, its map, a directory reply for it and the
# launcher's own map (so the launcher finds itself current).
program="$runs/program"
mkdir -p "$program/save"
cp "$launcher" "$program/launcher.exe"
python3 - "$tree" "$base" "$content" "$manifest" "$program" "$here/testing/demo_content" <<'EOF'
import json, os, sys
tree, base, content, manifest, program, demo = sys.argv[1:]
sys.path.insert(0, demo)
from make_demo_content import launcher_map, write  # noqa: E402
version = "10077_9_1"
cdn = os.path.join(tree, "cdn", version)
os.makedirs(cdn, exist_ok=True)
entries = {"version": {"md5": version}}
for line in open(manifest):
    name, md5, size = line.split()
    os.link(os.path.join(content, name), os.path.join(cdn, name))
    entries[name] = {"md5": md5, "size": int(size)}
zelt = b"#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > zelt_command_line.txt\n"
write(os.path.join(cdn, "ZELT.exe"), zelt)
import hashlib
entries["ZELT.exe"] = {"md5": hashlib.md5(zelt).hexdigest(), "size": len(zelt)}
write(os.path.join(cdn, "version_map.txt"), json.dumps(entries, indent="\t", sort_keys=True).encode())
others = {"DlcAddr": [base + "launcher/"], "PatchOption": 2}
reply = {"DlcAddr": [base + "cdn/" + version + "/"], "Others": json.dumps(others, sort_keys=True)}
write(os.path.join(tree, "gate", "bench", "get", "urls"), json.dumps(reply, sort_keys=True).encode())
write(os.path.join(tree, "launcher", "launcher_version_map.txt"), launcher_map(program, {}).encode())
EOF
[ -f "$tree/gate/bench/get/urls" ] || fail "the content tree was not made"

# An Xvfb of the benchmark's own on a free display.
display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  xvfb_pid=""
done
[ -n "$display" ] || fail "no free X display for Xvfb"

# The download's span from the server's log: "start end" in seconds.
span_since() {  # span_since LINE
  tail -n +"$(($1 + 1))" "$access_log" | python3 -c '
import json, sys
spans = []
for line in sys.stdin:
    r = json.loads(line)
    if "/file_" in r["uri"]:
        end = float(r["msec"])
        spans.append((end - float(r["request_time"]), end))
if not spans:
    sys.exit(1)
print("%.3f %.3f" % (min(s for s, _ in spans), max(e for _, e in spans)))'
}

run_launcher() {  # leaves "wall cpu thread0_cpu" in $runs/launcher.figures
  local game="$runs/game"
  rm -rf "$game" "$program/update" "$program/save/EnvConfig.json" "$program/save/Log.json"
  mkdir -p "$game"
  echo '{}' >"$game/tmp_version_map.txt"
  python3 - "$program/save" "$game" "$base" <<'EOF'
import json, os, sys
save, game, base = sys.argv[1:]
json.dump({"gamePath": game, "languageType": 0, "autoUpdate": True, "closeToHide": False},
          open(os.path.join(save, "EnvConfig.json"), "w"), indent="\t")
json.dump({"GateURLs": [base + "gate/bench/"]}, open(os.path.join(save, "setting.json"), "w"), indent="\t")
EOF
  local mark
  mark=$(wc -l <"$access_log")
  (cd "$program" && DISPLAY="$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 CURL_CA_BUNDLE="$ca_file" \
    exec ./launcher.exe) >"$runs/launcher.out" 2>&1 &
  local pid=$!
  # Samples "time process_cpu thread0_cpu" until the game has started.
  python3 - "$pid" "$game" >"$runs/launcher.samples" <<'EOF' || true
import os, sys, time
pid, game = sys.argv[1], sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")
def cpu(path):
    fields = open(path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick
deadline = time.time() + 1200
while time.time() < deadline:
    try:
        print("%.3f %.3f %.3f" % (time.time(), cpu("/proc/%s/stat" % pid), cpu("/proc/%s/task/%s/stat" % (pid, pid))))
    except OSError:
        break
    if os.path.exists(os.path.join(game, "zelt_command_line.txt")):
        break
    time.sleep(0.02)
EOF
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -f "$game/zelt_command_line.txt" ] || fail "the launcher did not finish the installation: $(tail -n 5 "$runs/launcher.out")"
  (cd "$game" && md5sum --check --quiet --strict "$expected") >"$runs/launcher.check" 2>&1 ||
    fail "the launcher's files do not have the expected MD5s: $(head -n 5 "$runs/launcher.check")"
  local span
  span=$(span_since "$mark") || fail "the server logged no data request of the launcher"
  python3 - "$runs/launcher.samples" $span >"$runs/launcher.figures" <<'EOF'
import sys
samples = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
start, end = float(sys.argv[2]), float(sys.argv[3])
def at(t):  # the sample nearest after t
    for s in samples:
        if s[0] >= t:
            return s
    return samples[-1]
a, b = at(start), at(end)
wall = end - start
print("%.3f %.3f %.3f" % (wall, b[1] - a[1], b[2] - a[2]))
EOF
}

run_driver() {  # leaves "wall cpu" in $runs/driver.figures
  local dir="$runs/driver"
  rm -rf "$dir"
  mkdir -p "$dir"
  /usr/bin/time -f '%e %U %S' -o "$runs/driver.rusage" \
    "$driver" "${base}cdn/10077_9_1/" "$ca_file" "$manifest" "$dir" --progress-ms 1000000 >"$runs/driver.out" 2>"$runs/driver.err" ||
    fail "download_driver failed: $(tail -n 5 "$runs/driver.err")"
  (cd "$dir" && md5sum --check --quiet --strict "$expected") >/dev/null 2>&1 || fail "download_driver's files are wrong"
  tail -n 1 "$runs/driver.rusage" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' >"$runs/driver.figures"
}

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
lw="" lc="" lt="" dw="" dc=""
echo "warm-up: one unmeasured run of each ..."
run_launcher
run_driver
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds ..."
  run_launcher
  read -r w c t <"$runs/launcher.figures"
  lw=$(least "$lw" "$w"); lc=$(least "$lc" "$c"); lt=$(least "$lt" "$t")
  run_driver
  read -r w c <"$runs/driver.figures"
  dw=$(least "$dw" "$w"); dc=$(least "$dc" "$c")
done

printf 'data: %s files, %s bytes, from nginx (HTTPS, HTTP/2) on 127.0.0.1\n' "$files" "$bytes"
printf '%-44s %8s %8s %14s\n' "peer" "wall s" "CPU s" "thread 0 CPU/s"
printf '%-44s %8s %8s %14s\n' "launcher.exe, window shown (Xvfb)" "$lw" "$lc" \
  "$(awk -v t="$lt" -v w="$lw" 'BEGIN { printf "%.4f", t / w }')"
printf '%-44s %8s %8s %14s\n' "download_driver, no window" "$dw" "$dc" "-"
awk -v lw="$lw" -v lc="$lc" -v lt="$lt" -v dw="$dw" -v dc="$dc" 'BEGIN {
  printf "window: thread 0 used %.1f %% of one CPU; the launcher used %+.1f %% CPU and %+.1f %% wall time against the driver\n",
         100 * lt / lw, 100 * (lc - dc) / dc, 100 * (lw - dw) / dw }'
