#!/usr/bin/env bash
# Times size and date bounds and the orders against the plain listing, on trees of several
# shapes, with the bare one-thread walks as floors:
#   bench/sortfilter.sh [TREE ...]     (default: source mixed flat usr; names as in run.sh)
# The commands of a tree take turns (A B C ... A B C ...); each figure is the median of RUNS
# runs after one warm-up, each ratio the median of the ratios within one turn. Environment:
# RUNS (default 5), BIN (folder holding ornivo-list, bare_walk and gen_tree, default out/bin),
# SEED.
#
# Targets: a bound costs no more than the listing that shows the same facts (vs --size <= 1.0
# with noise allowed, 1.05), and --sort size no more than 1.3x the name order that knows the
# sizes (--size). Against the bare name order an order by size also pays for one statx per
# entry; the "statx floor / plain" row shows that part, which no walker can avoid.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BIN=${BIN:-out/bin}
SEED=${SEED:-20240601}
WORK=bench/work
mkdir -p "$WORK"
# shellcheck source=bench/trees.sh
source bench/trees.sh
[ $# -gt 0 ] || set -- source mixed flat usr

names=(plain size-shown min-size newer sort-name-natural sort-size sort-date
       floor-getdents floor-statx)
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

SUMMARY=()
for arg in "$@"; do
  TREE=$(tree_path "$arg")
  LIST="$BIN/ornivo-list --include-hidden --include-system"
  cmds=("$LIST $TREE"
        "$LIST --size $TREE"
        "$LIST --size --min-size 1K $TREE"
        "$LIST --size --newer 30d $TREE"
        "$LIST --natural $TREE"
        "$LIST --sort size $TREE"
        "$LIST --sort date $TREE"
        "$BIN/bare_walk getdents $TREE"
        "$BIN/bare_walk statx $TREE")
  declare -A times=()
  for ((r = 0; r <= RUNS; r++)); do
    for i in "${!names[@]}"; do
      start=$(now)
      ${cmds[$i]} > /dev/null
      [ "$r" -eq 0 ] || times[$i]+="$(echo "$(now) - $start" | bc) "
    done
  done
  ratio() { # median over turns of time(a)/time(b)
    paste <(echo "${times[$1]}" | tr ' ' '\n') <(echo "${times[$2]}" | tr ' ' '\n') | grep . |
      awk '{print $1 / $2}' | median
  }
  echo
  echo "### $arg: $TREE, $RUNS runs, medians"
  echo
  echo "| command | median s | vs plain | vs --size |"
  echo "|---|---:|---:|---:|"
  for i in "${!names[@]}"; do
    printf '| %s | %.3f | %.2f | %.2f |\n' "${names[$i]}" \
      "$(echo "${times[$i]}" | median)" "$(ratio "$i" 0)" "$(ratio "$i" 1)"
  done
  check() { # LABEL A B TARGET
    local r
    r=$(ratio "$2" "$3")
    SUMMARY+=("$(printf '| %s | %s | %.2f | <= %s | %s |' "$arg" "$1" "$r" "$4" \
      "$(awk -v r="$r" -v t="$4" 'BEGIN { print (r <= t ? "met" : "MISSED") }')")")
  }
  check "--min-size / --size" 2 1 1.05
  check "--newer / --size" 3 1 1.05
  check "--sort size / --size" 5 1 1.3
  check "--sort date / --size" 6 1 1.3
  SUMMARY+=("$(printf '| %s | statx floor / plain (no target) | %.2f | | |' "$arg" "$(ratio 8 0)")")
  unset times
done
echo
echo "| tree | ratio | value | target | |"
echo "|---|---|---:|---:|---|"
printf '%s\n' "${SUMMARY[@]}"
