#!/usr/bin/env bash
# Store library benchmark: an image of 1,000,000 files in 50,000 folders,
# built the way the scanner builds one, then saved and loaded (each load in a
# fresh process). Compared with reading the file into memory and with the same
# listing (path, size, time per line) compressed by zstd -3.
#   bench/store/run.sh [files] [folders]     (build dir: $KODAL_BUILD_DIR or build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
files=${1:-1000000}
folders=${2:-50000}
cmake --build "$build" --target bench_kvs_image >/dev/null
bin="$build/bin/bench_kvs_image"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load_avg=$(cut -d' ' -f1 /proc/loadavg)
"$bin" build --files "$files" --folders "$folders" "$work/image.fsi.kvs" "$work/listing.txt" >"$work/build.txt"
for i in 1 2 3; do
  "$bin" load "$work/image.fsi.kvs" >"$work/load$i.txt"
done
zstd_start=$(date +%s.%N)
zstd -3 -q -f "$work/listing.txt" -o "$work/listing.txt.zst"
zstd_end=$(date +%s.%N)

get() { grep "^$2=" "$1" | head -1 | cut -d= -f2; }
best() { for i in 1 2 3; do get "$work/load$i.txt" "$1"; done | sort -g | head -1; }
build_s=$(get "$work/build.txt" build_s)
save_s=$(get "$work/build.txt" save_s)
build_cpu=$(get "$work/build.txt" build_cpu_s)
save_cpu=$(get "$work/build.txt" save_cpu_s)
load_s=$(best load_s)
read_s=$(best read_s)
load_cpu=$(best load_cpu_s)
read_cpu=$(best read_cpu_s)
per_file=$(best bytes_per_file_beyond_names)
resident=$(best resident_bytes)
file_bytes=$(stat -c %s "$work/image.fsi.kvs")
listing_bytes=$(stat -c %s "$work/listing.txt")
zst_bytes=$(stat -c %s "$work/listing.txt.zst")
zstd_s=$(awk -v a="$zstd_start" -v b="$zstd_end" 'BEGIN { printf "%.2f", b - a }')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

cat <<REPORT
kvs image benchmark: $files files in $folders folders ($(get "$work/build.txt" nodes) nodes)
  load average before the run  $load_avg (2 cores here: above 2, wall times are inflated; see cpu)
                               wall          cpu
  build (scanner calls)        ${build_s} s     ${build_cpu} s
  save                         ${save_s} s     ${save_cpu} s     (goal < 0.5 s)
  load (best of 3)             ${load_s} s     ${load_cpu} s     (goal < 0.5 s)
  read the file into memory    ${read_s} s    ${read_cpu} s
  load / read                  $(ratio "$load_s" "$read_s")x
  loaded database (resident)   $((resident / 1048576)) MiB
  per file object beyond names ${per_file} bytes     (goal <= 80)
  image file                   ${file_bytes} bytes
  listing (path, size, time)   ${listing_bytes} bytes
  listing, zstd -3             ${zst_bytes} bytes (zstd took ${zstd_s} s)
  image / zstd -3 listing      $(ratio "$file_bytes" "$zst_bytes")        (goal <= 1)
REPORT
