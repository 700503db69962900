#!/usr/bin/env bash
# Imports and data exports, side by side in one run:
#   kodal-cli import of a 1,000,000-entry WhereIsIt XML report and of a CdCat
#   catalogue (gzip-compressed XML) of the same size, against
#   xmllint --stream --noout over the same file (which reads .gz itself).
#   Goals: time <= 2 x xmllint; peak memory <= the imported image's memory
#   (the peak of kodal-cli ls -R of it, which loads it whole) + 64 MB.
#   kodal-cli export --format csv of the 1M image against kodal-cli ls -R --tsv
#   of it, both written to files in the same folder (the export's is synced
#   before it takes its name, and holds more: image, category and name
#   columns). Goal: <= 1.3 x.
# The commands take turns for the given rounds after one warm-up each;
# ratios are medians of each round's ratios.
#
#   bench/import/run.sh [rounds] [entries]     (default 5 and 1000000)
#   KODAL_BUILD_DIR (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KODAL_BUILD_DIR:-$top/build}
rounds=${1:-5}
entries=${2:-1000000}
cmake --build "$build" --target kodal-cli >/dev/null
work=$(mktemp -d /tmp/kodal-import-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp "$build"/bin/kodal-cli "$build"/bin/lib*.so* "$work/bin/"
cli="$work/bin/kodal-cli"

echo "generating $entries-entry files ..."
python3 "$top/bench/import/gen.py" whereisit "$entries" "$work/report.xml"
python3 "$top/bench/import/gen.py" cdcat "$entries" "$work/catalog.hcf"
ls -l "$work/report.xml" "$work/catalog.hcf" | awk '{print $5, $9}'

# "wall seconds, peak KB" of a command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  cat "$work/time"
}

# The same with the command's output written to a file beside the export.
measure_into() {
  local into=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$into" 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  cat "$work/time"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for file in report.xml catalog.hcf; do
  ratios=()
  kodal_walls=()
  xml_walls=()
  peaks=()
  for r in $(seq 0 "$rounds"); do
    rm -rf "$work/Images"
    mkdir -p "$work/Images"
    read -r kw kpeak < <(measure "$cli" import "$work/$file" --images "$work/Images" --category bench)
    read -r xw _ < <(measure xmllint --stream --noout "$work/$file")
    [ "$r" = 0 ] && continue # warm-up
    kodal_walls+=("$kw")
    xml_walls+=("$xw")
    peaks+=("$kpeak")
    ratios+=("$(awk -v a="$kw" -v b="$xw" 'BEGIN {printf "%.3f", a / b}')")
  done
  image=$(ls "$work/Images/bench/"*.fsi.kvs | head -1)
  read -r _ lspeak < <(measure "$cli" ls -R "$image")
  printf '%s: import %s s (median), xmllint --stream %s s; ratio %s (goal <= 2)\n' "$file" \
    "$(printf '%s\n' "${kodal_walls[@]}" | median)" "$(printf '%s\n' "${xml_walls[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
  printf '%s: import peak %s MB; the image loaded (ls -R) %s MB; over it %s MB (goal <= 64)\n' "$file" \
    "$(($(printf '%s\n' "${peaks[@]}" | median | cut -d. -f1) / 1024))" "$((lspeak / 1024))" \
    "$((($(printf '%s\n' "${peaks[@]}" | median | cut -d. -f1) - lspeak) / 1024))"
done

# CSV export of the imported image against its TSV listing.
ratios=()
for r in $(seq 0 "$rounds"); do
  read -r ew _ < <(measure "$cli" export --image "bench/Bench disc" --images "$work/Images" --to "$work/out" --format csv)
  read -r lw _ < <(measure_into "$work/out/listing.tsv" "$cli" ls -R --tsv "$image")
  [ "$r" = 0 ] && continue
  ratios+=("$(awk -v a="$ew" -v b="$lw" 'BEGIN {printf "%.3f", a / b}')")
done
printf 'export --format csv / ls -R --tsv: %s (goal <= 1.3); rows: %s\n' \
  "$(printf '%s\n' "${ratios[@]}" | median)" "$(($(wc -l <"$work/out/Bench disc.csv") - 1))"
