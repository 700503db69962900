#!/usr/bin/env bash
# Every tracked C++ source is laid out as .clang-format says, by the
# clang-format Debian 12 ships (14): other versions lay some code out
# differently, so the check names its version.
#   tests/checks/check_format.sh [source dir]      (scripts/format fixes)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
    echo "clang-format 14 is missing (scripts/setup installs it)" >&2
    exit 1
fi
if ! "$tool" --version | grep -q 'version 14\.'; then
    echo "$tool is not clang-format 14: $("$tool" --version)" >&2
    exit 1
fi
files=$(git ls-files '*.h' '*.cpp')
# --dry-run -Werror prints each unformatted place and fails.
echo "$files" | xargs "$tool" --dry-run -Werror
