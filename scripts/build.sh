#!/usr/bin/env bash
# Configures and builds everything into out/ (Release with debug info, or ORNIVO_BUILD_TYPE).
# ORNIVO_WERROR=ON (set by test.sh) turns the project's own warnings into errors. The benchmark
# programs are built too, so they keep compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B out -DCMAKE_BUILD_TYPE="${ORNIVO_BUILD_TYPE:-RelWithDebInfo}" -DORNIVO_WERROR="${ORNIVO_WERROR:-OFF}" \
  -DORNIVO_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build out -j"$(nproc)"
