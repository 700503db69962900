#!/usr/bin/env bash
# Listing benchmark: kodal-cli ls -R --tsv over an image of 1,000,000 files in
# 50,000 folders, against zstd -dc of the same listing compressed with zstd -3
# (what a user keeping plain listings would run). Goal: ls at most 2x zstd.
#   bench/catalog/run.sh [files] [folders]   (build dir: $KODAL_BUILD_DIR or build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
files=${1:-1000000}
folders=${2:-50000}
cmake --build "$build" --target bench_catalog_image kodal-cli >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_catalog_image" "$work/image.fsi.kvs" "$files" "$folders"
"$cli" ls "$work/image.fsi.kvs" -R --tsv >"$work/listing.tsv"
zstd -3 -q -f "$work/listing.tsv" -o "$work/listing.tsv.zst"

# CPU seconds (user + system), best of five; the wall clock is reported by hyperfine.
cpu() {
  local best=
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
    t=$(tail -1 "$work/time" | awk '{ print $1 + $2 }')
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b) ? a : b }')
  done
  echo "$best"
}
ls_cpu=$(cpu "$cli" ls "$work/image.fsi.kvs" -R --tsv)
load_cpu=$(cpu "$cli" ls "$work/image.fsi.kvs" "no such folder")
zstd_cpu=$(cpu zstd -dc "$work/listing.tsv.zst")
hyperfine --warmup 1 --runs 5 --style basic \
  "$cli ls $work/image.fsi.kvs -R --tsv" "zstd -dc $work/listing.tsv.zst" \
  --export-json "$work/h.json" >/dev/null
wall() { python3 -c "import json,sys; r=json.load(open('$work/h.json'))['results']; print('%.3f' % r[$1]['mean'])"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat <<REPORT
kodal-cli ls -R --tsv: $files files in $folders folders
  listing                 $(wc -l <"$work/listing.tsv") lines, $(stat -c %s "$work/listing.tsv") bytes
  image file              $(stat -c %s "$work/image.fsi.kvs") bytes; zstd -3 listing $(stat -c %s "$work/listing.tsv.zst") bytes
  CPU  ls -R --tsv        ${ls_cpu} s   (of which loading the image ${load_cpu} s)
  CPU  zstd -dc           ${zstd_cpu} s
  CPU  ratio              $(ratio "$ls_cpu" "$zstd_cpu")x      (goal <= 2)
  wall ls / zstd          $(wall 0) s / $(wall 1) s = $(ratio "$(wall 0)" "$(wall 1)")x
REPORT
