#!/usr/bin/env bash
# The thread stage of CI: the walk's readers, helpers, the pool and the output thread under
# ThreadSanitizer.
# Builds the walk's and the sort's tests and ornivo-list with clang and -fsanitize=thread into
# out-tsan, runs those tests, then ornivo-list with every output on a tree holding one large
# folder (its stats spread over threads, its records made beside its lines), and once more with
# --gitignore, --exclude and --json together, and with --hash (files read for their digests
# beside the walk, records passed on in order). Any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD=out-tsan
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" "${launcher[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target engine_folder_walk engine_platform_fs \
  output_digested_records ornivo-list
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
"$BUILD/bin/engine_folder_walk" --gtest_brief=1
"$BUILD/bin/engine_platform_fs" --gtest_brief=1 --gtest_filter='Collation.*'
"$BUILD/bin/output_digested_records" --gtest_brief=1

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/in/large" "$tree/in/a/b/c" "$tree/out"
for i in $(seq 1 6000); do : > "$tree/in/large/f$i.txt"; done
for d in a a/b a/b/c; do
  for i in $(seq 1 50); do echo "$i" > "$tree/in/$d/n-$i.dat"; done
done
"$BUILD/bin/ornivo-list" --size --date --folder-info -o "$tree/out/list.txt" \
  --json "$tree/out/r.json" --csv "$tree/out/r.csv" "$tree/in" >/dev/null
# The pruning rules on every reader at once (ignore files read per folder, globs matched per
# entry), records on the output thread, and many requests in flight as on a network share.
mkdir -p "$tree/in/.git"
printf '*.dat\n!n-1.dat\nlarge/f1*\n' > "$tree/in/.gitignore"
printf 'n-2*\n' > "$tree/in/a/.ignore"
"$BUILD/bin/ornivo-list" --gitignore --exclude 'c/' --exclude '**/f5*.txt' --size --date \
  --json "$tree/out/g.json" -o "$tree/out/g.txt" --threads 32 "$tree/in" >/dev/null
"$BUILD/bin/ornivo-list" --hash --size --date --json "$tree/out/h.json" --json-lines \
  -o "$tree/out/h.txt" "$tree/in" >/dev/null
grep -q '"h":"' "$tree/out/h.json"
echo "ornivo-list under ThreadSanitizer: no report"
