#!/usr/bin/env bash
# Times ornivo-list against find, du, tree, gdu and the mount's ceiling on a slow mount: a
# generated tree mirrored through bench/slowfs, which waits a fixed delay before answering
# each request, as a network share does (NFS, SMB, sshfs without attribute caching).
#   bench/net.sh [DELAY_MS ...]          (default: 0.2 1 5)
# Every row is the median of RUNS runs (default 3) after one warm-up; the commands take turns
# (A B C ... A B C ...) so a drift in the machine's speed hits all of them alike, and each
# ratio is the median of the ratios within one turn. Then each command runs once more alone
# with slowfs counting: its requests by kind show where the time goes. Output is Markdown.
# The ceiling is bench/par_stat: the tree's folders read and its entries stat'ed on the mount
# by 64 threads, so at most 64 requests wait at once (slowfs runs THREADS workers, default 64).
# Needs root (the mount) and /dev/fuse.
# Environment: RUNS, ENTRIES (size of the generated source-like tree, default 2000), THREADS,
# BUILD (build folder, default out-bench), BIN (use these built binaries), SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
ENTRIES=${ENTRIES:-2000}
THREADS=${THREADS:-64}
BUILD=${BUILD:-out-bench}
SEED=${SEED:-20240601}
WORK=bench/work
OUT=$WORK/out
MNT=$PWD/$WORK/net-mnt
[ $# -gt 0 ] || set -- 0.2 1 5

if [ "$(id -u)" != 0 ]; then
  echo "net.sh: needs root: slowfs mounts a FUSE file system" >&2
  exit 1
fi
if [ ! -c /dev/fuse ]; then
  echo "net.sh: needs /dev/fuse (a container needs --device /dev/fuse)" >&2
  exit 1
fi
for tool in fusermount3 tree gdu; do
  command -v "$tool" >/dev/null || {
    echo "net.sh: needs $tool (apt-get install $([ "$tool" = fusermount3 ] && echo fuse3 || echo "$tool"))" >&2
    exit 1
  }
done
[ -x /usr/bin/time ] || { echo "net.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

if [ -z "${BIN:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_BUILD_BENCH=ON \
    -DORNIVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target ornivo-list gen_tree par_stat >/dev/null
  cmake --build "$BUILD" -j2 --target slowfs >/dev/null 2>&1 || {
    echo "net.sh: slowfs did not build: it needs libfuse3 (apt-get install libfuse3-dev fuse3)" >&2
    exit 1
  }
  BIN=$BUILD/bin
fi
mkdir -p "$OUT" "$MNT"

TREE=$WORK/net-$ENTRIES
stamp="source $ENTRIES $SEED"
if [ "$(cat "$TREE.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "Making $TREE ($stamp) ..." >&2
  rm -rf "${TREE:?}" "$TREE.stamp"
  "$BIN/gen_tree" --source "$TREE" "$ENTRIES" "$SEED" >&2
  echo "$stamp" > "$TREE.stamp"
fi

SLOWFS_PID=
unmount() {
  if mountpoint -q "$MNT"; then
    fusermount3 -u "$MNT" || fusermount3 -uz "$MNT"
  fi
  if [ -n "$SLOWFS_PID" ]; then
    wait "$SLOWFS_PID" 2>/dev/null || true
    SLOWFS_PID=
  fi
}
trap unmount EXIT
trap 'exit 130' INT TERM

# mount DELAY_MS: mirrors the tree at $MNT with that delay; the counts go to $OUT/counts.
mount_slow() {
  local us
  us=$(awk -v ms="$1" 'BEGIN { printf "%d", ms * 1000 }')
  rm -f "$OUT/counts"
  "$BIN/slowfs" --delay-us "$us" --threads "$THREADS" --counts "$OUT/counts" "$TREE" "$MNT" \
    2>"$OUT/slowfs.log" &
  SLOWFS_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    mountpoint -q "$MNT" && return 0
    kill -0 "$SLOWFS_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "net.sh: slowfs did not mount $MNT:" >&2
  cat "$OUT/slowfs.log" >&2
  exit 1
}

# counts: asks slowfs for its counts since the last ask (and to start again from zero).
counts() {
  rm -f "$OUT/counts"
  kill -USR1 "$SLOWFS_PID"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$OUT/counts" ] && return 0
    sleep 0.02
  done
  echo "net.sh: slowfs wrote no counts" >&2
  exit 1
}
count_of() { awk -v k="$1" '$1 == k { print $2 }' "$OUT/counts"; }

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
fmt() { awk -v x="$1" 'BEGIN { printf "%.3f", x }'; }

LIST="$BIN/ornivo-list --include-hidden --include-system --replace"
CASES=(
  "ornivo names|$LIST -o $OUT/n1.txt $MNT"
  "ornivo size+date|$LIST --size --date -o $OUT/n2.txt $MNT"
  "find -printf '%p %s %T@'|find $MNT -printf %p\\040%s\\040%T@\\n"
  "du -a|du -a $MNT"
  "tree -a -s -D|tree -a -s -D $MNT"
  "gdu -n -p|gdu -n -p -c $MNT"
  "ceiling: par_stat 64 threads|$BIN/par_stat $MNT"
)

# run CMD: runs the case's command line, its words split as run.sh does; find's format keeps
# its spaces through the octal escapes find itself reads.
run() { $1 > "$OUT/stdout" 2>"$OUT/stderr"; }

ENTRY_COUNT=$("$BIN/par_stat" "$TREE" | awk '{ print $1 }')
echo "## Listing through a slow mount: $TREE ($ENTRY_COUNT entries), $(nproc) cores, $(uname -r), $(date -u +%Y-%m-%d)"
echo
echo "slowfs: every request waits the delay; $THREADS workers; kernel entry and attribute"
echo "timeouts 0 (nothing answered from the kernel's caches); plain READDIR (names and types)."
echo "Requests: counted in one more run of the command alone; most at once: the most requests"
echo "waiting together; requests x delay / seconds: how many delays overlap on average (1: one"
echo "request at a time)."

for delay in "$@"; do
  mount_slow "$delay"
  declare -A times=() cpus=()
  local_fail=
  for c in "${CASES[@]}"; do # warm-up: binaries into the page cache; a failure stops here
    if ! run "${c#*|}"; then
      echo "net.sh: failed on the mount: ${c#*|}" >&2
      cat "$OUT/stderr" >&2
      local_fail=1
    fi
    # The mirror must show the tree as it is, or the timings measure a different walk: find's
    # lines through the mount against find's lines on the tree itself.
    if [ "${c%%|*}" = "find -printf '%p %s %T@'" ]; then
      sed "s|^$MNT||" "$OUT/stdout" | sort > "$OUT/find.mount"
      find "$TREE" -printf '%p %s %T@\n' | sed "s|^$TREE||" | sort > "$OUT/find.tree"
      if ! cmp -s "$OUT/find.mount" "$OUT/find.tree"; then
        echo "net.sh: the mount does not mirror $TREE (see $OUT/find.mount, $OUT/find.tree)" >&2
        local_fail=1
      fi
    fi
  done
  [ -z "$local_fail" ] || exit 1
  for ((i = 0; i < RUNS; i++)); do
    for c in "${CASES[@]}"; do
      name=${c%%|*}; cmd=${c#*|}
      /usr/bin/time -f "%e %U %S" -o "$OUT/time" $cmd > "$OUT/stdout" 2>/dev/null || true
      read -r t u s < "$OUT/time"
      times[$name]+="$t "
      cpus[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
    done
  done
  # Each command once more, alone, counted.
  declare -A req=()
  counts
  for c in "${CASES[@]}"; do
    name=${c%%|*}
    run "${c#*|}" || true
    counts
    req[$name]="$(count_of lookup) $(count_of getattr) $(count_of opendir) $(count_of readdir)"
    req[$name]+=" $(count_of releasedir) $(count_of answered) $(count_of peak_concurrent)"
  done

  echo
  echo "### $delay ms a request, $RUNS runs, medians"
  echo
  echo "| command | seconds | CPU seconds (user + sys) | requests | lookup | getattr | opendir | readdir | releasedir | most at once | requests x delay / seconds |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for c in "${CASES[@]}"; do
    name=${c%%|*}
    read -r lk ga od rd rl total peak <<< "${req[$name]}"
    t=$(printf '%s\n' ${times[$name]} | median)
    # How many delays overlap on average: 1 for a walk that waits on one request at a time.
    overlap=$(awk -v n="$total" -v d="$delay" -v t="$t" 'BEGIN { printf "%.2f", (t > 0 ? n * d / 1000 / t : 0) }')
    echo "| $name | $t | $(printf '%s\n' ${cpus[$name]} | median) | $total | $lk | $ga | $od | $rd | $rl | $peak | $overlap |"
  done
  echo
  echo "| ratio (median of the turns' ratios) | value |"
  echo "|---|---:|"
  pair() {
    local r
    r=$(paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) |
        awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | median)
    echo "| $1 / $2 | $(fmt "$r") |"
  }
  for o in "ornivo size+date" "ornivo names"; do
    pair "$o" "ceiling: par_stat 64 threads"
    pair "$o" "gdu -n -p"
    pair "$o" "find -printf '%p %s %T@'"
  done
  unmount
done
