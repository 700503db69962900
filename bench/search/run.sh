#!/usr/bin/env bash
# Search benchmark: a generated tree of 1,000,000 files (bench/scan's
# generator, 100 top folders of 10,000 files each) catalogued as 100 images,
# one per top folder, with kodal-cli scan. Three patterns: a rare name (a few
# hits), a common extension, a glob mask. Side by side, on warm caches:
#   kodal-cli search          images loaded from disk, every hit printed
#   engine over loaded images the search window's case (bench_search_loaded)
#   zstd -dc LISTING.zst | grep   the same listing (path, size, time) compressed
#   grep LISTING              the plain listing
#   plocate -d DB1:...:DB100  one database per top folder, from the same trees
#                             (and, for reference, one database for the whole tree)
# grep takes -F for plain patterns; the glob runs as the equivalent regex.
# Kodal ignores letter case, grep and plocate here do not.
#   search window             from pressing Search to the last row drawn
#                             (bench_search_window), against the engine alone
# Goals: kodal-cli search <= 1.5 x zstd|grep, engine over loaded images <= 1 x grep,
# search window <= 1.5 x the engine alone.
#
#   bench/search/run.sh [rounds]          build dir: $KODAL_BUILD_DIR or build/
#   KODAL_BENCH_SEARCH_DIR=/path  keep (or reuse) the tree, images and listings there
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
cmake --build "$build" --target kodal-cli bench_scan_gentree bench_search_loaded bench_search_window >/dev/null
cli="$build/bin/kodal-cli"
loaded="$build/bin/bench_search_loaded"
window="$build/bin/bench_search_window"
if [ -n "${KODAL_BENCH_SEARCH_DIR:-}" ]; then
  work=$KODAL_BENCH_SEARCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/kodal-search-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
tree=$work/tree
images=$work/Images
dbs=$work/plocate
listing=$work/listing.txt

if [ ! -d "$tree" ]; then
  echo "generating $tree ..."
  "$build/bin/bench_scan_gentree" "$tree" 1000000 10000
