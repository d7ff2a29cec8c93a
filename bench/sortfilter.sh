#!/usr/bin/env bash
# Times size and date bounds and the orders against the plain listing on one tree:
#   bench/sortfilter.sh [TREE]     (default /usr, read only)
# The commands take turns (A B C ... A B C ...); each figure is the median of RUNS runs after
# one warm-up, each ratio the median of the ratios within one turn. Environment: RUNS (default
# 5), BIN (folder holding ornivo-list, default out/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BIN=${BIN:-out/bin}
TREE=${1:-/usr}
names=(plain size-shown min-size newer sort-name-natural sort-size sort-date)
cmds=(""
      "--size"
      "--size --min-size 1K"
      "--size --newer 30d"
      "--natural"
      "--sort size"
      "--sort date")
declare -A times
now() { date +%s.%N; }
for ((r = 0; r <= RUNS; r++)); do
  for i in "${!names[@]}"; do
    start=$(now)
    # shellcheck disable=SC2086
    "$BIN/ornivo-list" ${cmds[$i]} "$TREE" > /dev/null
    [ "$r" -eq 0 ] || times[$i]+="$(echo "$(now) - $start" | bc) "
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratios() { # median over turns of time(a)/time(b)
  paste <(echo "${times[$1]}" | tr ' ' '\n') <(echo "${times[$2]}" | tr ' ' '\n') | grep . |
    awk '{print $1 / $2}' | median
}
echo "| command on $TREE | median s | vs plain | vs --size |"
echo "|---|---|---|---|"
for i in "${!names[@]}"; do
  printf '| %s `%s` | %.3f | %.2f | %.2f |\n' "${names[$i]}" "${cmds[$i]}" \
    "$(echo "${times[$i]}" | median)" "$(ratios "$i" 0)" "$(ratios "$i" 1)"
done
