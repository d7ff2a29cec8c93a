#!/usr/bin/env bash
# Times two builds of ornivo-list against each other on the bench trees, for a change that must
# be no slower and take no more memory (a redesign, a refactor):
#   bench/builds.sh BEFORE_BIN AFTER_BIN [TREE ...]   (default: source mixed flat usr)
# BEFORE_BIN and AFTER_BIN are folders holding ornivo-list; trees are named as in run.sh (made
# with AFTER_BIN's gen_tree, or out/bin's). Each listing runs with both builds in turn
# (before, after, before, after, ...), RUNS times after one warm-up each; a row gives the
# medians and the median of the turns' after/before ratios of time and of peak RSS.
# Environment: RUNS (default 5), SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: bench/builds.sh BEFORE_BIN AFTER_BIN [TREE ...]" >&2; exit 2; }
BEFORE=$1 AFTER=$2
shift 2
RUNS=${RUNS:-5}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
BIN=$AFTER
[ -x "$BIN/gen_tree" ] || BIN=out/bin
mkdir -p "$OUT"
# shellcheck source=bench/trees.sh
source bench/trees.sh
[ -x /usr/bin/time ] || { echo "builds.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
[ $# -gt 0 ] || set -- source mixed flat usr

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
cases=("names|"
       "size+date|--size --date"
       "size+date+info|--size --date --folder-info"
       "size+date+json|--size --date --json $OUT/b.json")

echo "| tree | listing | before s | after s | after/before time | before MiB | after MiB | after/before RSS |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for arg in "$@"; do
  tree=$(tree_path "$arg")
  for c in "${cases[@]}"; do
    name=${c%%|*}
    read -r -a flags <<< "${c#*|}"
    declare -A t=() m=()
    for ((i = 0; i <= RUNS; i++)); do
      for side in before after; do
        bin=$BEFORE
        [ $side = after ] && bin=$AFTER
        /usr/bin/time -f "%e %M" -o "$OUT/time" "$bin/ornivo-list" --include-hidden \
          --include-system --replace "${flags[@]}" -o "$OUT/b.txt" "$tree" > /dev/null 2>&1
        [ "$i" -eq 0 ] && continue # warm-up
        read -r secs kib < "$OUT/time"
        t[$side]+="$secs "
        m[$side]+="$kib "
      done
    done
    ratio() { paste <(printf '%s\n' ${1}) <(printf '%s\n' ${2}) | awk '{ print $2 / $1 }' | median; }
    printf '| %s | %s | %.3f | %.3f | %.2f | %.1f | %.1f | %.2f |\n' "$arg" "$name" \
      "$(printf '%s\n' ${t[before]} | median)" "$(printf '%s\n' ${t[after]} | median)" \
      "$(ratio "${t[before]}" "${t[after]}")" \
      "$(printf '%s\n' ${m[before]} | median | awk '{print $1 / 1024}')" \
      "$(printf '%s\n' ${m[after]} | median | awk '{print $1 / 1024}')" \
      "$(ratio "${m[before]}" "${m[after]}")"
    unset t m
  done
done
