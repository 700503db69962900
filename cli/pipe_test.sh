#!/usr/bin/env bash
# kodal-cli ls IMAGE | head, with SIGPIPE ignored by the caller: the listing
# is cut short without a word on stderr.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/disc"
# Far more than a pipe holds, so kodal-cli still writes after head has gone.
long=$(printf 'n%.0s' {1..120})
(cd "$work/disc" && seq 1 3000 | sed "s/^/$long-/" | xargs touch)
"$cli" scan "$work/disc" -o "$work/disc.fsi.kvs" >/dev/null

# kodal-cli ends by SIGPIPE (exit 141, as cat would), which is not a failure here.
first=$(set +o pipefail; trap '' PIPE; "$cli" ls "$work/disc.fsi.kvs" --tsv 2>"$work/err" | head -n 1)
[[ $first == f$'\t'0$'\t'* ]] || { echo "first line: $first"; exit 1; }
if [ -s "$work/err" ]; then
    echo "stderr after the reader went away:"
    cat "$work/err"
    exit 1
fi
echo ok
