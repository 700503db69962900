#!/usr/bin/env bash
# The Debian package made from the build: exactly the files a system-wide
# Kodal needs, library dependencies computed by dpkg-shlibdeps, and no
# lintian errors.
# package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake -B "$work" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/kodal_*_*.deb)

listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
want=$(sort <<'LIST'
./usr/bin/kodal
./usr/bin/kodal-cli
./usr/lib/kodal/libauxkit.so
./usr/lib/kodal/libkvs.so
./usr/libexec/kodal/kodal-archive-lister
./usr/share/applications/org.kodal.kodal.desktop
./usr/share/bash-completion/completions/kodal-cli
./usr/share/doc/kodal/changelog.gz
./usr/share/doc/kodal/copyright
./usr/share/icons/hicolor/scalable/apps/org.kodal.kodal.svg
./usr/share/kodal/Help/Kodal
./usr/share/kodal/Help/Kodal
./usr/share/kodal/Language/Default.ini
./usr/share/kodal/Language/Russian.ini
./usr/share/kodal/export.kvs
./usr/share/man/man1/kodal-cli.1.gz
./usr/share/man/man1/kodal.1.gz
./usr/share/metainfo/org.kodal.kodal.metainfo.xml
./usr/share/mime/packages/org.kodal.kodal.xml
LIST
)
[ "$files" = "$want" ] || fail "the package holds:
$files"
# (dpkg-deb cuts names at blanks; the help files in full:)
for lang in en ru; do
  grep -q "/usr/share/kodal/Help/Kodal nil $lang\.hlp$" <<<"$listing" || fail "no help file ($lang)"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libzstd1 libblkid1 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
lintian --allow-root --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
echo "package test: passed ($(basename "$deb"))"
