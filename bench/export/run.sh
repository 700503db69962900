#!/usr/bin/env bash
# Export benchmark: kodal-cli export of one image of 100,000 files (a tree
# made by the scan benchmark's generator, catalogued with kodal-cli scan), in
# per-folder mode and as a single page. Reports files per second, pages and
# the size of the site, beside kodal-cli ls -R --tsv writing the same image
# as a plain listing (the least a listing of that image can cost).
#
#   bench/export/run.sh [rounds] [files] [folders]   build dir: $KODAL_BUILD_DIR or build/
#
# Defaults: 3 rounds, 100000 files in 1000 folders. Each command runs once to
# warm the cache, then the commands take turns; the best wall and CPU times
# are reported. Wall time includes the syncs that make the pages durable.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-3}
files=${2:-100000}
folders=${3:-1000}
cmake --build "$build" --target kodal-cli bench_scan_gentree kodal_resources >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d /tmp/kodal-export-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_scan_gentree" --files "$files" --folders "$folders" "$work/tree" >/dev/null
mkdir -p "$work/Images"
"$cli" scan "$work/tree" -o "$work/Images/bench.fsi.kvs" --no-autodiz --no-bbs

measure() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' bash -c "$1" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }

# Each run writes into an empty folder; removing the last run's site is not timed.
declare -A cmds=(
  [folders]="'$cli' export --image bench --images '$work/Images' --to '$work/out1'"
  [single]="'$cli' export --image bench --images '$work/Images' --to '$work/out2' --single-page"
  [ls]="'$cli' ls -R --tsv '$work/Images/bench.fsi.kvs' > '$work/listing.tsv'"
)
declare -A outs=([folders]="$work/out1" [single]="$work/out2" [ls]="$work/listing.tsv")
clear() { rm -rf "${outs[$1]}"; sync; }
order="ls folders single"
declare -A wall=() cpu=()
for c in $order; do
  clear "$c"
  bash -c "${cmds[$c]}" >/dev/null 2>&1 # warm-up
  wall[$c]=999999
  cpu[$c]=999999
done
for ((r = 0; r < rounds; r++)); do
  for c in $order; do
    clear "$c"
    read -r w u < <(measure "${cmds[$c]}")
    wall[$c]=$(min "${wall[$c]}" "$w")
    cpu[$c]=$(min "${cpu[$c]}" "$u")
  done
done

pages=$(find "$work/out1/Export/Files" -type f | wc -l)
site=$(du -sb "$work/out1/Export" | cut -f1)
single=$(du -sb "$work/out2/Export" | cut -f1)
listing=$(stat -c %s "$work/listing.tsv")
image=$(stat -c %s "$work/Images/bench.fsi.kvs")

echo
echo "== one image of $files files in $folders folders (image $image bytes) =="
printf '  %-34s %8s %8s %10s %10s %12s\n' "" "wall s" "cpu s" "wall/ls" "cpu/ls" "files/s"
for c in $order; do
  case $c in
    ls) label="kodal-cli ls -R --tsv > file" ;;
    folders) label="kodal-cli export (page per folder)" ;;
    single) label="kodal-cli export --single-page" ;;
  esac
  printf '  %-34s %8.3f %8.3f %10s %10s %12.0f\n' "$label" "${wall[$c]}" "${cpu[$c]}" \
    "$(ratio "${wall[$c]}" "${wall[ls]}")" "$(ratio "${cpu[$c]}" "${cpu[ls]}")" \
    "$(awk -v n="$files" -v t="${wall[$c]}" 'BEGIN { print (t > 0) ? n / t : 0 }')"
done
printf '  page per folder: %d pages, %d bytes (%.1f MB, %.0f bytes per file)\n' \
  "$pages" "$site" "$(awk -v b="$site" 'BEGIN { print b / 1e6 }')" \
  "$(awk -v b="$site" -v n="$files" 'BEGIN { print b / n }')"
printf '  single page: %d bytes (%.1f MB); listing: %d bytes\n' \
  "$single" "$(awk -v b="$single" 'BEGIN { print b / 1e6 }')" "$listing"
