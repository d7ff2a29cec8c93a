#!/usr/bin/env bash
# Times ornivo-list against tree and two bare one-thread C walks, on trees of several shapes.
#   bench/run.sh [TREE ...]
# TREE is one of
#   mixed   long names mixing case, hyphens, accents and CJK: 300,000 files in 30,000 folders
#   source  like a source tree: 300,000 short ASCII names, 5-30 files a folder, up to 12 deep
#   flat    one folder of 200,000 files
#   usr     /usr of this machine (read only)
#   cold    the source tree with the page cache dropped before every run (needs root)
#   big     like source with 3,000,000 entries: the scale rows (skipped when the disk lacks room;
#           deleted afterwards unless KEEP_BIG=1)
#   or the path of an existing folder (read only).
# Default: mixed source flat usr cold big.
# Every row is the median of RUNS runs (default 5) after one warm-up; the commands of a tree
# take turns (A B C ... A B C ...) so a drift in the machine's speed hits all of them alike,
# and each ratio is the median of the ratios within one turn. Peak RSS is the median of the
# runs' maximum resident sizes. Output is Markdown, to be pasted as it is.
# Environment: RUNS, BUILD (build folder, default out-bench), BIN (use these built binaries),
# SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-out-bench}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
[ $# -gt 0 ] || set -- mixed source flat usr cold big

command -v tree >/dev/null || { echo "run.sh: needs tree (apt-get install tree)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

if [ -z "${BIN:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_BUILD_BENCH=ON \
    -DORNIVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target ornivo-list bare_walk gen_tree >/dev/null
  # The window's build is timed when its benchmark builds (it needs the GUI libraries).
  cmake --build "$BUILD" -j2 --target ornivo-window-bench >/dev/null 2>&1 || true
  BIN=$BUILD/bin
fi
mkdir -p "$OUT"

# shellcheck source=bench/trees.sh
source bench/trees.sh

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
fmt() { awk -v x="$1" 'BEGIN { printf "%.3f", x }'; }
check() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

LIST="$BIN/ornivo-list --include-hidden --include-system --replace"
EMPTY=$WORK/empty
mkdir -p "$EMPTY"
# The resident size of ornivo-list with nothing to list: the constant part of its memory.
/usr/bin/time -f "%M" -o "$OUT/time" $LIST -o "$OUT/empty.txt" "$EMPTY" >/dev/null 2>&1 || true
BASE_KIB=$(cat "$OUT/time")
SUMMARY=()
declare -A PER_ENTRY

# run_tree LABEL TREE COLD: times every case on TREE; COLD=1 drops the page cache first.
run_tree() {
  local label=$1 tree=$2 cold=$3
  local -a cases
  if [ "$cold" = 1 ] || [ "$label" = big ]; then
    # Only what the targets compare: cold runs and the big tree take long.
    cases=(
      "ornivo size+date|$LIST --size --date -o $OUT/o1.txt $tree"
      "bare statx|$BIN/bare_walk statx $tree"
    )
  else
    cases=(
      "ornivo size+date|$LIST --size --date -o $OUT/o1.txt $tree"
      "ornivo size+date+info|$LIST --size --date --folder-info -o $OUT/o2.txt $tree"
      "ornivo size+date+json|$LIST --size --date -o $OUT/o5.txt --json $OUT/o5.json $tree"
      "ornivo names|$LIST -o $OUT/o3.txt $tree"
      "tree -a -s -D|tree -a -s -D $tree"
      "bare statx|$BIN/bare_walk statx $tree"
      "bare getdents|$BIN/bare_walk getdents $tree"
    )
    if [ "$label" = source ] && [ -x "$BIN/ornivo-window-bench" ]; then
      cases+=("window size+date|$BIN/ornivo-window-bench $tree $PWD/$OUT/w1.txt")
    fi
  fi
  local -A times mems cpus
  local c name cmd t u s m i
  for c in "${cases[@]}"; do # warm-up: caches, binaries
    cmd=${c#*|}
    [ "$cold" = 1 ] || $cmd > "$OUT/stdout" 2>/dev/null || true
  done
  for ((i = 0; i < RUNS; i++)); do
    for c in "${cases[@]}"; do
      name=${c%%|*}; cmd=${c#*|}
      if [ "$cold" = 1 ]; then sync; echo 3 > /proc/sys/vm/drop_caches; fi
      /usr/bin/time -f "%e %U %S %M" -o "$OUT/time" $cmd > "$OUT/stdout" 2>/dev/null || true
      read -r t u s m < "$OUT/time"
      times[$name]+="$t "; mems[$name]+="$m "
      cpus[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
      if [ "$name" = "window size+date" ]; then
        # The build itself, from the Build press to the end, as the window bench reports it.
        times[window build]+="$(awk '/^window build:/ { print $3 }' "$OUT/stdout") "
      fi
    done
  done
  local entries
  entries=$("$BIN/bare_walk" getdents "$tree" | awk '{print $1}')
  local listing_kib=$(( $(stat -c %s "$OUT/o1.txt") / 1024 ))

  echo
  echo "### $label: $tree ($entries entries$([ "$cold" = 1 ] && echo ", cold cache")), $RUNS runs, medians"
  echo
  echo "| command | seconds | CPU seconds (user + sys) | peak RSS MiB |"
  echo "|---|---:|---:|---:|"
  local -A T M
  for c in "${cases[@]}"; do
    name=${c%%|*}
    T[$name]=$(printf '%s\n' ${times[$name]} | median)
    M[$name]=$(printf '%s\n' ${mems[$name]} | median)
    echo "| $name | ${T[$name]} | $(printf '%s\n' ${cpus[$name]} | median) |" \
         "$(awk -v k="${M[$name]}" 'BEGIN { printf "%.1f", k / 1024 }') |"
  done
  if [ -n "${times[window build]:-}" ]; then
    echo "| window build (Build press to end, no start-up) | $(printf '%s\n' ${times[window build]} | median) | | |"
  fi
  echo
  echo "| ratio (median of the turns' ratios) | value | target | |"
  echo "|---|---:|---:|---|"
  # pair A B TARGET: the median over the turns of A's time over B's.
  pair() {
    local r
    r=$(paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) |
        awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | median)
    if [ -z "$3" ]; then # a figure to record, with no target
      echo "| $1 / $2 | $(fmt "$r") | | |"
      return
    fi
    echo "| $1 / $2 | $(fmt "$r") | <= $3 | $(check "$r" "$3") |"
    SUMMARY+=("| $label | $1 / $2 | $(fmt "$r") | <= $3 | $(check "$r" "$3") |")
  }
  if [ "$cold" = 1 ]; then
    pair "ornivo size+date" "bare statx" 1.0
  elif [ "$label" = big ]; then
    pair "ornivo size+date" "bare statx" 1.2
  fi
  if [ "$cold" != 1 ] && [ "$label" != big ]; then
    pair "ornivo size+date" "bare statx" 1.2
    pair "ornivo size+date" "tree -a -s -D" 0.45
    pair "ornivo size+date+info" "bare statx" 1.2
    pair "ornivo size+date+info" "tree -a -s -D" 0.45
    pair "ornivo names" "bare getdents" 1.6
    # JSON records written beside the listing: the same bounds as the listing alone.
    pair "ornivo size+date+json" "bare statx" 1.2
    pair "ornivo size+date+json" "tree -a -s -D" 0.45
    pair "ornivo size+date+json" "ornivo size+date" ""
    if [ -n "${times[window size+date]:-}" ]; then
      # The window's build against the whole ornivo-list process; the window's own start-up
      # (widgets, five windows, the settings store) is shown beside it, without a target.
      pair "window build" "ornivo size+date" 1.1
      pair "window size+date" "ornivo size+date" ""
    fi
  fi
  if [ "$label" = source ]; then
    # Ctrl-C one second into the walk: seconds until the process has written the partial
    # listing and ended.
    local stops=() pid t0 t1
    for ((i = 0; i < RUNS; i++)); do
      $LIST --size --date -o "$OUT/o4.txt" "$tree" >/dev/null 2>&1 &
      pid=$!
      sleep 1
      t0=$(date +%s.%N)
      kill -INT "$pid" 2>/dev/null || true
      wait "$pid" || true
      t1=$(date +%s.%N)
      stops+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    done
    local r
    r=$(printf '%s\n' "${stops[@]}" | median)
    echo "| Ctrl-C after 1 s until ornivo-list ends, seconds | $(fmt "$r") | <= 0.2 | $(check "$r" 0.2) |"
    SUMMARY+=("| $label | seconds from Ctrl-C to the end | $(fmt "$r") | <= 0.2 | $(check "$r" 0.2) |")
  fi
  if [ "$cold" != 1 ]; then
    # Memory: what the listing adds to the empty run's resident size, over the listing's size.
    local r
    r=$(awk -v m="${M[ornivo size+date]}" -v b="$BASE_KIB" -v l="$listing_kib" \
        'BEGIN { print (l > 0 ? (m - b) / l : 0) }')
    echo "| (peak RSS - $((BASE_KIB / 1024)) MiB empty run) / UTF-16 listing $((listing_kib / 1024)) MiB | $(fmt "$r") | <= 1.5 | $(check "$r" 1.5) |"
    SUMMARY+=("| $label | peak RSS over listing | $(fmt "$r") | <= 1.5 | $(check "$r" 1.5) |")
    PER_ENTRY[$label]=$(awk -v t="${T[ornivo size+date]}" -v n="$entries" 'BEGIN { print t / n * 1e6 }')
    echo "| ornivo size+date, microseconds per entry | $(fmt "${PER_ENTRY[$label]}") | | |"
  fi
}

for arg in "$@"; do
  case $arg in
    cold)
      if [ "$(id -u)" != 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; then
        echo; echo "### cold: skipped (dropping the page cache needs root)"
        continue
      fi
      run_tree cold "$(tree_path cold)" 1 ;;
    big)
      if ! big_fits; then
        echo; echo "### big: skipped (the disk lacks room for 3,000,000 entries)"
        continue
      fi
      run_tree big "$(tree_path big)" 0
      if [ -n "${PER_ENTRY[source]:-}" ]; then
        r=$(awk -v a="${PER_ENTRY[big]}" -v b="${PER_ENTRY[source]}" 'BEGIN { print a / b }')
        echo "| big / source, time per entry | $(fmt "$r") | <= 1.2 | $(check "$r" 1.2) |"
        SUMMARY+=("| big | time per entry / source's | $(fmt "$r") | <= 1.2 | $(check "$r" 1.2) |")
      fi
      [ "${KEEP_BIG:-0}" = 1 ] || rm -rf "${WORK:?}/big" "$WORK/big.stamp" "$OUT"/o?.txt ;;
    *)
      if [ ! -d "$(tree_path "$arg")" ]; then
        echo "run.sh: no such tree or folder: $arg" >&2
        exit 2
      fi
      run_tree "$arg" "$(tree_path "$arg")" 0 ;;
  esac
done

echo
echo "### All targets ($(nproc) cores, $(uname -r), $(date -u +%Y-%m-%d))"
echo
echo "| tree | ratio | value | target | |"
echo "|---|---|---:|---:|---|"
printf '%s\n' "${SUMMARY[@]}"
