#!/usr/bin/env bash
# The web page of ornivo-list --html at scale: source-like trees of 100,000 and 1,000,000
# entries (bench/gen_tree --source), and per tree
#   - the page's bytes per entry,
#   - the cost of writing it: ornivo-list --size --date with --html against the same listing
#     alone (RUNS alternating runs; the ratio is the median of the ratios within one turn),
#   - in headless Chromium (bench/html_view.py): the first view (loading start to the page
#     ready), a search keystroke's answer (input to the next frame; median and worst of ten),
#     the JS heap and the renderer's resident memory.
#   bench/html.sh [ENTRIES ...]      (default: 100000 1000000)
# then the cost of writing the page on the shared bench trees (COST_TREES, default
# "source flat mixed usr"; bench/trees.sh).
# Environment: RUNS (default 5), VIEWS (browser runs per tree, default 3), BUILD, BIN, SEED, PY,
# COST_TREES.
# Needs chromium, chromium-driver and python3-selenium (scripts/deps.sh). Prints Markdown.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
VIEWS=${VIEWS:-3}
BUILD=${BUILD:-out-bench}
SEED=${SEED:-20240601}
PY=${PY:-$(command -v /usr/bin/python3 || command -v python3)} # Debian's, which sees python3-selenium
WORK=bench/work
OUT=$WORK/out
[ $# -gt 0 ] || set -- 100000 1000000

# shellcheck source=bench/trees.sh
source bench/trees.sh
build_bench ornivo-list gen_tree
mkdir -p "$OUT"

# "wall cpu" seconds of one run of a command (cpu: user + system, of every thread): the
# machine may be shared, and cpu time tells the work done when the wall clock waits for others.
seconds() {
  /usr/bin/time -f "%e %U %S" -o "$OUT/time" "$@" >/dev/null
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$OUT/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med() { printf '%s\n' "$@" | median; }

# turns TREE PAGE: the listing alone and the listing with the page, in turns, RUNS times after a
# warm-up; fills alone/both/ratios (wall) and calone/cboth/cratios (cpu).
turns() {
  local tree=$1 page=$2 a ca b cb
  alone=() both=() ratios=() calone=() cboth=() cratios=()
  "$BIN/ornivo-list" --size --date --replace -o "$OUT/turns.txt" "$tree" >/dev/null 2>&1 || true
  for _ in $(seq "$RUNS"); do
    read -r a ca < <(seconds "$BIN/ornivo-list" --size --date --replace -o "$OUT/turns.txt" "$tree")
    read -r b cb < <(seconds "$BIN/ornivo-list" --size --date --replace -o "$OUT/turns.txt" \
      --html "$page" "$tree")
    alone+=("$a") both+=("$b") ratios+=("$(echo "$b / $a" | bc -l)")
    calone+=("$ca") cboth+=("$cb") cratios+=("$(echo "$cb / $ca" | bc -l)")
  done
}

echo "| entries | page bytes | bytes/entry | listing, wall / cpu (s) | listing + page, wall / cpu (s) | ratio wall / cpu | first view (ms) | keystroke median / worst (ms) | JS heap (MiB) | renderer RSS (MiB) |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "$@"; do
  tree=$(tree_path "source$n")
  page=$OUT/html$n.html
  turns "$tree" "$page"
  entries=$(($(find "$tree" | wc -l)))
  bytes=$(stat -c %s "$page")
  view=$("$PY" bench/html_view.py "$page" "$VIEWS")
  field() { python3 -c "import json,sys; print('%.${2}f' % json.loads(sys.argv[1])['$1'])" "$view"; }
  printf '| %s | %s | %.1f | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %s | %s / %s | %s | %s |\n' \
    "$entries" "$bytes" "$(echo "$bytes / $entries" | bc -l)" \
    "$(med "${alone[@]}")" "$(med "${calone[@]}")" "$(med "${both[@]}")" "$(med "${cboth[@]}")" \
    "$(med "${ratios[@]}")" "$(med "${cratios[@]}")" "$(field ready_ms 0)" \
    "$(field key_median_ms 0)" "$(field key_max_ms 0)" "$(field heap_mib 0)" \
    "$(field renderer_rss_mib 0)"
done

# Writing the page on trees of other shapes: the listing alone against the listing with the
# page, in turns, RUNS times (the ratio is the median of the ratios within one turn).
echo
echo "| tree | entries | listing, wall / cpu (s) | listing + page, wall / cpu (s) | ratio wall / cpu |"
echo "|---|---:|---:|---:|---:|"
for name in ${COST_TREES-source flat mixed usr}; do
  tree=$(tree_path "$name")
  turns "$tree" "$OUT/cost.html"
  printf '| %s | %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f |\n' "$name" \
    "$(find "$tree" 2>/dev/null | wc -l)" \
    "$(med "${alone[@]}")" "$(med "${calone[@]}")" "$(med "${both[@]}")" "$(med "${cboth[@]}")" \
    "$(med "${ratios[@]}")" "$(med "${cratios[@]}")"
done
echo
echo "Load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores."
