#!/usr/bin/env bash
# Reading throughput with content checksums on: kodal-cli scan --checksums
# (descriptions and archives off, so the checksums are what is measured) of a
# generated tree of large and small files, against xxhsum -H2 (XXH3-128, the
# same checksum) over the same files; goal: Kodal's throughput >= 0.8 x
# xxhsum's. Caches are warm (the tree is read once first), so the figure is
# the checksum and read path, not the disc. The two take turns for the given
# rounds; the ratio is the median of each round's ratio.
#
#   bench/checksums/run.sh [rounds] [MiB]   (default 5 rounds, 512 MiB)
#   KODAL_BUILD_DIR (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
mib=${2:-512}
case $rounds$mib in '' | *[!0-9]*) echo "usage: $0 [rounds] [MiB]" >&2; exit 2 ;; esac
command -v xxhsum >/dev/null || { echo "xxhsum is missing (scripts/setup installs it)" >&2; exit 1; }
cmake --build "$build" --target kodal-cli >/dev/null
work=$(mktemp -d /tmp/kodal-checksum-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tree/big" "$work/tree/small"
cp "$build"/bin/kodal-cli "$build"/bin/lib*.so* "$work/bin/"
cli="$work/bin/kodal-cli"
# Nine tenths in 16 MiB files, the rest in 4 KiB files.
big=$((mib * 9 / 10 / 16))
small=$(((mib - big * 16) * 256))
for i in $(seq "$big"); do head -c $((16 << 20)) /dev/urandom >"$work/tree/big/$i.bin"; done
head -c $((small * 4096)) /dev/urandom | split -b 4096 -a 6 - "$work/tree/small/f"
cat "$work"/tree/*/* >/dev/null

measure() {
  local TIMEFORMAT='%3R %3U %3S'
  { time bash -c "$1" >/dev/null 2>&1; } 2>"$work/time" || true
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f..%.2f)", m, v[1], v[NR] }'; }

kodal="'$cli' scan '$work/tree' -o '$work/image.fsi.kvs' --checksums --no-autodiz --no-bbs --no-archives"
xxh="cd '$work/tree' && find . -type f -print0 | xargs -0 xxhsum -H2"
bash -c "$kodal" >/dev/null 2>&1
bash -c "$xxh" >/dev/null 2>&1
: >"$work/rows"
for _ in $(seq "$rounds"); do
  read -r kw kc <<<"$(measure "$kodal")"
  read -r xw xc <<<"$(measure "$xxh")"
  echo "$kw $kc $xw $xc" >>"$work/rows"
done
col() { awk -v c="$1" '{ print $c }' "$work/rows" | median; }
echo "$mib MiB in $big files of 16 MiB and $small of 4 KiB, rounds: $rounds"
echo "kodal-cli scan --checksums  wall $(col 1) s  cpu $(col 2) s"
echo "xxhsum -H2                  wall $(col 3) s  cpu $(col 4) s"
echo "throughput kodal / xxhsum: $(awk '{ print $3 / $1 }' "$work/rows" | median) (goal >= 0.8)"
