#!/usr/bin/env bash
# The download benchmark: one data set fetched from the local nginx content
# server (TLS, HTTP/2) by the launcher's download manager and by three
# public peers, each into a fresh empty folder:
#   launcher  download_driver with the set's manifest (names, MD5s, sizes);
#             it checks every file's MD5 itself
#   curl      curl --parallel --parallel-max 5 --http2, then md5sum of the
#             results, timed together
#   pipeline  curl | tee FILE | md5sum for each file, five at a time: every
#             file hashed while it arrives, in processes of its own
#   aria2c    aria2c -j5 with each file's MD5 given, which it checks itself
# Each is run once unmeasured (warm cache), then BENCH_ROUNDS (default 3)
# times in alternating rounds; every figure is the least over the rounds.
# Every run's files are checked against the set's MD5s; a wrong or missing
# file ends the benchmark with an error.
#
#   bench/download_bench.sh DOWNLOAD_DRIVER DATA_FOLDER
#
# BENCH_FILES (default 8) files of BENCH_FILE_MB (default 128) MiB of random
# bytes are made once under DATA_FOLDER (bench/download_set.sh).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: bench/download_bench.sh DOWNLOAD_DRIVER DATA_FOLDER" >&2; exit 2; }
driver=$(realpath "$1")
data=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
files=${BENCH_FILES:-8}
file_mb=${BENCH_FILE_MB:-128}
rounds=${BENCH_ROUNDS:-3}
for n in "$files" "$file_mb" "$rounds"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "download_bench: BENCH_FILES, BENCH_FILE_MB and BENCH_ROUNDS must be positive integers" >&2; exit 2; }
done
[ -x "$driver" ] || { echo "download_bench: no driver at $driver" >&2; exit 2; }
for tool in curl aria2c md5sum tee xargs /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "download_bench: $tool is missing (scripts/deps installs it)" >&2; exit 2; }
done

fail() { echo "download_bench: FAILED: $*" >&2; exit 1; }

# --- The data set: made once, kept with its manifest and MD5 list. ---
set_dir=$("$here/bench/download_set.sh" "$data")
content="$set_dir/content"
manifest="$set_dir/manifest.txt"
expected="$set_dir/expected.md5"
bytes=$(awk '{ s += $3 } END { print s }' "$manifest")
names=()
while read -r name _ _; do names+=("$name"); done <"$manifest"

# --- The content server, ended however this script ends. ---
state="$data/download/server"
runs="$data/download/runs"
mkdir -p "$state" "$runs"
stop_server() { python3 "$here/testing/content_server/content_server.py" stop --state "$state" >/dev/null 2>&1 || true; }
trap stop_server EXIT
trap 'exit 130' INT TERM
server_json=$(python3 "$here/testing/content_server/content_server.py" start --root "$content" --state "$state" \
  --owner-pid $$ --max-seconds 7200) || fail "the content server did not start"
json_field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$server_json" "$1"; }
port=$(json_field https_port)
ca_file=$(json_field ca_file)
base="https://127.0.0.1:$port/"

# aria2c's input file: one entry per file with its name and MD5.
aria_input="$runs/aria2c-input.txt"
while read -r name sum _; do
  printf '%s%s\n  out=%s\n  checksum=md5=%s\n' "$base" "$name" "$name" "$sum"
done <"$manifest" >"$aria_input"
curl_urls=()
for name in "${names[@]}"; do curl_urls+=("$base$name"); done

# --- One run of a peer: a fresh folder, /usr/bin/time, then the check. ---
# Leaves "wall cpu peak_kib" in $runs/<peer>.time.
fresh() { rm -rf "$1"; mkdir -p "$1"; }

run_launcher() {
  local dir="$runs/launcher" out="$runs/launcher.out"
  fresh "$dir"
  /usr/bin/time -f '%e %U %S %M' -o "$runs/launcher.rusage" \
    "$driver" "$base" "$ca_file" "$manifest" "$dir" --progress-ms 1000000 >"$out" 2>"$runs/launcher.err" ||
    fail "download_driver exited with an error: $(grep -v '^progress' "$out" | tail -n 5; tail -n 5 "$runs/launcher.err")"
  local finished
  finished=$(grep '^finished ' "$out") || fail "download_driver printed no result line"
  read -r _ got_files got_failed got_bytes _ _ pump_seconds <<<"$finished"
  [ "$got_files" = "$files" ] && [ "$got_failed" = 0 ] && [ "$got_bytes" = "$bytes" ] ||
    fail "download_driver: $finished (expected $files files, 0 failed, $bytes bytes)"
  echo "$pump_seconds" >"$runs/launcher.pump"
  check_folder launcher "$dir"
}

run_curl() {
  local dir="$runs/curl"
  fresh "$dir"
  # The transfer and the MD5 pass are timed together: the launcher's figure
  # includes its own MD5 check. --no-progress-meter: curl's parallel meter
  # ignores --silent.
  /usr/bin/time -f '%e %U %S %M' -o "$runs/curl.rusage" bash -c '
      dir=$1; ca=$2; shift 2
      curl --parallel --parallel-max 5 --http2 --cacert "$ca" --fail --no-progress-meter \
        --output-dir "$dir" --remote-name-all "$@" &&
      cd "$dir" && md5sum -- file_*.bin >../curl.md5' _ "$dir" "$ca_file" "${curl_urls[@]}" \
    2>"$runs/curl.err" || fail "curl or md5sum failed: $(tail -n 5 "$runs/curl.err")"
  diff <(sort -k2 "$expected") <(sort -k2 "$runs/curl.md5") >/dev/null ||
    fail "curl's files do not have the expected MD5s"
  check_folder curl "$dir"
}

