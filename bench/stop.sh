#!/usr/bin/env bash
# How soon the window's Stop ends a build, pressed at many moments of it, and how long the
# window ever went without serving its events meanwhile:
#   bench/stop.sh [TREE ...]      (default: source flat usr /; names as in run.sh)
# For each tree the build is pressed Stop at 50, 100, 150, ... ms (up to the build's own length)
# and the worst and median time from the press to the end of the build are shown, with the
# longest gap between two runs of a 10 ms timer. Targets: Stop within 0.5 s, no gap of 100 ms.
# Environment: BIN (folder holding ornivo-window-bench and gen_tree, default out/bin), SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-out/bin}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
mkdir -p "$OUT"
# shellcheck source=bench/trees.sh
source bench/trees.sh
[ $# -gt 0 ] || set -- source flat usr /
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "| tree | build s | presses | stop answered, median s | worst s | longest gap ms | targets |"
echo "|---|---:|---:|---:|---:|---:|---|"
for arg in "$@"; do
  tree=$(tree_path "$arg")
  full=$("$BIN/ornivo-window-bench" "$tree" "$OUT/stop.txt" 2>/dev/null |
    awk '/^window build:/ {print $3}')
  answers=() gaps=()
  limit=$(awk -v f="$full" 'BEGIN { print int(f * 1000) }')
  step=$(( limit > 2000 ? limit / 40 : 50 ))
  for ((ms = 50; ms < limit; ms += step)); do
    report=$("$BIN/ornivo-window-bench" "$tree" "$OUT/stop.txt" "$ms" 2>/dev/null)
    a=$(awk '/^stop answered:/ && $3 ~ /^[0-9.]+$/ {print $3}' <<< "$report")
    [ -n "$a" ] && answers+=("$a")
    gaps+=("$(awk '/^longest gap:/ {print $3}' <<< "$report")")
  done
  [ "${#answers[@]}" -gt 0 ] || answers=(0)
  worst=$(printf '%s\n' "${answers[@]}" | sort -g | tail -1)
  gap=$(printf '%s\n' "${gaps[@]}" | sort -g | tail -1)
  printf '| %s | %s | %d | %s | %s | %s | %s |\n' "$arg" "$full" "${#answers[@]}" \
    "$(printf '%s\n' "${answers[@]}" | median)" "$worst" "$gap" \
    "$(awk -v w="$worst" -v g="$gap" 'BEGIN { print (w <= 0.5 && g < 100 ? "met" : "MISSED") }')"
done
