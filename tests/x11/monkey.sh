#!/usr/bin/env bash
# Runs the monkey test (monkey_test.py) on a private session bus. Started as
# root it drops to user 65534 first: clicked at random, a file dialog can
# delete files, and such a user can only delete the test's own.
# monkey.sh PREFIX   (KODAL_MONKEY_SEED, KODAL_MONKEY_SECONDS as in monkey_test.py)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=(dbus-run-session -- /usr/bin/python3 "$here/monkey_test.py" "$@")
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u KODAL_X11_SHOTS HOME=/tmp PYTHONDONTWRITEBYTECODE=1 "${run[@]}"
fi
exec env PYTHONDONTWRITEBYTECODE=1 "${run[@]}"
