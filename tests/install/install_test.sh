#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix (the RPATH is
# relative), and uses the installed Kodal as a user would: the file list, the
# desktop files validated, kodal-cli --version, a scan and its listing, and the
# per-user data folder filled from a read-only install.
# install_test.sh BUILD_DIR GUI(ON|OFF) VERSION
set -euo pipefail
build=$1
gui=$2
version_wanted=$3
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
p=$work/prefix

expected=(
  bin/kodal-cli
  lib/kodal/libkvs.so
  lib/kodal/libauxkit.so
  share/kodal/export.kvs
  share/kodal/Language/Default.ini
  share/kodal/Language/Russian.ini
  "share/kodal/Help/Kodal nil en.hlp"
  "share/kodal/Help/Kodal nil ru.hlp"
  share/man/man1/kodal-cli.1.gz
  share/doc/kodal/copyright
  share/doc/kodal/changelog.gz
  share/bash-completion/completions/kodal-cli
)
if [ "$gui" = ON ]; then
  expected+=(
    bin/kodal
    share/man/man1/kodal.1.gz
    share/applications/org.kodal.kodal.desktop
    share/metainfo/org.kodal.kodal.metainfo.xml
    share/icons/hicolor/scalable/apps/org.kodal.kodal.svg
    share/mime/packages/org.kodal.kodal.xml
  )
fi
for f in "${expected[@]}"; do
  [ -f "$p/$f" ] || fail "not installed: $f"
done
# Nothing of the build tree's own data (Images, Logs, settings) goes along.
for f in bin/Images bin/Logs bin/kodal.conf.kvs bin/export.kvs; do
  [ ! -e "$p/$f" ] || fail "installed but should not be: $f"
done
for program in "$p"/bin/*; do
  ! ldd "$program" | grep -q 'not found' || fail "$program: libraries not found after the move"
done

if [ "$gui" = ON ]; then
  desktop-file-validate "$p/share/applications/org.kodal.kodal.desktop" ||
    fail "desktop-file-validate"
  out=$(appstreamcli validate --pedantic --no-net "$p/share/metainfo/org.kodal.kodal.metainfo.xml") ||
    fail "appstreamcli: $out"
  grep -q 'Validation was successful\.$' <<<"$out" || fail "appstreamcli: $out"
  mkdir -p "$work/mime/packages"
  cp "$p/share/mime/packages/org.kodal.kodal.xml" "$work/mime/packages/"
  update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database"
  grep -q '^application/x-kodal-image:\*\.fsi\.kvs$' "$work/mime/globs" ||
    fail "no glob for *.fsi.kvs: $(cat "$work/mime/globs")"
fi

bash -n "$p/share/bash-completion/completions/kodal-cli" || fail "the bash completion does not parse"

version=$("$p/bin/kodal-cli" --version)
[ "$version" = "kodal-cli $version_wanted" ] || fail "--version printed \"$version\""

# A scan and its listing from the installed program.
mkdir -p "$work/disc/Docs"
printf 'hello' >"$work/disc/Docs/readme.txt"
printf 'readme.txt Read me first\r\n' >"$work/disc/Docs/descript.ion"
printf '1234567' >"$work/disc/track.bin"
"$p/bin/kodal-cli" scan "$work/disc" -o "$work/disc.fsi.kvs" --no-times --include-masks "" >/dev/null
listing=$("$p/bin/kodal-cli" ls "$work/disc.fsi.kvs" -R --tsv | cut -f1,2,4,5)
want=$(printf 'd\t\tDocs\t\nf\t26\tDocs/descript.ion\t\nf\t5\tDocs/readme.txt\tRead me first\nf\t7\ttrack.bin\t')
[ "$(sort <<<"$listing")" = "$(sort <<<"$want")" ] || fail "listing:
$listing
expected:
$want"

# What an archive holds, listed by the installed helper.
mkdir -p "$work/zipped/inner"
printf 'report' >"$work/zipped/inner/report.doc"
(cd "$work/zipped" && bsdtar -a -cf "$work/disc/backup.zip" inner) || fail "bsdtar"
"$p/bin/kodal-cli" scan "$work/disc" -o "$work/zip.fsi.kvs" >"$work/zip.out" || fail "scan with a zip"
grep -q '; 2 entries in 1 archives$' "$work/zip.out" || fail "scan with a zip: $(cat "$work/zip.out")"
found=$("$p/bin/kodal-cli" search report.doc --images "$work" --tsv | cut -f3,7)
[ "$found" = "$(printf '/backup.zip/inner/report.doc\t/backup.zip')" ] || fail "search in the zip: $found"

# A read-only install, used by an unprivileged user: Kodal's folder becomes
# $XDG_DATA_HOME/kodal, filled from share/kodal. (Root may write anywhere, so
# as root the user is nobody.)
run_as_user=()
mkdir "$work/data"
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$work/data"
  run_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod -R a-w "$p"
env HOME="$work/data" XDG_DATA_HOME="$work/data" "${run_as_user[@]}" \
  "$p/bin/kodal-cli" search nothing-matches-this --tsv >"$work/search.out" ||
  fail "search from the read-only install: $(cat "$work/search.out")"
chmod -R u+w "$p"
for f in export.kvs Language/Default.ini Language/Russian.ini "Help/Kodal nil en.hlp"; do
  cmp -s "$p/share/kodal/$f" "$work/data/kodal/$f" || fail "$f not seeded into the data folder"
done
[ -d "$work/data/kodal/Images" ] || fail "no Images folder in the data folder"
[ ! -e "$p/bin/Images" ] || fail "Images made beside the installed program"
echo "install test: passed"
