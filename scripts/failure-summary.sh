#!/bin/sh
# Prints, for each test that failed in the last ctest run of BUILD_FOLDER, the lines of its output
# that say why (a failed check with what follows it, a scenario's FAIL line), so the end of a long
# run's output names the reason and not only the test.
# Usage: failure-summary.sh BUILD_FOLDER
set -eu
log="$1/Testing/Temporary/LastTest.log"
failed="$1/Testing/Temporary/LastTestsFailed.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 0
echo
echo "Why the failed tests failed (from $log):"
# LastTestsFailed.log holds "NUMBER:NAME" lines; a test's block in the log starts with
# "I/N Test: NAME" and its output ends at "<end of output>".
awk -F: 'NR == FNR { sub(/^[0-9]+:/, ""); want[$0] = 1; next }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); inside = (name in want); shown = 0; left = 0
                               if (inside) print "--- " name; next }
    /^<end of output>$/ { inside = 0; next }
    inside && shown < 80 && (/Failure$/ || /^FAIL/ || /runtime error/ || /ERROR: /) { left = 8 }
    inside && shown < 80 && left > 0 { print; left--; shown++ }' "$failed" "$log"
