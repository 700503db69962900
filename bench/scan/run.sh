#!/usr/bin/env bash
# Scan benchmark: kodal-cli scan as a user runs it (the defaults: file times,
# ID3 tags and description files read, image saved) and with
# --no-autodiz --no-bbs beside it, against find -printf (the listing to beat) and updatedb.plocate (what a Linux
# user would run instead), side by side on warm caches, on /usr and on a
# generated tree of 1,000,000 empty files in about 1,000 folders. Also the
# image size against the same listing compressed by zstd -3, kodal-cli ls -R
# --tsv against zstd -dc of that listing, and the peak memory of a loaded image.
#
#   bench/scan/run.sh [rounds]        build dir: $KODAL_BUILD_DIR or build/
#   KODAL_BENCH_TREE=/path  reuse (or keep) the generated tree there
#   KODAL_BENCH_TREES="/a /b"  the trees to measure (default: /usr and the generated one)
#
# Every command runs once to warm the cache, then the commands take turns for
# the given number of rounds (default 5); the best wall time and the best CPU
# time (user + system) of each are reported. CPU time is the steadier figure
# on a busy machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
cmake --build "$build" --target kodal-cli bench_scan_gentree bench_scan_load >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d /tmp/kodal-scan-bench.XXXXXX)
tree=${KODAL_BENCH_TREE:-$work/tree}
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -d "$tree" ]; then
  echo "generating $tree ..."
  "$build/bin/bench_scan_gentree" --tags --files 1000000 --folders 1000 "$tree"
fi
trees=${KODAL_BENCH_TREES:-"/usr $tree"}

# seconds of wall and CPU time of one command: "wall cpu"
measure() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' bash -c "$1" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

has_ls=0
if "$cli" ls --help >/dev/null 2>&1; then has_ls=1; fi

for t in $trees; do
  name=$(basename "$t")
  image="$work/$name.fsi.kvs"
  db="$work/$name.plocate.db"
  declare -A cmds=(
    [find]="find '$t' -printf '%P\t%s\t%T@\n'"
    [kodal]="'$cli' scan '$t' -o '$image'"
    [flags]="'$cli' scan '$t' -o '$image.flags' --no-autodiz --no-bbs"
    [updatedb]="updatedb.plocate -U '$t' -o '$db' -l 0"
  )
  declare -A wall=() cpu=()
  for c in find kodal flags updatedb; do
    bash -c "${cmds[$c]}" >/dev/null 2>&1 # warm-up
    wall[$c]=999999
    cpu[$c]=999999
  done
  for ((r = 0; r < rounds; r++)); do
    for c in find kodal flags updatedb; do
      read -r w u < <(measure "${cmds[$c]}")
      wall[$c]=$(awk -v a="${wall[$c]}" -v b="$w" 'BEGIN { print (b < a) ? b : a }')
      cpu[$c]=$(awk -v a="${cpu[$c]}" -v b="$u" 'BEGIN { print (b < a) ? b : a }')
    done
  done
  entries=$("$cli" scan "$t" -o "$image" | sed 's/.*: //; s/ in .*//')

  # Size: the same listing as find prints, compressed by zstd -3.
  find "$t" -printf '%P\t%s\t%T@\n' >"$work/$name.listing"
  zstd -3 -q -f "$work/$name.listing" -o "$work/$name.listing.zst"
  image_bytes=$(stat -c %s "$image")
  zst_bytes=$(stat -c %s "$work/$name.listing.zst")
  listing_bytes=$(stat -c %s "$work/$name.listing")

  echo
  echo "== $t ($entries) =="
  printf '  %-34s %8s %8s %10s %10s\n' "" "wall s" "cpu s" "wall/find" "cpu/find"
  for c in find kodal flags updatedb; do
    case $c in
      find) label="find -printf '%P\t%s\t%T@\n'" ;;
      kodal) label="kodal-cli scan (defaults, saved)" ;;
      flags) label="  --no-autodiz --no-bbs" ;;
      updatedb) label="updatedb.plocate -l 0" ;;
    esac
    printf '  %-34s %8.3f %8.3f %10s %10s\n' "$label" "${wall[$c]}" "${cpu[$c]}" \
      "$(ratio "${wall[$c]}" "${wall[find]}")" "$(ratio "${cpu[$c]}" "${cpu[find]}")"
  done
  echo "  goal: kodal-cli scan <= 1.00 x find"
  printf '  image %d bytes, listing %d bytes, listing zstd -3 %d bytes: image/zstd = %s (goal <= 1)\n' \
    "$image_bytes" "$listing_bytes" "$zst_bytes" "$(ratio "$image_bytes" "$zst_bytes")"

  if [ "$t" = "$tree" ]; then
    load=$("$build/bin/bench_scan_load" "$image")
    peak=$(grep '^peak_rss_kib=' <<<"$load" | cut -d= -f2)
    load_s=$(grep '^load_s=' <<<"$load" | cut -d= -f2)
    rss=$(grep '^rss_kib=' <<<"$load" | cut -d= -f2)
    printf '  loaded image: peak RSS %d MiB (%d MiB once loaded), load %s s (goal <= 100 MB)\n' \
      $((peak / 1024)) $((rss / 1024)) "$load_s"
    if [ $has_ls = 1 ]; then
      ls_cmd="'$cli' ls -R --tsv '$image'"
      zcat_cmd="zstd -dc '$work/$name.listing.zst'"
      bash -c "$ls_cmd" >/dev/null 2>&1
      best_ls=999999 best_zcat=999999
      for ((r = 0; r < rounds; r++)); do
        read -r w _ < <(measure "$ls_cmd")
        best_ls=$(awk -v a="$best_ls" -v b="$w" 'BEGIN { print (b < a) ? b : a }')
        read -r w _ < <(measure "$zcat_cmd")
        best_zcat=$(awk -v a="$best_zcat" -v b="$w" 'BEGIN { print (b < a) ? b : a }')
      done
      /usr/bin/time -o "$work/time" -f '%M' bash -c "$ls_cmd" >/dev/null 2>&1
      ls_peak=$(tail -1 "$work/time")
      printf '  kodal-cli ls -R --tsv %.3f s, zstd -dc listing %.3f s: ratio %s (goal <= 2); ls peak RSS %d MiB\n' \
        "$best_ls" "$best_zcat" "$(ratio "$best_ls" "$best_zcat")" $((ls_peak / 1024))
    else
      echo "  kodal-cli ls: not available in this build"
    fi
  fi
  unset cmds wall cpu
done
