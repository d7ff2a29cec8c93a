#!/usr/bin/env bash
# Builds everything (warnings are errors here) and runs every test. A skipped case fails the run
# unless tests/skips-allowed.txt names it (scripts/check-skips.py).
# ORNIVO_BUILD_TYPE picks the build type (default RelWithDebInfo; CI builds this stage Release).
set -euo pipefail
cd "$(dirname "$0")/.."
ORNIVO_WERROR=ON bash scripts/build.sh
cd out
ctest --output-on-failure -j"$(nproc)" --output-junit junit.xml \
  --test-output-size-passed 4194304 --test-output-size-failed 4194304 "$@"
python3 ../scripts/check-skips.py . junit.xml ../tests/skips-allowed.txt
