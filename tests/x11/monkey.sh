#!/usr/bin/env bash
# Runs the monkey test (monkey_test.py) through session.sh. Started as root
# it drops to user 65534 first: clicked at random, a file dialog can delete
# files, and such a user can only delete the test's own.
# monkey.sh PREFIX   (KODAL_MONKEY_SEED, KODAL_MONKEY_SECONDS as in monkey_test.py)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
  # A checkout in a private folder is out of that user's reach: nothing to
  # test then (ctest counts exit status 77 as skipped).
  for path in "$here/session.sh" "$here/monkey_test.py" "$1/bin/kodal"; do
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$path"; then
      echo "user 65534 cannot reach $path (a private checkout): skipped" >&2
      exit 77
    fi
  done
  exec setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u KODAL_X11_SHOTS TMPDIR=/tmp bash "$here/session.sh" "$here/monkey_test.py" "$@"
fi
exec bash "$here/session.sh" "$here/monkey_test.py" "$@"
