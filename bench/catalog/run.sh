#!/usr/bin/env bash
# Listing benchmark: kodal-cli ls over an image of 1,000,000 files in 50,000
# folders (one in ten with a description of two lines). Two goals:
#   - peak memory of a process that loads the image and lists it
#     (kodal-cli ls IMAGE): at most 100 MB;
#   - kodal-cli ls -R --tsv: at most 2x zstd -dc of the same listing (path,
#     size, time per line) compressed with zstd -3, what a user keeping plain
#     listings would run.
#   bench/catalog/run.sh [files] [folders] [runs]   (build dir: $KODAL_BUILD_DIR or build/)
# Wall times are hyperfine's (mean and best); CPU times (user + system, the
# steadier figure on a busy machine: run under chrt -f 1 there) are the mean
# over the same runs. kodal-cli loads large images on two threads, so its
# CPU time is above its wall time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
files=${1:-1000000}
folders=${2:-50000}
runs=${3:-10}
cmake --build "$build" --target bench_catalog_image kodal-cli >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

image="$work/image.fsi.kvs"
"$build/bin/bench_catalog_image" --files "$files" --folders "$folders" "$image"
"$cli" ls "$image" -R --tsv >"$work/listing.tsv"
# The same files as path, size and time per line.
awk -F'\t' '$1 == "f" { print $4 "\t" $2 "\t" $3 }' "$work/listing.tsv" >"$work/listing.txt"
zstd -3 -q -f "$work/listing.txt" -o "$work/listing.txt.zst"

load_avg=$(cut -d' ' -f1 /proc/loadavg)
peak() {
  /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/peak"
}
ls_peak=$(peak "$cli" ls "$image")
lsr_peak=$(peak "$cli" ls "$image" -R --tsv)

hyperfine -N --warmup 2 --runs "$runs" --style basic \
  "$cli ls $image -R --tsv" "zstd -dc $work/listing.txt.zst" "$cli ls $image nosuchfolder" \
  --ignore-failure --export-json "$work/h.json" >/dev/null 2>&1
field() { python3 -c "import json; r=json.load(open('$work/h.json'))['results'][$1]; print('%.3f' % ($2))"; }
mean() { field "$1" "r['mean']"; }
best() { field "$1" "min(r['times'])"; }
cpu() { field "$1" "r['user'] + r['system']"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB (%.1f MB)", k / 1024, k * 1.024 / 1000 }'; }

cat <<REPORT
kodal-cli ls: $files files in $folders folders (load average before: $load_avg; 2 cores)
  image file              $(stat -c %s "$image") bytes
  listing (path, size, time)  $(wc -l <"$work/listing.txt") lines, $(stat -c %s "$work/listing.txt") bytes, zstd -3 $(stat -c %s "$work/listing.txt.zst") bytes
  peak memory  ls IMAGE          $(mib "$ls_peak")      (goal <= 100 MB)
  peak memory  ls -R --tsv IMAGE $(mib "$lsr_peak")
                          wall mean   wall best   cpu mean
  ls -R --tsv             $(mean 0) s     $(best 0) s     $(cpu 0) s
  zstd -dc listing        $(mean 1) s     $(best 1) s     $(cpu 1) s
  loading alone           $(mean 2) s     $(best 2) s     $(cpu 2) s
  ls -R --tsv / zstd -dc  $(ratio "$(mean 0)" "$(mean 1)")x        $(ratio "$(best 0)" "$(best 1)")x        $(ratio "$(cpu 0)" "$(cpu 1)")x    (goal <= 2)
REPORT
