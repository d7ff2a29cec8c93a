#!/bin/sh
# Starts the real ornivo under a virtual X server and saves a screenshot of the screen with
# the main window on it.  Usage: app/screenshot.sh [path/to/ornivo] [out.png] [folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$here/out-app/bin/ornivo}
out=${2:-$PWD/ornivo-main.png}
folder=${3:-$here}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A private home keeps the user's settings untouched; the folder goes as an argument.
xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" sh -c '
  HOME="$1" XDG_CONFIG_HOME="$1/config" QT_QPA_PLATFORM=xcb "$2" "$3" &
  pid=$!
  sleep 3
  import -window root "$4"
  kill "$pid"
' sh "$home" "$exe" "$folder" "$out"
echo "$out"
