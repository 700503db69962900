#!/usr/bin/env bash
# The create dialog's scan against kodal-cli scan of the same tree: the
# dialog's start link run offscreen (progress window and status bar live,
# automatic descriptions as the dialog's defaults have them, image saved)
# beside `kodal-cli scan` with its defaults. Goal: the dialog costs at most
# 1.1 x kodal-cli, wall and processor time.
#
#   bench/createdialog/run.sh [rounds]     build dir: $KODAL_BUILD_DIR or build/
#   KODAL_BENCH_TREE=/path   reuse (or keep) the generated 1,000,000-file tree
#   KODAL_BENCH_TREES="/a /b"  the trees to measure (default: the generated one and /usr)
#
# Each command runs once to warm the cache, then they take turns for the
# given number of rounds (default 5); the best wall and the best processor
# time (user + system) of each are reported. The dialog's times are those of
# its scan path alone (measured inside the driver); kodal-cli's are its whole
# process.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
cmake --build "$build" --target kodal-cli bench_dialog_scan bench_scan_gentree >/dev/null
cli="$build/bin/kodal-cli"
driver="$build/bin/bench_dialog_scan"
work=$(mktemp -d /tmp/kodal-dialog-bench.XXXXXX)
tree=${KODAL_BENCH_TREE:-$work/tree}
trap 'rm -rf "$work"' EXIT

trees=${KODAL_BENCH_TREES:-"$tree /usr"}
if [[ " $trees " == *" $tree "* && ! -d "$tree" ]]; then
  echo "generating $tree ..."
  "$build/bin/bench_scan_gentree" "$tree" 1000000 1000
fi
export QT_QPA_PLATFORM=offscreen

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

cli_run() { # "wall cpu" of one kodal-cli scan
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$cli" scan "$1" -o "$work/cli.fsi.kvs" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

dialog_run() { # "wall cpu changes" of one scan from the dialog
  rm -rf "$work/root" && mkdir -p "$work/root"
  "$driver" "$1" "$work/root" >"$work/dialog.out" 2>/dev/null
  awk -F= '/^scan_wall_s=/ { w = $2 } /^scan_cpu_s=/ { c = $2 } /^status_changes=/ { n = $2 }
           END { printf "%s %s %s\n", w, c, n }' "$work/dialog.out"
}

for t in $trees; do
  cli_run "$t" >/dev/null
  dialog_run "$t" >/dev/null
  cli_wall=999999 cli_cpu=999999 dlg_wall=999999 dlg_cpu=999999 changes=0
  for ((r = 0; r < rounds; r++)); do
    read -r w c < <(cli_run "$t")
    cli_wall=$(min "$cli_wall" "$w")
    cli_cpu=$(min "$cli_cpu" "$c")
    read -r w c n < <(dialog_run "$t")
    dlg_wall=$(min "$dlg_wall" "$w")
    dlg_cpu=$(min "$dlg_cpu" "$c")
    changes=$n
  done
  entries=$("$cli" scan "$t" -o "$work/cli.fsi.kvs" | sed 's/.*: //; s/ in .*//')
  echo
  echo "== $t ($entries) =="
  printf '  %-28s %8s %8s\n' "" "wall s" "cpu s"
  printf '  %-28s %8.3f %8.3f\n' "kodal-cli scan" "$cli_wall" "$cli_cpu"
  printf '  %-28s %8.3f %8.3f\n' "create dialog (start link)" "$dlg_wall" "$dlg_cpu"
  printf '  dialog / cli: wall %s, cpu %s (goal <= 1.10); status bar changed %s times\n' \
    "$(ratio "$dlg_wall" "$cli_wall")" "$(ratio "$dlg_cpu" "$cli_cpu")" "$changes"
done
