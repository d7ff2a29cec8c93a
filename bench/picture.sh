#!/usr/bin/env bash
# Times the picture export of a results file (the window's picture button, without the window)
# against its target, and optionally against another build's, in turns:
#   bench/picture.sh [LINES ...]        (default: 500 2000)
# Environment: RUNS (default 7), BIN (folder holding picture_bench, default out/bin), BEFORE (a
# folder holding another build's picture_bench: both run in turn, the ratio is shown).
# Target: a picture of 2,000 lines within 0.5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
BIN=${BIN:-out/bin}
[ $# -gt 0 ] || set -- 500 2000
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
sides=(after)
[ -z "${BEFORE:-}" ] || sides=(before after)

echo "| lines | build | median ms | peak RSS MiB | target |"
echo "|---:|---|---:|---:|---|"
for lines in "$@"; do
  declare -A ms=() kib=()
  for ((i = 0; i <= RUNS; i++)); do
    for side in "${sides[@]}"; do
      bin=$BIN
      [ "$side" = after ] || bin=$BEFORE
      line=$(/usr/bin/time -f "rss %M" "$bin/picture_bench" "$lines" 2>&1 | grep -E "^lines=|^rss")
      [ "$i" -eq 0 ] && continue # warm-up: fonts, caches
      ms[$side]+="$(sed -n 's/.*time=\([0-9]*\) ms.*/\1/p' <<< "$line") "
      kib[$side]+="$(sed -n 's/^rss \([0-9]*\)/\1/p' <<< "$line") "
    done
  done
  for side in "${sides[@]}"; do
    m=$(printf '%s\n' ${ms[$side]} | median)
    target=""
    [ "$lines" != 2000 ] || target=$(awk -v m="$m" 'BEGIN { print (m <= 500 ? "<= 500 ms: met" : "<= 500 ms: MISSED") }')
    printf '| %s | %s | %s | %.1f | %s |\n' "$lines" "$side" "$m" \
      "$(printf '%s\n' ${kib[$side]} | median | awk '{print $1 / 1024}')" "$target"
  done
  if [ -n "${BEFORE:-}" ]; then
    printf '| %s | after/before (median of turns) | %.2f | | |\n' "$lines" \
      "$(paste <(printf '%s\n' ${ms[before]}) <(printf '%s\n' ${ms[after]}) | awk '{print $2 / $1}' | median)"
  fi
  unset ms kib
done
