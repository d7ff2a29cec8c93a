#!/usr/bin/env bash
# Builds Ornivo and starts the application. Extra arguments go to the application
# (for example a folder to list). Without a display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (screen :99)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./out/bin/ornivo "$@"
fi
exec ./out/bin/ornivo "$@"
