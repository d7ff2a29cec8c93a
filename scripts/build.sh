#!/usr/bin/env bash
# Configures and builds everything into out/ (Release with debug info).
# ORNIVO_WERROR=ON (set by test.sh) turns the project's own warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B out -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_WERROR="${ORNIVO_WERROR:-OFF}" \
  "${launcher[@]}" >/dev/null
cmake --build out -j"$(nproc)"
