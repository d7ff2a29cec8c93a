#!/usr/bin/env bash
# Content digests (--hash) against sha256sum reading the same files with two jobs
# (find -type f | xargs -P2 sha256sum), on trees of many small files, a few large ones and
# /usr/share. (The listing benches' generated trees hold sparse files of made-up sizes: no
# contents to sum.) Every file is read once before measuring, so both read from the page cache and
# the sum itself is measured. Per tree, in turns (RUNS, default 5): the records alone, the
# records with --hash, and the peer; medians. "speed vs sha256sum" is the peer's time over
# ours: at least 0.9 is the target.
#   bench/hash.sh [TREE ...]      (default: small large /usr/share)
# Environment: RUNS, BUILD, BIN, SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-out-bench}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
[ $# -gt 0 ] || set -- small large /usr/share

# shellcheck source=bench/trees.sh
source bench/trees.sh
build_bench ornivo-list gen_tree
mkdir -p "$OUT"

# A few large files: 24 of 48 MiB (random bytes, made once).
large_tree() {
  if [ "$(cat "$WORK/large.stamp" 2>/dev/null)" != "large 24 48" ]; then
    echo "Making $WORK/large ..." >&2
    rm -rf "$WORK/large"
    mkdir -p "$WORK/large/sub"
    for i in $(seq 24); do
      head -c $((48 << 20)) /dev/urandom > "$WORK/large/sub/part$i.bin"
    done
    echo "large 24 48" > "$WORK/large.stamp"
  fi
  echo "$WORK/large"
}

# Many small files: 40,000 of 0 to 32 KiB in 400 folders (random bytes, made once).
small_tree() {
  if [ "$(cat "$WORK/small.stamp" 2>/dev/null)" != "small 400 100" ]; then
    echo "Making $WORK/small ..." >&2
    rm -rf "$WORK/small"
    python3 - "$WORK/small" <<'PY'
import os, random, sys
random.seed(7)
for d in range(400):
    folder = os.path.join(sys.argv[1], "d%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.dat" % f), "wb") as out:
            out.write(random.randbytes(random.randrange(32768)))
PY
    echo "small 400 100" > "$WORK/small.stamp"
  fi
  echo "$WORK/small"
}

seconds() { # wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med() { printf '%s\n' "$@" | median; }

records() {
  "$BIN/ornivo-list" --include-hidden --include-system --size --date --replace -o "$OUT/h.txt" \
    --json-lines --json "$OUT/h.jsonl" "$@"
}
peer() { find "$1" -type f -print0 | xargs -0 -P2 -n 256 sha256sum; }

echo "| tree | files | MiB | records (s) | records + --hash (s) | sha256sum -P2 (s) | speed vs sha256sum |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for name in "$@"; do
  case $name in
    large) tree=$(large_tree) ;;
    small) tree=$(small_tree) ;;
    *) tree=$(tree_path "$name") ;;
  esac
  files=$(find "$tree" -type f | wc -l)
  mib=$(du -sm --apparent-size "$tree" | cut -f1)
  find "$tree" -type f -print0 | xargs -0 cat >/dev/null 2>&1 || true # into the page cache
  plain=() hashed=() theirs=() ratio=()
  for _ in $(seq "$RUNS"); do
    p=$(seconds records "$tree")
    h=$(seconds records --hash "$tree")
    t=$(seconds peer "$tree")
    plain+=("$p") hashed+=("$h") theirs+=("$t") ratio+=("$(echo "$t / $h" | bc -l)")
  done
  printf '| %s | %s | %s | %.2f | %.2f | %.2f | %.2f |\n' "$name" "$files" "$mib" \
    "$(med "${plain[@]}")" "$(med "${hashed[@]}")" "$(med "${theirs[@]}")" "$(med "${ratio[@]}")"
done
echo
echo "Load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores."