fi
if [ ! -f "$listing.zst" ]; then
  echo "cataloguing 100 images, 100 plocate databases and the listing ..."
  rm -rf "$images" "$dbs"
  mkdir -p "$images" "$dbs"
  : >"$listing"
  i=0
  for d in "$tree"/*/; do
    i=$((i + 1))
    n=$(printf 'img%03d' "$i")
    "$cli" scan "$d" -o "$images/$n.fsi.kvs" --no-autodiz --no-bbs >/dev/null
    updatedb.plocate -U "${d%/}" -o "$dbs/$n.db" -l 0
    find "${d%/}" -mindepth 1 -printf "$n/%P\t%s\t%TY-%Tm-%Td %TH:%TM\n" >>"$listing"
  done
  zstd -3 -q -f "$listing" -o "$listing.zst"
  # For reference: one plocate database over the whole tree.
  updatedb.plocate -U "$tree" -o "$work/all.plocate.db" -l 0
fi
dblist=$(ls "$dbs"/*.db | paste -sd:)
files=$(wc -l <"$listing")

# A rare name: seven letters and digits from the middle of one file's name.
rare=$(awk -F'\t' -v n=$((files / 2)) 'NR >= n && $1 ~ /\.[a-z0-9]+$/ {
  k = split($1, p, "/"); b = p[k]; sub(/\.[^.]*$/, "", b); s = substr(b, 2, 7);
  if (length(s) == 7 && s !~ /[^A-Za-z0-9]/) { print s; exit } }' "$listing")

# name | kodal pattern | how | grep options | grep pattern | plocate pattern
cases=(
  "rare name|$rare|word|-F|$rare|$rare"
  "common extension|*.mp3|mask|-F|.mp3|*.mp3"
  "glob mask|*a?b*.jpg|mask|-G|a.b[^/]*\\.jpg|*a?b*.jpg"
)

# "wall cpu" of a shell command: the best wall time over the rounds (after one
# warm-up run) and the mean CPU time (user + system). On a busy machine the
# CPU time is the steadier figure; on an idle one the wall time counts, and a
# pipe such as zstd | grep has two cores to itself there. Output goes to a pipe
# (grep stops at its first hit when it writes to /dev/null).
measure() {
  hyperfine -i --shell=bash --style none --output=pipe --warmup 1 --runs "$rounds" --export-csv "$work/t.csv" \
    "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.4f %.4f\n", $7, $5 + $6 }' "$work/t.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
q() { printf '%q' "$1"; }

echo
echo "search benchmark: $files listing lines (files and folders) in 100 images, best wall time"
echo "and mean CPU time of $rounds runs, seconds"
printf '  %-17s %-15s %-15s %-15s %-15s %-15s\n' "" "kodal-cli" "zstd|grep" "engine" "grep" "plocate"
for c in "${cases[@]}"; do
  IFS='|' read -r name kpat how gopt gpat ppat <<<"$c"
  k_cmd="$(q "$cli") search $(q "$kpat") --images $(q "$images") --how $how"
  z_cmd="zstd -dc $(q "$listing.zst") | grep $gopt -e $(q "$gpat")"
  g_cmd="grep $gopt -e $(q "$gpat") $(q "$listing")"
  p_cmd="plocate -d $(q "$dblist") $(q "$ppat")"
  p1_cmd="plocate -d $(q "$work/all.plocate.db") $(q "$ppat")"
  read -r kw kc < <(measure "$k_cmd")
  read -r zw zc < <(measure "$z_cmd")
  read -r gw gc < <(measure "$g_cmd")
  read -r pw pc < <(measure "$p_cmd")
  read -r p1w p1c < <(measure "$p1_cmd")
  eng=$("$loaded" "$images" "$kpat" "$how" "$rounds")
  get() { sed -n "s/^$1=//p" <<<"$eng"; }
  ew=$(get count_s)
  ec=$(get count_cpu_s)
  rw=$(get rows_s)
  rc=$(get rows_cpu_s)
  hits_k=$(get hits)
  hits_g=$( (bash -c "$g_cmd" || true) | wc -l)
  hits_p=$( (bash -c "$p_cmd" || true) | wc -l)
  echo
  printf '  %-17s %-15s %-15s %-15s %-15s %-15s\n' "$name" "$kw / $kc" "$zw / $zc" "$ew / $ec" \
    "$gw / $gc" "$pw / $pc"
  printf '  %-17s hits: kodal %s, grep %s, plocate %s; engine with result rows %s / %s\n' "" \
    "$hits_k" "$hits_g" "$hits_p" "$rw" "$rc"
  printf '  %-17s kodal-cli / zstd|grep  %s wall, %s cpu   (goal <= 1.5)\n' "" \
    "$(ratio "$kw" "$zw")" "$(ratio "$kc" "$zc")"
  printf '  %-17s engine / grep          %s wall, %s cpu   (goal <= 1.0; with rows %s, %s)\n' "" \
    "$(ratio "$ew" "$gw")" "$(ratio "$ec" "$gc")" "$(ratio "$rw" "$gw")" "$(ratio "$rc" "$gc")"
  printf '  %-17s plocate / kodal-cli    %s wall; plocate / engine %s wall\n' "" \
    "$(ratio "$pw" "$kw")" "$(ratio "$pw" "$ew")"
  printf '  %-17s plocate, one database for the whole tree: %s / %s; / kodal-cli %s, / engine %s wall\n' \
    "" "$p1w" "$p1c" "$(ratio "$p1w" "$kw")" "$(ratio "$p1w" "$ew")"
done
echo
echo "  kodal-cli = search from disk with every hit printed; engine = search over the images"
echo "  already loaded (hits only counted; with rows = the rows the window lists); patterns:"
echo "  rare \"$rare\" as part of a word, *.mp3 and *a?b*.jpg as masks."

# The search window over the same loaded images; and one list of every file
# (the mask "*") for the list's size and its sorts.
echo
echo "search window: pressing Search to the last row drawn, best of $rounds, seconds (wall / cpu)"
for c in "${cases[@]:0:2}" "every file|*|mask|||"; do
  IFS='|' read -r name kpat how _ <<<"$c"
  win=$(QT_QPA_PLATFORM=offscreen "$window" "$images" "$kpat" "$how" "$rounds" 2>/dev/null)
  w() { sed -n "s/^$1=//p" <<<"$win"; }
  printf '  %-17s rows %s: window %s / %s, engine %s / %s; window / engine %s wall, %s cpu (goal <= 1.5)\n' \
    "$name" "$(w rows)" "$(w window_s)" "$(w window_cpu_s)" "$(w engine_s)" "$(w engine_cpu_s)" \
    "$(ratio "$(w window_s)" "$(w engine_s)")" "$(ratio "$(w window_cpu_s)" "$(w engine_cpu_s)")"
  printf '  %-17s sort by Path %s / %s, by Size %s / %s (goal <= 1 s)\n' "" \
    "$(w sort_path_s)" "$(w sort_path_cpu_s)" "$(w sort_size_s)" "$(w sort_size_cpu_s)"
done
