#!/usr/bin/env bash
# Runs a real-display test (a Python script over x11kit.py) on a session bus
# of its own, with a runtime folder and home of its own: the accessibility
# bus puts its socket there, so tests running side by side never share one.
# session.sh SCRIPT ARGS...
set -euo pipefail
runtime=$(mktemp -d "${TMPDIR:-/tmp}/kodal-session-XXXXXX")
chmod 700 "$runtime"
mkdir -p "$runtime/home"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime HOME=$runtime/home PYTHONDONTWRITEBYTECODE=1
status=0
dbus-run-session -- /usr/bin/python3 "$@" || status=$?
exit "$status"
