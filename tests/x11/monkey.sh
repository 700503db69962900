#!/usr/bin/env bash
# Runs the monkey test (monkey_test.py) through session.sh. Started as root
# it drops to user 65534 first: clicked at random, a file dialog can delete
# files, and such a user can only delete the test's own.
# monkey.sh PREFIX   (KODAL_MONKEY_SEED, KODAL_MONKEY_SECONDS as in monkey_test.py)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u KODAL_X11_SHOTS TMPDIR=/tmp bash "$here/session.sh" "$here/monkey_test.py" "$@"
fi
exec bash "$here/session.sh" "$here/monkey_test.py" "$@"
