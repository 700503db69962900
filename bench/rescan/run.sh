#!/usr/bin/env bash
# Keeping a collection true, side by side in one run:
#   1. kodal-cli rescan of an image after 1 % of its files changed (a byte
#      appended to every hundredth file), image replaced
#   2. kodal-cli diff of the image against its changed tree
# both against kodal-cli scan of the same tree (image saved); goals: rescan
# <= 1.2 x, diff <= 1.1 x. The commands take turns for the given rounds after
# one warm-up each; ratios are medians of each round's ratios, wall and CPU.
#
#   bench/rescan/run.sh [rounds] [files]   (default 5 rounds, 100000 files)
#   KODAL_BUILD_DIR (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
files=${2:-100000}
case $rounds$files in '' | *[!0-9]*) echo "usage: $0 [rounds] [files]" >&2; exit 2 ;; esac
cmake --build "$build" --target kodal-cli bench_scan_gentree >/dev/null
work=$(mktemp -d /tmp/kodal-rescan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp "$build"/bin/{kodal-cli,bench_scan_gentree} "$build"/bin/lib*.so* "$work/bin/"
cli="$work/bin/kodal-cli"
"$work/bin/bench_scan_gentree" --files "$files" --folders $((files / 500 + 1)) --tags "$work/tree" >/dev/null
"$cli" scan "$work/tree" -o "$work/before.fsi.kvs" >/dev/null
find "$work/tree" -type f | awk 'NR % 100 == 0' | while IFS= read -r f; do printf x >>"$f"; done

# "wall cpu" of one command, its output thrown away.
measure() {
  local TIMEFORMAT='%3R %3U %3S'
  { time bash -c "$1" >/dev/null 2>&1; } 2>"$work/time" || true
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f..%.2f)", m, v[1], v[NR] }'; }

scan="'$cli' scan '$work/tree' -o '$work/plain.fsi.kvs'"
rescan="cp '$work/before.fsi.kvs' '$work/r.fsi.kvs' && '$cli' rescan '$work/r.fsi.kvs'"
diff="'$cli' diff '$work/before.fsi.kvs' '$work/tree'"
for c in "$scan" "$rescan" "$diff"; do bash -c "$c" >/dev/null 2>&1 || true; done
: >"$work/rows"
for _ in $(seq "$rounds"); do
  read -r sw sc <<<"$(measure "$scan")"
  read -r rw rc <<<"$(measure "$rescan")"
  read -r dw dc <<<"$(measure "$diff")"
  echo "$sw $sc $rw $rc $dw $dc" >>"$work/rows"
done
col() { awk -v c="$1" '{ print $c }' "$work/rows" | median; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/rows" | median; }
echo "files: $files, changed: $((files / 100)), rounds: $rounds"
echo "scan    wall $(col 1) s  cpu $(col 2) s"
echo "rescan  wall $(col 3) s  cpu $(col 4) s  ratio wall $(ratio 3 1)  cpu $(ratio 4 2)  (goal <= 1.2)"
echo "diff    wall $(col 5) s  cpu $(col 6) s  ratio wall $(ratio 5 1)  cpu $(ratio 6 2)  (goal <= 1.1)"
