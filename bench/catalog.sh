#!/usr/bin/env bash
# The catalog at scale: record files of source-like trees (bench/gen_tree --source) of
# ENTRIES entries, and per tree
#   - the record file's bytes per entry (JSON Lines),
#   - writing it: ornivo-list --size --date --json-lines against the listing alone,
#   - reading it back: the listing made with --from, once per record file (the floor of a
#     comparison is reading both),
#   - comparing: --compare OLD NEW of two record files of the tree (a second run of the same
#     tree, so every entry is matched), its time against reading both, its peak memory against
#     one record file.
# Every row is the median of RUNS runs in turns (default 5). Prints Markdown.
#   bench/catalog.sh [ENTRIES ...]      (default: 100000 1000000)
# Environment: RUNS, BUILD, BIN, SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-out-bench}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
[ $# -gt 0 ] || set -- 100000 1000000

# shellcheck source=bench/trees.sh
source bench/trees.sh
build_bench ornivo-list gen_tree
[ -x /usr/bin/time ] || { echo "catalog.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$OUT"

# "wall peak_kib" of one run of a command; its exit status is not judged (--compare gives 1
# when the sides differ).
measure() {
  /usr/bin/time -f "%e %M" -o "$OUT/time" "$@" >/dev/null 2>&1 || true
  cat "$OUT/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med() { printf '%s\n' "$@" | median; }

echo "| entries | record bytes/entry | listing (s) | listing + records (s) | read one (s) | compare (s) | compare / read both | compare peak (MiB) | peak / record file |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "$@"; do
  tree=$(tree_path "source$n") # the web page bench's trees
  old=$OUT/catalog-old$n.jsonl new=$OUT/catalog-new$n.jsonl
  "$BIN/ornivo-list" --size --date --replace -o "$OUT/cat.txt" --json-lines --json "$old" "$tree" >/dev/null
  "$BIN/ornivo-list" --size --date --replace -o "$OUT/cat.txt" --json-lines --json "$new" "$tree" >/dev/null
  alone=() with=() read=() compare=() ratio=() peak=()
  for _ in $(seq "$RUNS"); do
    read -r a _ < <(measure "$BIN/ornivo-list" --size --date --replace -o "$OUT/cat.txt" "$tree")
    read -r w _ < <(measure "$BIN/ornivo-list" --size --date --replace -o "$OUT/cat.txt" \
      --json-lines --json "$OUT/catalog-w$n.jsonl" "$tree")
    read -r r1 _ < <(measure "$BIN/ornivo-list" --from "$old" --replace -o "$OUT/cat-from.txt")
    read -r r2 _ < <(measure "$BIN/ornivo-list" --from "$new" --replace -o "$OUT/cat-from.txt")
    read -r c p < <(measure "$BIN/ornivo-list" --compare "$old" "$new")
    alone+=("$a") with+=("$w") read+=("$r1")
    compare+=("$c") peak+=("$p") ratio+=("$(echo "$c / ($r1 + $r2)" | bc -l)")
  done
  bytes=$(stat -c %s "$old")
  entries=$(($(find "$tree" | wc -l)))
  printf '| %s | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.2f |\n' "$entries" \
    "$(echo "$bytes / $entries" | bc -l)" "$(med "${alone[@]}")" "$(med "${with[@]}")" \
    "$(med "${read[@]}")" "$(med "${compare[@]}")" "$(med "${ratio[@]}")" \
    "$(echo "$(med "${peak[@]}") / 1024" | bc -l)" \
    "$(echo "$(med "${peak[@]}") * 1024 / $bytes" | bc -l)"
done
echo
echo "Load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores."
