#!/usr/bin/env bash
# Duplicates across a collection, side by side in one run:
#   kodal-cli duplicates over 100 images holding 1,000,000 files, name and
#   size alike: a generated tree of 10,000 files per top folder (files of up
#   to 1 MiB, sparse), one image per top folder, and of those 100 images
#   KODAL_BENCH_BACKUPS (default 20) are backup discs, images of the first top
#   folders again (20: 200,000 files that have a copy; 0: no copies at all)
# against what a user would run over plain listings of the same discs:
#   zstd -dc of the 100 listings (name TAB size per file) | sort | uniq -d
# Goal: <= 1.5 x in wall time. Memory: the peak resident size of the
# duplicates run less that of the same run with --min-size above every file
# (images loaded, no candidates), per file; goal <= 40 bytes.
# The commands take turns for the given rounds after one warm-up each;
# ratios are medians of each round's ratios.
#
#   bench/duplicates/run.sh [rounds]      (default 5)
#   KODAL_BUILD_DIR (default build/)
#   KODAL_BENCH_DUPLICATES_DIR=/path  keep (or reuse) the tree, images and listings there
#   KODAL_BENCH_BACKUPS=N             backup discs among the 100 images (0..50, default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
backups=${KODAL_BENCH_BACKUPS:-20}
case $rounds in '' | *[!0-9]*) echo "usage: $0 [rounds]" >&2; exit 2 ;; esac
case $backups in '' | *[!0-9]*) echo "KODAL_BENCH_BACKUPS: a number of discs" >&2; exit 2 ;; esac
[ "$backups" -le 50 ] || { echo "KODAL_BENCH_BACKUPS: at most 50" >&2; exit 2; }
discs=$((100 - backups))
cmake --build "$build" --target kodal-cli bench_scan_gentree >/dev/null
if [ -n "${KODAL_BENCH_DUPLICATES_DIR:-}" ]; then
  work=$KODAL_BENCH_DUPLICATES_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/kodal-duplicates-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
# A copy of the programs: a build during the run does not change what is measured.
mkdir -p "$work/bin"
cp "$build"/bin/{kodal-cli,bench_scan_gentree} "$build"/bin/lib*.so* "$work/bin/"
cli="$work/bin/kodal-cli"
tree=$work/tree
images=$work/Images
listings=$work/listings

if [ "$(cat "$work/made-for" 2>/dev/null)" != "$backups" ]; then
  rm -rf "$tree" "$work/listed"
  echo "generating $tree ..."
  "$work/bin/bench_scan_gentree" --files $((discs * 10000)) --folders $((discs * discs)) --sizes "$tree" >/dev/null
  echo "$backups" >"$work/made-for"
fi
if [ ! -f "$work/listed" ]; then
  echo "cataloguing 100 images and their listings ..."
  rm -rf "$images" "$listings"
  mkdir -p "$images" "$listings"
  tops=("$tree"/*/)
  i=0
  for d in "${tops[@]}" "${tops[@]:0:backups}"; do
    i=$((i + 1))
    n=$(printf 'img%03d' "$i")
    "$cli" scan "$d" -o "$images/$n.fsi.kvs" --no-autodiz --no-bbs >/dev/null
    find "${d%/}" -mindepth 1 -type f -printf '%f\t%s\n' | zstd -3 -q -o "$listings/$n.zst"
  done
  touch "$work/listed"
fi
files=$(zstd -dc "$listings"/*.zst | wc -l)

# "wall cpu" of one command, its output thrown away.
measure() {
  local TIMEFORMAT='%3R %3U %3S'
  { time bash -c "$1" >/dev/null 2>&1; } 2>"$work/time" || true
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f..%.2f)", m, v[1], v[NR] }'; }
peak_kb() { /usr/bin/time -f '%M' bash -c "$1 >/dev/null 2>&1" 2>&1 >/dev/null | tail -1; }

kodal="'$cli' duplicates --images '$images' --min-size 1"
plain="zstd -dc '$listings'/*.zst | sort | uniq -d"
for c in "$kodal" "$plain"; do bash -c "$c" >/dev/null 2>&1 || true; done
: >"$work/rows"
for _ in $(seq "$rounds"); do
  read -r kw kc <<<"$(measure "$kodal")"
  read -r pw pc <<<"$(measure "$plain")"
  echo "$kw $kc $pw $pc" >>"$work/rows"
done
col() { awk -v c="$1" '{ print $c }' "$work/rows" | median; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/rows" | median; }
with=$(peak_kb "'$cli' duplicates --images '$images' --min-size 1")
without=$(peak_kb "'$cli' duplicates --images '$images' --min-size 1000000000000")
groups=$("$cli" duplicates --images "$images" --min-size 1 | tail -1)
echo "files: $files in 100 images ($backups backup discs), rounds: $rounds; $groups"
echo "kodal-cli duplicates   wall $(col 1) s  cpu $(col 2) s"
echo "zstd | sort | uniq -d  wall $(col 3) s  cpu $(col 4) s"
echo "ratio                  wall $(ratio 1 3)  cpu $(ratio 2 4)  (goal <= 1.5)"
echo "peak memory: $with KB, images loaded only: $without KB;" \
  "$(awk -v a="$with" -v b="$without" -v f="$files" 'BEGIN { printf "%.1f", (a - b) * 1024 / f }') bytes per file (goal <= 40)"
