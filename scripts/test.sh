#!/usr/bin/env bash
# Builds everything (warnings are errors here) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ORNIVO_WERROR=ON bash scripts/build.sh
cd out
ctest --output-on-failure -j"$(nproc)" "$@"
