#!/usr/bin/env bash
# Kodal on a real X server: starts the program under Xvfb (no window manager)
# in a root folder of its own holding two images, waits for the main window,
# takes a screenshot, checks that it shows something and that the title and
# the tree of images are there, and closes Kodal with SIGTERM.
# smoke_test.sh BIN_DIR SCREENSHOT
set -euo pipefail
bin=$1
shot=$2
work=$(mktemp -d)
xvfb=
kodal=
cleanup() {
  [ -z "$kodal" ] || kill -KILL "$kodal" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

# A free display: the server picks its number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# Kodal keeps its files beside the program: a copy of the built program is a
# root folder of its own.
root=$work/root
mkdir -p "$root/Images/Music" "$root/Logs" "$work/run" "$work/disc1/CD1" "$work/disc2"
chmod 700 "$work/run"
cp -r "$bin/kodal" "$bin/libkvs.so" "$bin/libauxkit.so" "$bin/Language" "$bin/Help" \
  "$bin/export.kvs" "$root/"
printf 'tune' >"$work/disc1/CD1/track01.mp3"
printf 'text' >"$work/disc2/notes.txt"
"$bin/kodal-cli" scan "$work/disc1" -o "$root/Images/Music/disc1.fsi.kvs" >/dev/null
"$bin/kodal-cli" scan "$work/disc2" -o "$root/Images/disc2.fsi.kvs" >/dev/null

XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$root/kodal" -logs >"$work/kodal.out" 2>&1 &
kodal=$!

# Waits for a visible window whose title matches; prints its id.
window() {
  for _ in $(seq 600); do
    kill -0 "$kodal" 2>/dev/null || fail "Kodal ended: $(cat "$work/kodal.out")"
    if id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  fail "no window \"$1\""
}

# The first start opens the wizard in front of the main window; close it.
wizard=$(window '^Kodal Wizard')
xdotool windowfocus --sync "$wizard" key Escape
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Kodal Wizard' >/dev/null 2>&1 || break
  sleep 0.1
done
main=$(window '^Kodal 0\.93')
title=$(xdotool getwindowname "$main")
[ "$title" = "Kodal 0.93 - disc1" ] || fail "main window title \"$title\""
sleep 1
mkdir -p "$(dirname "$shot")"
import -window root "$shot"

# Not blank: the screen holds many colours, and so does the tree's corner of
# the main window.
colours=$(convert "$shot" -format '%k' info:)
[ "$colours" -gt 50 ] || fail "the screenshot has only $colours colours"
eval "$(xdotool getwindowgeometry --shell "$main")"
tree=$(convert "$shot" -crop "200x250+$((X + 5))+$((Y + 110))" +repage -format '%k' info:)
[ "$tree" -gt 8 ] || fail "the tree's part of the window has only $tree colours"

# Both images were put into the tree.
log=$(ls "$root"/Logs/*.log)
grep -q 'Borrow 1|Music\\disc1|' "$log" || fail "disc1 is not in the tree: $(cat "$log")"
grep -q 'Borrow 1|disc2|' "$log" || fail "disc2 is not in the tree: $(cat "$log")"

# SIGTERM closes Kodal as its close button does.
kill -TERM "$kodal"
for _ in $(seq 200); do kill -0 "$kodal" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kodal" 2>/dev/null && fail "Kodal is still running after SIGTERM"
wait "$kodal" && code=0 || code=$?
kodal=
[ "$code" -eq 0 ] || fail "Kodal ended with $code: $(cat "$work/kodal.out")"
grep -q 'Signal 15: closing Kodal' "$log" || fail "no signal line in the log"
[ -f "$root/kodal.conf.kvs" ] || fail "the settings were not saved at the close"
echo "x11 smoke test: passed ($title)"
