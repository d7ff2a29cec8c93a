#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own, or sideways from the
# other front end. Layers, bottom up (each may include its own and the ones below):
#   base < platform < engine < output < buildrun < settings < views < app | cli
# platform/gui (window services) may be included only from settings/ (its window) and above;
# app/ and cli/ are the two front ends and never include each other.
#   scripts/check-layers.sh [ROOT]   (default: the repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

mapfile -d '' files < <(find base platform engine output buildrun settings views app cli \
  -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 2>/dev/null)
[ "${#files[@]}" -gt 0 ] || { echo "check-layers: no sources under $root" >&2; exit 1; }

awk '
  BEGIN {
    split("base platform engine output buildrun settings views app cli", names, " ")
    for (i = 1; i <= 9; i++) rank[names[i]] = (i > 8 ? 8 : i)
    bad = 0
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    own = FILENAME; sub(/\/.*$/, "", own)
    target = inc; sub(/\/.*$/, "", target)
    if (!(target in rank) || inc == target) next
    why = ""
    if (rank[target] > rank[own]) why = "runs up from " own "/ to " target "/"
    else if (rank[target] == rank[own] && target != own) why = "runs sideways from " own "/ to " target "/"
    else if (inc ~ /^platform\/gui\// && rank[own] < rank["settings"] && FILENAME !~ /^platform\/gui\//)
      why = "takes window services (platform/gui) into " own "/"
    if (why != "") {
      printf "%s:%d: #include \"%s\" %s\n", FILENAME, FNR, inc, why > "/dev/stderr"
      bad = 1
    }
  }
  END { exit bad }
' "${files[@]}" || {
  echo "check-layers: includes against the layer order (see docs/architecture.md)" >&2
  exit 1
}
echo "check-layers: every include keeps to the layer order"
