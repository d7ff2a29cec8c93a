#!/usr/bin/env bash
# scripts/check-layers.sh on small trees: each row is a file, its include and whether the check
# must refuse it; then the repository itself must pass.
set -euo pipefail
check=$1/scripts/check-layers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
# file | include | expected exit status
while IFS='|' read -r file inc want; do
  rm -rf "${scratch:?}"/*
  mkdir -p "$scratch/$(dirname "$file")"
  printf '#include "%s"\n#include <QString>\n' "$inc" > "$scratch/$file"
  set +e
  bash "$check" "$scratch" >/dev/null 2>"$scratch.err"
  got=$?
  set -e
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file including $inc: exit $got, want $want"; cat "$scratch.err"; fail=1
  elif [ "$want" = 1 ] && ! grep -qF "$file:1: #include \"$inc\"" "$scratch.err"; then
    echo "FAIL: $file including $inc: the message does not name the line"; cat "$scratch.err"; fail=1
  fi
done <<'ROWS'
buildrun/ResultsNaming.h|settings/AppSettings.h|1
engine/FolderWalk.cpp|output/RecordFile.h|1
base/PathTerms.cpp|platform/FileSystem.h|1
platform/linux/Names.cpp|engine/FolderScan.h|1
engine/filter/GitIgnore.cpp|buildrun/BuildRun.h|1
cli/main.cpp|app/Unit1.h|1
app/Unit1.cpp|cli/CliArgs.h|1
engine/FolderWalk.cpp|platform/gui/Dialogs.h|1
buildrun/BuildRun.cpp|platform/gui/Shell.h|1
settings/Unit5.cpp|platform/gui/Dialogs.h|0
platform/gui/Shell.cpp|platform/gui/Dialogs.h|0
cli/main.cpp|output/RecordFile.h|0
app/Unit1.cpp|views/Unit4.h|0
output/RecordFile.cpp|engine/filter/GitIgnore.h|0
views/Unit4.cpp|base/PathTerms.h|0
ROWS
rm -f "$scratch.err"
if ! bash "$check" "$1" >/dev/null; then
  echo "FAIL: the repository's own includes break the layer order"; fail=1
fi
[ "$fail" = 0 ] && echo "check-layers: all rows as expected"
exit "$fail"
