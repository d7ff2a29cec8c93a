# The benchmark trees, shared by the bench scripts (sourced; needs WORK, SEED and BIN):
#   tree_path NAME  makes the named tree when missing and prints its path; any other NAME is
#                   taken as the path of an existing folder. "sourceN" is a source-like tree
#                   of N entries.
#   build_bench TARGET...  builds those bench programs into $BUILD (RelWithDebInfo) and sets
#                   BIN, unless BIN already names built ones.
# make NAME STAMP COMMAND...: (re)makes $WORK/NAME unless its stamp matches.
make_tree() {
  local name=$1 stamp=$2
  shift 2
  if [ "$(cat "$WORK/$name.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "Making $WORK/$name ($stamp) ..." >&2
    rm -rf "${WORK:?}/$name" "$WORK/$name.stamp"
    "$@" >&2
    echo "$stamp" > "$WORK/$name.stamp"
  fi
}

tree_path() {
  case $1 in
    mixed)
      make_tree mixed "mixed 300000 30000 $SEED" "$BIN/gen_tree" "$WORK/mixed" 300000 30000 "$SEED"
      echo "$WORK/mixed" ;;
    source | cold)
      make_tree source "source 300000 $SEED" "$BIN/gen_tree" --source "$WORK/source" 300000 "$SEED"
      echo "$WORK/source" ;;
    flat)
      make_tree flat "flat 200000 $SEED" "$BIN/gen_tree" --flat "$WORK/flat" 200000 "$SEED"
      echo "$WORK/flat" ;;
    big)
      make_tree big "source 3000000 $SEED" "$BIN/gen_tree" --source "$WORK/big" 3000000 "$SEED"
      echo "$WORK/big" ;;
    source[0-9]*)
      local n=${1#source}
      make_tree "html$n" "source $n $SEED" "$BIN/gen_tree" --source "$WORK/html$n" "$n" "$SEED"
      echo "$WORK/html$n" ;;
    usr) echo /usr ;;
    *) echo "$1" ;;
  esac
}

build_bench() {
  if [ -z "${BIN:-}" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_BUILD_BENCH=ON \
      -DORNIVO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j2 --target "$@" >/dev/null
    BIN=$BUILD/bin
  fi
}

# Room for the big tree: its inodes, its folders' blocks and a listing of about 500 MB.
big_fits() {
  [ "$(cat "$WORK/big.stamp" 2>/dev/null)" = "source 3000000 $SEED" ] && return 0
  local inodes kib
  inodes=$(df -P -i "$WORK" | awk 'NR == 2 {print $4}')
  kib=$(df -P -k "$WORK" | awk 'NR == 2 {print $4}')
  [ "$inodes" -gt 3500000 ] && [ "$kib" -gt $((4 * 1024 * 1024)) ]
}
