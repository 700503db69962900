#!/usr/bin/env bash
# Speed at collection scale: the five measures of a large collection, each
# against what a user would run instead, side by side in one run.
#
#   1. kodal-cli scan of a generated 1,000,000-file tree (11 % ".mp3" files
#      with ID3v1 tags), with the defaults and with --no-autodiz --no-bbs,
#      against find -printf '%P\t%s\t%T@\n'
#   2. image size of /usr (defaults) against zstd -3 of find's listing
#   3. kodal-cli search of a rare name over 100 images (a 1,000,000-file tree,
#      one image per top folder) against zstd -dc of the 100 listings | grep -F
#   4. the same search against plocate over one database of the whole tree
#   5. start-up (Images_LoadAll) of 1,000 generated images holding
#      10,000,000 files: wall, CPU, resident memory per file beyond names
#
# The compared commands take turns (A, B, A, B ...) for the given number of
# rounds after one warm-up run each; every figure is the median over the
# rounds with its spread (lowest..highest). Ratios are medians of the ratios
# of each round, so a busy moment weighs on both sides of a ratio.
#
#   bench/collection/run.sh [rounds]     build dir: $KODAL_BUILD_DIR or build/
#   KODAL_BENCH_TREE=/path          the tagged 1,000,000-file tree (made there when missing)
#   KODAL_BENCH_SEARCH_DIR=/path    bench/search's tree and listings (made when missing)
#   KODAL_BENCH_STARTUP_DIR=/path   the generated Images folder (made when missing)
#   KODAL_BENCH_ROWS="1 2 3 4 5"    the rows to measure
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
rows=${KODAL_BENCH_ROWS:-"1 2 3 4 5"}
case $rounds in '' | *[!0-9]*) echo "usage: $0 [rounds]" >&2; exit 2 ;; esac
cmake --build "$build" --target kodal-cli bench_scan_gentree bench_startup >/dev/null
work=$(mktemp -d /tmp/kodal-collection-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A copy of the programs: a build during the run does not change what is measured.
mkdir -p "$work/bin"
cp "$build"/bin/{kodal-cli,bench_scan_gentree,bench_startup} "$build"/bin/lib*.so* "$work/bin/"
cli="$work/bin/kodal-cli"
tree=${KODAL_BENCH_TREE:-$work/tree}
search=${KODAL_BENCH_SEARCH_DIR:-$work/search}
startup=${KODAL_BENCH_STARTUP_DIR:-$work/startup}

# "wall cpu" seconds of one command (to the millisecond), its output thrown away.
measure() {
  local TIMEFORMAT='%3R %3U %3S'
  { time bash -c "$1" >/dev/null 2>&1; } 2>"$work/time" || true
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' "$work/time"
}
# median and spread of numbers on stdin: "median low high"
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'; }
show() { read -r m lo hi <<<"$1"; printf '%s (%s..%s)' "$m" "$lo" "$hi"; }

# Runs the named commands interleaved; leaves per-round times in
# $work/NAME.wall and $work/NAME.cpu.
interleave() {
  local -n commands=$1
  local name
  for name in "${!commands[@]}"; do
    bash -c "${commands[$name]}" >/dev/null 2>&1 || true
    : >"$work/$name.wall"
    : >"$work/$name.cpu"
  done
  for ((r = 0; r < rounds; r++)); do
    for name in $(printf '%s\n' "${!commands[@]}" | sort); do
      read -r w c < <(measure "${commands[$name]}")
      echo "$w" >>"$work/$name.wall"
      echo "$c" >>"$work/$name.cpu"
    done
  done
}
# Per-round ratios a/b of one column (wall or cpu), as "median low high".
ratios() { paste "$work/$1.$3" "$work/$2.$3" | awk '$2 > 0 { print $1 / $2 }' | stats; }
column() { stats <"$work/$1.$2"; }

echo "collection benchmark, $rounds rounds, $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(figures: median (lowest..highest) of the rounds, seconds)"

for row in $rows; do
  case $row in
  1)
    if [ ! -d "$tree" ]; then
      echo "generating $tree ..."
      "$work/bin/bench_scan_gentree" --tags --files 1000000 --folders 1000 "$tree" >/dev/null
    fi
    declare -A scan=(
      [a_find]="find '$tree' -printf '%P\t%s\t%T@\n'"
      [b_kodal]="'$cli' scan '$tree' -o '$work/t.fsi.kvs'"
      [c_flags]="'$cli' scan '$tree' -o '$work/f.fsi.kvs' --no-autodiz --no-bbs"
    )
    interleave scan
    echo
    echo "1. scan of the 1,000,000-file tree ($(find "$tree" -name '*.mp3' | wc -l) .mp3 files)"
    printf '   %-40s wall %-26s cpu %s\n' "find -printf" "$(show "$(column a_find wall)")" "$(show "$(column a_find cpu)")"
    printf '   %-40s wall %-26s cpu %s\n' "kodal-cli scan (defaults)" "$(show "$(column b_kodal wall)")" "$(show "$(column b_kodal cpu)")"
    printf '   %-40s wall %-26s cpu %s\n' "kodal-cli scan --no-autodiz --no-bbs" "$(show "$(column c_flags wall)")" "$(show "$(column c_flags cpu)")"
    printf '   defaults / find: wall %s, cpu %s   (goal <= 0.9)\n' "$(show "$(ratios b_kodal a_find wall)")" "$(show "$(ratios b_kodal a_find cpu)")"
    printf '   flags / find:    wall %s, cpu %s\n' "$(show "$(ratios c_flags a_find wall)")" "$(show "$(ratios c_flags a_find cpu)")"
    ;;
  2)
    "$cli" scan /usr -o "$work/usr.fsi.kvs" >/dev/null 2>&1 || true
    "$cli" scan /usr -o "$work/usr-flags.fsi.kvs" --no-autodiz --no-bbs >/dev/null 2>&1 || true
    find /usr -printf '%P\t%s\t%T@\n' 2>/dev/null | zstd -3 -q -c >"$work/usr.listing.zst"
    image=$(stat -c %s "$work/usr.fsi.kvs")
    flags=$(stat -c %s "$work/usr-flags.fsi.kvs")
    zst=$(stat -c %s "$work/usr.listing.zst")
    echo
    echo "2. image size of /usr"
    printf '   image %d bytes (%d with --no-autodiz --no-bbs), listing zstd -3 %d bytes\n' "$image" "$flags" "$zst"
    printf '   image / zstd -3: %s (%s without descriptions)   (goal <= 0.9)\n' \
      "$(awk -v a="$image" -v b="$zst" 'BEGIN { printf "%.3f", a / b }')" \
      "$(awk -v a="$flags" -v b="$zst" 'BEGIN { printf "%.3f", a / b }')"
    ;;
  3 | 4)
    [[ " $rows " == *" 3 "* && $row == 4 ]] && continue # measured with row 3
    if [ ! -f "$search/listing.txt.zst" ]; then
      KODAL_BENCH_SEARCH_DIR=$search "$top/bench/search/run.sh" 1 >/dev/null
    fi
    # Images of this build (the index and the levels it writes).
    images=$work/Images
    mkdir -p "$images"
    i=0
    for d in "$search"/tree/*/; do
      i=$((i + 1))
      "$cli" scan "$d" -o "$images/$(printf 'img%03d' "$i").fsi.kvs" --no-autodiz --no-bbs >/dev/null
    done
    files=$(wc -l <"$search/listing.txt")
    rare=$(awk -F'\t' -v n=$((files / 2)) 'NR >= n && $1 ~ /\.[a-z0-9]+$/ {
      k = split($1, p, "/"); b = p[k]; sub(/\.[^.]*$/, "", b); s = substr(b, 2, 7);
      if (length(s) == 7 && s !~ /[^A-Za-z0-9]/) { print s; exit } }' "$search/listing.txt")
    declare -A find_rare=(
      [a_kodal]="'$cli' search '$rare' --images '$images' --how word | cat"
      [b_zgrep]="zstd -dc '$search/listing.txt.zst' | grep -F -e '$rare' | cat"
      [c_plocate]="plocate -d '$search/all.plocate.db' '$rare' | cat"
    )
    interleave find_rare
    hits_k=$("$cli" search "$rare" --images "$images" --how word | wc -l)
    hits_g=$(zstd -dc "$search/listing.txt.zst" | grep -cF -e "$rare" || true)
    # Images whose section table names the name index (id 12).
    indexed=0
    for f in "$images"/*.fsi.kvs; do
      n=$(od -An -tu4 -j20 -N4 "$f" | tr -d ' ')
      for ((k = 0; k < n; k++)); do
        if [ "$(od -An -tu4 -j$((48 + 40 * k)) -N4 "$f" | tr -d ' ')" = 12 ]; then indexed=$((indexed + 1)); fi
      done
    done
    echo
    echo "3./4. rare name \"$rare\" over 100 images ($files listing lines; hits: kodal $hits_k, grep $hits_g;"
    echo "      images with a name index: $indexed of 100)"
    printf '   %-40s wall %-26s cpu %s\n' "kodal-cli search" "$(show "$(column a_kodal wall)")" "$(show "$(column a_kodal cpu)")"
    printf '   %-40s wall %-26s cpu %s\n' "zstd -dc listings | grep -F" "$(show "$(column b_zgrep wall)")" "$(show "$(column b_zgrep cpu)")"
    printf '   %-40s wall %-26s cpu %s\n' "plocate, one database" "$(show "$(column c_plocate wall)")" "$(show "$(column c_plocate cpu)")"
    printf '   kodal / zstd|grep: wall %s, cpu %s   (goal <= 0.5)\n' "$(show "$(ratios a_kodal b_zgrep wall)")" "$(show "$(ratios a_kodal b_zgrep cpu)")"
    printf '   kodal / plocate:   wall %s, cpu %s   (goal <= 3, stretch <= 1)\n' "$(show "$(ratios a_kodal c_plocate wall)")" "$(show "$(ratios a_kodal c_plocate cpu)")"
    ;;
  5)
    if [ ! -d "$startup/Images" ]; then
      echo "generating 1,000 images of 10,000 files in $startup ..."
      "$work/bin/bench_startup" make --images 1000 --files 10000000 "$startup/Images" >/dev/null
    fi
    # Loaded ahead on two threads (the default) and one image after the other, in turn.
    : >"$work/ahead.txt"
    : >"$work/inturn.txt"
    for ((r = 0; r < rounds; r++)); do
      "$work/bin/bench_startup" load "$startup/Images" >>"$work/ahead.txt"
      "$work/bin/bench_startup" load --in-turn "$startup/Images" >>"$work/inturn.txt"
    done
    get() { sed -n "s/^$2=//p" "$work/$1.txt" | stats; }
    echo
    echo "5. start-up: Images_LoadAll of $(sed -n 's/^images=//p' "$work/ahead.txt" | head -1) images," \
      "$(sed -n 's/^files=//p' "$work/ahead.txt" | head -1) files"
    for how in ahead inturn; do
      printf '   %-24s wall %s s, cpu %s s   (goal <= 1.5 s)\n' "$how:" "$(show "$(get $how wall_s)")" "$(show "$(get $how cpu_s)")"
    done
    printf '   resident growth %s KiB, beyond names %s bytes per file   (goal <= 70)\n' \
      "$(show "$(get ahead rss_kib)")" "$(show "$(get ahead bytes_per_file_beyond_names)")"
    printf '   longest time without a splash update %s s\n' "$(show "$(get ahead splash_gap_s)")"
    ;;
  *)
    echo "unknown row $row" >&2
    exit 2
    ;;
  esac
done
