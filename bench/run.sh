#!/usr/bin/env bash
# Times ornivo-list against tree, find and two bare C walks on one synthetic tree.
#   bench/run.sh [RUNS]        (default 5 runs per command, warm cache)
# Environment: BUILD (build folder, default out-bench), BIN (use these built binaries instead
# of building), FILES/FOLDERS/SEED (tree shape).
# The tree is made once under bench/work/ (git-ignored) and reused while its shape matches.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
BUILD=${BUILD:-out-bench}
FILES=${FILES:-300000}
FOLDERS=${FOLDERS:-30000}
SEED=${SEED:-20240601}
WORK=bench/work
TREE=$WORK/tree
OUT=$WORK/out
STAMP="$FILES $FOLDERS $SEED"

command -v tree >/dev/null || { echo "run.sh: needs tree (apt-get install tree)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

if [ -z "${BIN:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_BUILD_BENCH=ON \
    -DORNIVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target ornivo-list bare_walk gen_tree >/dev/null
  BIN=$BUILD/bin
fi

if [ "$(cat "$WORK/stamp" 2>/dev/null)" != "$STAMP" ]; then
  echo "Making the tree: $FILES files in $FOLDERS folders (seed $SEED) ..."
  rm -rf "$TREE" "$WORK/stamp"
  mkdir -p "$WORK"
  "$BIN/gen_tree" "$TREE" "$FILES" "$FOLDERS" "$SEED"
  echo "$STAMP" > "$WORK/stamp"
fi
mkdir -p "$OUT"

# name|command (stdout goes to a file in $OUT, like ornivo-list's -o)
CASES=(
  "ornivo size+date|$BIN/ornivo-list --size --date --include-hidden --include-system --replace -o $OUT/o1.txt $TREE"
  "ornivo size+date+info|$BIN/ornivo-list --size --date --folder-info --include-hidden --include-system --replace -o $OUT/o2.txt $TREE"
  "ornivo names|$BIN/ornivo-list --include-hidden --include-system --replace -o $OUT/o3.txt $TREE"
  "tree -a -s -D|tree -a -s -D $TREE"
  "tree -a|tree -a $TREE"
  "find -printf|find $TREE -printf %d\\t%s\\t%TY-%Tm-%Td\\t%TH:%TM:%TS\\t%f\\n"
  "bare statx|$BIN/bare_walk statx $TREE"
  "bare readdir|$BIN/bare_walk readdir $TREE"
)

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

declare -A T M
for c in "${CASES[@]}"; do
  name=${c%%|*}; cmd=${c#*|}
  $cmd > "$OUT/stdout" 2>/dev/null || true   # warm the cache and the binary
  times=(); mems=()
  for ((i = 0; i < RUNS; i++)); do
    /usr/bin/time -f "%e %M" -o "$OUT/time" $cmd > "$OUT/stdout" 2>/dev/null || true
    read -r t m < "$OUT/time"
    times+=("$t"); mems+=("$m")
  done
  T[$name]=$(printf '%s\n' "${times[@]}" | median)
  M[$name]=$(printf '%s\n' "${mems[@]}" | median)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "n/a"), (b > 0 ? a / b : 0) }'; }

echo
echo "Tree: $FILES files, $FOLDERS folders (seed $SEED); $RUNS runs each, medians"
printf '%-24s %10s %12s\n' "command" "seconds" "peak RSS KiB"
for c in "${CASES[@]}"; do
  name=${c%%|*}
  printf '%-24s %10s %12s\n' "$name" "${T[$name]}" "${M[$name]}"
done

echo
echo "Ratios (target in brackets):"
for n in "ornivo size+date" "ornivo size+date+info"; do
  echo "  $n / tree -a -s -D = $(ratio "${T[$n]}" "${T[tree -a -s -D]}")  [<= 0.6]"
  echo "  $n / bare statx    = $(ratio "${T[$n]}" "${T[bare statx]}")  [<= 1.4]"
done
echo "  ornivo names / bare readdir = $(ratio "${T[ornivo names]}" "${T[bare readdir]}")  [<= 2]"
listing_kib=$(( $(stat -c %s "$OUT/o1.txt") / 1024 ))
echo "  ornivo size+date peak RSS ${M[ornivo size+date]} KiB vs listing ${listing_kib} KiB:" \
     "$(ratio "${M[ornivo size+date]}" "$listing_kib")x  [<= 2x + a small constant]"
