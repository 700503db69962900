#!/usr/bin/env bash
# Archive benchmark, side by side on warm caches:
#  1. listing: kodal-cli scan of a folder of 200 generated archives (zip, 7z,
#     tar.gz, tar.zst, iso; 1 to 50,000 entries each, image saved) against
#     bsdtar -tvf over the same archives; kodal-cli scan --no-archives shows
#     the walk alone;
#  2. a scan of the generated 1,000,000-file tree (no archives in it) with
#     archives on against --no-archives (the cost of looking at names);
#  3. hostile archives (a zip bomb by ratio, a million empty entries, zips
#     nested ten deep, a 7z cut short, names of 64 KiB): wall time and what
#     the scan says.
#
#   bench/archives/run.sh [rounds]     build dir: $KODAL_BUILD_DIR or build/
#   KODAL_BENCH_TREE=/path   reuse (or keep) the 1,000,000-file tree there
#   KODAL_BENCH_NO_TREE=1    skip the second measurement
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-3}
cmake --build "$build" --target kodal-cli kodal-archive-lister bench_archives_gen bench_scan_gentree >/dev/null
cli="$build/bin/kodal-cli"
work=$(mktemp -d /tmp/kodal-archive-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

measure() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' bash -c "$1" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# Runs the named commands in turns; prints best wall and CPU of each and the
# ratios of the first against the others.
compare() {
  local -n cmds=$1
  shift
  local names=("$@")
  declare -A wall=() cpu=()
  for c in "${names[@]}"; do bash -c "${cmds[$c]}" >/dev/null 2>&1 || true; done
  for ((r = 0; r < rounds; r++)); do
    for c in "${names[@]}"; do
      read -r w u < <(measure "${cmds[$c]}")
      if [ -z "${wall[$c]:-}" ] || awk -v a="$w" -v b="${wall[$c]}" 'BEGIN { exit !(a < b) }'; then wall[$c]=$w; fi
      if [ -z "${cpu[$c]:-}" ] || awk -v a="$u" -v b="${cpu[$c]}" 'BEGIN { exit !(a < b) }'; then cpu[$c]=$u; fi
    done
  done
  for c in "${names[@]}"; do
    printf '  %-22s wall %8.3f s   cpu %8.3f s\n' "$c" "${wall[$c]}" "${cpu[$c]}"
  done
  local first=${names[0]}
  for c in "${names[@]:1}"; do
    printf '  %s / %s: wall %s, cpu %s\n' "$first" "$c" "$(ratio "${wall[$first]}" "${wall[$c]}")" \
      "$(ratio "${cpu[$first]}" "${cpu[$c]}")"
  done
}

echo "== 1. listing 200 archives"
mkdir -p "$work/mixed"
"$build/bin/bench_archives_gen" mixed "$work/mixed" 200 50000
du -sh "$work/mixed" | awk '{ print "  on disc: " $1 }'
declare -A listing=(
  [kodal-scan]="'$cli' scan '$work/mixed' -o '$work/mixed.fsi.kvs'"
  [bsdtar-tvf]="for f in '$work/mixed'/*; do bsdtar -tvf \"\$f\"; done"
  [kodal-no-archives]="'$cli' scan '$work/mixed' -o '$work/plain.fsi.kvs' --no-archives"
)
compare listing kodal-scan bsdtar-tvf kodal-no-archives
"$cli" scan "$work/mixed" -o "$work/mixed.fsi.kvs" | sed 's/^/  /'

if [ -z "${KODAL_BENCH_NO_TREE:-}" ]; then
  echo "== 2. 1,000,000 files, no archives among them"
  tree=${KODAL_BENCH_TREE:-$work/tree}
  [ -d "$tree" ] || "$build/bin/bench_scan_gentree" --tags --files 1000000 --folders 1000 "$tree"
  declare -A plain=(
    [archives-on]="'$cli' scan '$tree' -o '$work/tree.fsi.kvs'"
    [no-archives]="'$cli' scan '$tree' -o '$work/tree2.fsi.kvs' --no-archives"
  )
  compare plain archives-on no-archives
fi

echo "== 3. hostile archives"
mkdir -p "$work/hostile"
"$build/bin/bench_archives_gen" hostile "$work/hostile"
ls -l "$work/hostile" | awk 'NR > 1 { printf "  %-18s %12d bytes\n", $9, $5 }'
read -r w u < <(measure "'$cli' scan '$work/hostile' -o '$work/hostile.fsi.kvs'")
echo "  scan: wall $w s, cpu $u s"
"$cli" scan "$work/hostile" -o "$work/hostile.fsi.kvs" 2>&1 | sed 's/^/  /'
"$cli" ls -R --tsv "$work/hostile.fsi.kvs" | awk -F'\t' '$6 != "" { n[$6]++ } END { for (a in n) printf "  %s: %d entries stored\n", a, n[a] }'
