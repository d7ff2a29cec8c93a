#!/usr/bin/env bash
# Runs one test program and passes its output on. A run that passes but skipped a case
# (GoogleTest's GTEST_SKIP, Qt Test's QSKIP) exits 77, which ctest shows as "Skipped" instead of
# "Passed"; which skips are expected is checked by scripts/check-skips.py. A failure stays a
# failure whatever else was skipped.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [[ $rc -eq 0 ]] && grep -qE '^(\[  SKIPPED \] [A-Za-z_]|SKIP   : )' "$log"; then
  exit 77
fi
[[ $rc -eq 77 ]] && exit 1 # the program's own status, not a skip
exit "$rc"
