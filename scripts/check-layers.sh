#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own, or sideways from the
# other front end. Layers, bottom up (each may include its own and the ones below):
#   base < platform < engine < output < buildrun < settings < views < app | cli
# platform/gui (window services) may be included only from settings/ (its window) and above;
# app/ and cli/ are the two front ends and never include each other.
#   scripts/check-layers.sh [ROOT]   (default: the repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

rank() {
  case $1 in
    base) echo 0 ;; platform) echo 1 ;; engine) echo 2 ;; output) echo 3 ;; buildrun) echo 4 ;;
    settings) echo 5 ;; views) echo 6 ;; app | cli) echo 7 ;; *) echo "" ;;
  esac
}

bad=0
while IFS= read -r -d '' file; do
  own=${file%%/*}
  own_rank=$(rank "$own")
  [ -n "$own_rank" ] || continue
  while IFS=: read -r line inc; do
    target=${inc%%/*}
    target_rank=$(rank "$target")
    [ -n "$target_rank" ] || continue
    why=""
    if [ "$target_rank" -gt "$own_rank" ]; then
      why="runs up from $own/ to $target/"
    elif [ "$target_rank" -eq "$own_rank" ] && [ "$target" != "$own" ]; then
      why="runs sideways from $own/ to $target/"
    elif [[ $inc == platform/gui/* ]] && [ "$own_rank" -lt 5 ] && [[ $file != platform/gui/* ]]; then
      why="takes window services (platform/gui) into $own/"
    fi
    if [ -n "$why" ]; then
      echo "$file:$line: #include \"$inc\" $why" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
             sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(find base platform engine output buildrun settings views app cli \
           -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 2>/dev/null)

if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes against the layer order (see docs/architecture.md)" >&2
  exit 1
fi
echo "check-layers: every include keeps to the layer order"
