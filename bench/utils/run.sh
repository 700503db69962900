#!/usr/bin/env bash
# Runs the utilities benchmark and prints Kodal's time against the reference
# (glibc fnmatch for masks, nftw for folder walks) measured in the same run.
# Usage: bench/utils/run.sh [build dir]   (default: build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${KODAL_BUILD_DIR:-$top/build}}
cmake --build "$build" --target bench_utils >/dev/null
"$build/bin/bench_utils" --benchmark_format=csv 2>/dev/null | awk -F, '
  /^"/ { gsub(/"/, "", $1); t[$1] = $3; unit[$1] = $5 }
  END {
    split("Typical Hostile Tree", cases, " ")
    for (i = 1; i <= 3; i++) {
      c = cases[i]; k = (c == "Tree") ? "WalkFolder_" c : "MatchMask_" c
      r = (c == "Tree") ? "nftw_" c : "fnmatch_" c
      printf "%-18s %12.1f %s   %-16s %12.1f %s   ratio %.2f\n", k, t[k], unit[k], r, t[r], unit[r], t[k] / t[r]
    }
  }'
