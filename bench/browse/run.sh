#!/usr/bin/env bash
# Content list benchmark: a folder of 1,000,000 files and one of 100,000 in a
# loaded image, opened in the main window's list (report and icon styles).
# Goals:
#   - time until the list is shown <= 2x kodal-cli ls IMAGE FOLDER --tsv
#     (which also loads the image: the listing alone is printed beside it);
#   - sorting 1,000,000 rows by size <= 1 s;
#   - heap added by the list <= 16 bytes per row.
#   bench/browse/run.sh [runs]   (build dir: $KODAL_BUILD_DIR or build/)
# Best of the runs, wall and processor time (user + system, the steadier
# figure on a busy machine).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
runs=${1:-5}
cmake --build "$build" --target bench_browse bench_catalog_image kodal-cli >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Best (lowest) of the runs of a command, wall and cpu seconds.
best_time() {
  local best_w=999999 best_c=999999
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>&1 || true
    read -r w u s < <(tail -1 "$work/t")
    best_w=$(awk -v a="$best_w" -v b="$w" 'BEGIN { print (b < a) ? b : a }')
    best_c=$(awk -v a="$best_c" -v b="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" \
      'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best_w $best_c"
}

echo "content list (load average before: $(cut -d' ' -f1 /proc/loadavg); $(nproc) cores; best of $runs)"
for files in 1000000 100000; do
  image="$work/image-$files.fsi.kvs"
  "$build/bin/bench_catalog_image" "$image" "$files" 1
  folder=$("$cli" ls "$image" --tsv | head -1 | cut -f4)
  read -r ls_w ls_c < <(best_time "$cli" ls "$image" "$folder" --tsv)
  read -r load_w load_c < <(best_time "$cli" ls "$image" nosuchfolder)
  echo "$files files in one folder"
  printf '  kodal-cli ls FOLDER --tsv   wall %.3f s  cpu %.3f s   (loading alone: wall %.3f s, cpu %.3f s)\n' \
    "$ls_w" "$ls_c" "$load_w" "$load_c"
  for style in report icons; do
    best_show=999999 best_show_c=999999 best_sort=999999 best_sort_c=999999 bytes=0
    for _ in $(seq "$runs"); do
      read -r rows show show_c sort sort_c per_row < <("$build/bin/bench_browse" "$image" "$folder" "$style" 2>/dev/null)
      best_show=$(awk -v a="$best_show" -v b="$show" 'BEGIN { print (b < a) ? b : a }')
      best_show_c=$(awk -v a="$best_show_c" -v b="$show_c" 'BEGIN { print (b < a) ? b : a }')
      best_sort=$(awk -v a="$best_sort" -v b="$sort" 'BEGIN { print (b < a) ? b : a }')
      best_sort_c=$(awk -v a="$best_sort_c" -v b="$sort_c" 'BEGIN { print (b < a) ? b : a }')
      bytes=$per_row
    done
    printf '  %-7s %d rows: shown wall %.0f ms cpu %.0f ms (%.2fx ls wall, goal <= 2); sort by size wall %.0f ms cpu %.0f ms (goal <= 1000 for 1,000,000); %.1f bytes per row (goal <= 16)\n' \
      "$style" "$rows" "$best_show" "$best_show_c" "$(awk -v a="$best_show" -v b="$ls_w" 'BEGIN { print a / 1000 / b }')" \
      "$best_sort" "$best_sort_c" "$bytes"
  done
done
