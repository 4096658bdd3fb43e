#!/usr/bin/env bash
# The data set of the download benchmarks, made once under DATA_FOLDER:
# BENCH_FILES (default 8) files of BENCH_FILE_MB (default 128) MiB of random
# bytes in content/, with manifest.txt ("name md5 size" a line) and
# expected.md5 (md5sum's list) beside it. Prints the set's folder.
#
#   set_dir=$(bench/download_set.sh DATA_FOLDER)
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: bench/download_set.sh DATA_FOLDER" >&2; exit 2; }
data=$(realpath -m "$1")
files=${BENCH_FILES:-8}
file_mb=${BENCH_FILE_MB:-128}
for n in "$files" "$file_mb"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "download_set: BENCH_FILES and BENCH_FILE_MB must be positive integers" >&2; exit 2; }
done

set_dir="$data/download/set-${files}x${file_mb}"
content="$set_dir/content"
manifest="$set_dir/manifest.txt"
expected="$set_dir/expected.md5"
if [ ! -f "$set_dir/.complete" ]; then
  rm -rf "$set_dir"
  mkdir -p "$content"
  echo "making $files files of $file_mb MiB in $content (once) ..." >&2
  for ((i = 0; i < files; i++)); do
    head -c "$((file_mb * 1048576))" /dev/urandom >"$content/$(printf 'file_%02d.bin' "$i")"
  done
  (cd "$content" && md5sum -- file_*.bin) >"$expected"
  while read -r sum name; do
    printf '%s %s %s\n' "$name" "$sum" "$(stat -c %s "$content/$name")"
  done <"$expected" >"$manifest"
  touch "$set_dir/.complete"
fi
echo "$set_dir"