# One pipeline: the file's bytes go to the disk and through md5sum at once.
pipeline_one() {  # CA_FILE BASE_URL FOLDER NAME
  set -o pipefail
  curl --http2 --cacert "$1" --fail --silent "$2$4" | tee "$3/$4" | md5sum >"$3/$4.md5"
}
export -f pipeline_one

run_pipeline() {
  local dir="$runs/pipeline"
  fresh "$dir"
  # Five pipelines at a time, one per file.
  /usr/bin/time -f '%e %U %S %M' -o "$runs/pipeline.rusage" \
    xargs -P 5 -I{} bash -c 'pipeline_one "$@"' _ "$ca_file" "$base" "$dir" {} \
    < <(printf '%s\n' "${names[@]}") 2>"$runs/pipeline.err" ||
    fail "a pipeline failed: $(tail -n 5 "$runs/pipeline.err")"
  local name sum
  for name in "${names[@]}"; do
    read -r sum _ <"$dir/$name.md5"
    grep -q "^$sum  $name\$" "$expected" || fail "the pipeline's MD5 of $name is not the expected one"
    rm -f "$dir/$name.md5"
  done
  check_folder pipeline "$dir"
}

run_aria2c() {
  local dir="$runs/aria2c"
  fresh "$dir"
  /usr/bin/time -f '%e %U %S %M' -o "$runs/aria2c.rusage" \
    aria2c -j5 --dir="$dir" --input-file="$aria_input" --ca-certificate="$ca_file" \
      --console-log-level=warn --summary-interval=0 --download-result=hide --quiet=true \
      >"$runs/aria2c.err" 2>&1 || fail "aria2c failed: $(tail -n 5 "$runs/aria2c.err")"
  check_folder aria2c "$dir"
}

# Every file of the set, with its MD5, and nothing else with its name.
check_folder() {
  (cd "$2" && md5sum --check --quiet --strict "$expected") >"$runs/$1.check" 2>&1 ||
    fail "$1's files do not have the expected MD5s: $(head -n 5 "$runs/$1.check")"
}

# "wall user sys peak_kib" from time's last line (a failed command adds a
# line before it).
rusage_of() { tail -n 1 "$runs/$1.rusage"; }

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

peers=(launcher curl pipeline aria2c)
declare -A wall cpu peak
pump=""
echo "warm-up: one unmeasured run of each ..."
for p in "${peers[@]}"; do "run_$p"; done
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds ..."
  for p in "${peers[@]}"; do
    "run_$p"
    read -r w u s m <<<"$(rusage_of "$p")"
    wall[$p]=$(least "${wall[$p]:-}" "$w")
    cpu[$p]=$(least "${cpu[$p]:-}" "$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    peak[$p]=$(least "${peak[$p]:-}" "$m")
    if [ "$p" = launcher ]; then pump=$(least "$pump" "$(cat "$runs/launcher.pump")"); fi
  done
done
# The last round's files are not needed any more.
for p in "${peers[@]}"; do rm -rf "${runs:?}/$p"; done

gib=$(awk -v b="$bytes" 'BEGIN { printf "%.3f", b / 1073741824 }')
echo
printf 'machine: %s CPUs, Linux %s; data: %s files, %s bytes (%s GiB); best of %s rounds\n' \
  "$(nproc)" "$(uname -r)" "$files" "$bytes" "$gib" "$rounds"
printf '%-9s %8s %8s %8s %10s %10s\n' peer "wall s" "CPU s" "peak MiB" "MB/s" "CPU s/GiB"
for p in "${peers[@]}"; do
  awk -v p="$p" -v w="${wall[$p]}" -v c="${cpu[$p]}" -v m="${peak[$p]}" -v b="$bytes" -v g="$gib" 'BEGIN {
    printf "%-9s %8.2f %8.2f %8.1f %10.0f %10.2f\n", p, w, c, m / 1024, b / w / 1e6, c / g }'
done
for p in curl pipeline aria2c; do
  awk -v p="$p" -v w1="${wall[launcher]}" -v w2="${wall[$p]}" -v c1="${cpu[launcher]}" -v c2="${cpu[$p]}" \
      -v m1="${peak[launcher]}" -v m2="${peak[$p]}" 'BEGIN {
    printf "launcher/%-8s wall %.2f  CPU %.2f  peak %.2f  (below 1: the launcher is better)\n",
      p, w1 / w2, (c2 > 0 ? c1 / c2 : 0), m1 / m2 }'
done
echo "The pipeline's peak is that of its largest process (a curl), not of all ten at once."
printf 'launcher pump time (least): %s s of %s s wall\n' "$pump" "${wall[launcher]}"
echo "The launcher flushes its files to the disk before each resume record; the peers' files may"
echo "still be in the page cache when they end (their write-back is not in their figures)."
