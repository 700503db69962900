#!/usr/bin/env bash
# Holds the floors of the source tree (README, "Layout"): a file includes only
# headers of its own floor or lower ones, and nothing below the windows
# includes Qt. The floors are whole folders. Prints every offending include;
# exits 1 when there is one.
#   tests/checks/check_floors.sh [source dir]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"

# Floor of a source path. "-" means the file is on no floor (tests,
# benchmarks, fuzzers, build tools).
floor_of() {
    case "$1" in
    platform/* | auxkit/*) echo 0 ;;
    base/*) echo 1 ;;
    core/store/* | core/catalog/* | core/settings/* | core/lending/*) echo 2 ;;
    core/*) echo 3 ;;
    gui/* | cli/*) echo 4 ;;
    app/*) echo 5 ;;
    *) echo - ;;
    esac
}
names=(platform base model engine "front end" program)

status=0
while IFS= read -r file; do
    floor=$(floor_of "$file")
    [ "$floor" = - ] && continue
    while IFS= read -r line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            header=${BASH_REMATCH[1]}
            target=$(floor_of "$header")
            # kodal-cli and the windows are two front ends: neither uses the other.
            if [ "$target" != - ] && { [ "$target" -gt "$floor" ] ||
                { [ "$floor" = 4 ] && [ "${file%%/*}" != "${header%%/*}" ] && [ "$target" = 4 ]; }; }; then
                echo "$file (${names[$floor]}) includes $header (${names[$target]})"
                status=1
            fi
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*)[/\>] ]]; then
            # Windows and the program are Qt; the engine and kodal-cli are not.
            if [ "$floor" -lt 4 ] || [[ $file == cli/* ]]; then
                echo "$file (${names[$floor]}) includes Qt <${BASH_REMATCH[1]}>"
                status=1
            fi
        fi
    done < "$file"
done < <(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')
exit $status
