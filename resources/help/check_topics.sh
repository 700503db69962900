#!/usr/bin/env bash
# Every help topic a window opens is a section of every help file: the topics
# named in the sources (ShowHelpTopic calls) and those the dialogs still to
# come will open, each an anchor <a name="TOPIC"> in each "Kodal nil *.hlp".
#   check_topics.sh SOURCE_DIR
set -euo pipefail
cd "$1"
topics=$(
  {
    git ls-files '*.cpp' 2>/dev/null | xargs -r grep -ho 'ShowHelpTopic([^;]*QStringLiteral("[A-Za-z]*")' |
      sed 's/.*QStringLiteral("\([A-Za-z]*\)")/\1/'
    printf '%s\n' Contents CreateJump SearchJump ImagePropJump YNCJump BSJump BSAddJump \
      BSStartUpJump OptionsJump UtilsJump
  } | sort -u
)
status=0
shopt -s nullglob
files=(resources/help/*.hlp)
[ ${#files[@]} -ge 2 ] || { echo "help files missing: ${files[*]}"; exit 1; }
for file in "${files[@]}"; do
  for topic in $topics; do
    grep -q "<a name=\"$topic\">" "$file" || { echo "$file: no topic $topic"; status=1; }
  done
done
[ $status -ne 0 ] || echo "$(wc -w <<<"$topics") topics in ${#files[@]} help files"
exit $status
