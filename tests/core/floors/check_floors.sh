#!/usr/bin/env bash
# Holds the floors of the source tree (README, "Layout"): a file includes only
# headers of its own floor or lower ones, and nothing below the windows
# includes Qt. Prints every offending include; exits 1 when there is one.
#   tests/core/floors/check_floors.sh [source dir]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../../.." && pwd)}
cd "$top"

# Floor of a source path; the first matching pattern wins. "-" means the file
# is not on a floor (tests, benchmarks, fuzzers, build tools).
floor_of() {
    case "$1" in
    platform/* | auxkit/* | store/kvs.h) echo 0 ;;
    base/*) echo 1 ;;
    store/* | catalog/*) echo 2 ;;
    config/translate.* | config/lp_upload.* | config/settingsdialog.*) echo 4 ;;
    config/settingsvalues.*) echo 3 ;;
    config/*) echo 2 ;;
    create/createdialog.* | create/createdialogpages.*) echo 4 ;;
    create/*) echo 3 ;;
    search/searchwindow* | search/resultsmodel.*) echo 4 ;;
    search/* | export/*) echo 3 ;;
    lending/lendingstore.* | lending/lendingflows.*) echo 3 ;;
    lending/*) echo 4 ;;
    ui/main/imagestree.* | ui/main/treefiles.* | ui/main/treecommands.* | ui/main/contentpanel.* | \
        ui/main/filecommands.* | ui/small/driveletter.* | \
        ui/main/objectactions.* | ui/main/chrome.* | ui/main/propertiesinfo.*) echo 3 ;;
    wizard/wizardsteps.* | wizard/quickcreation.*) echo 3 ;;
    ui/* | wizard/*) echo 4 ;;
    cli/*) echo 4 ;;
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
            if [ "$target" != - ] && [ "$target" -gt "$floor" ]; then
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
