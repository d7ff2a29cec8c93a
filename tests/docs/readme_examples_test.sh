#!/usr/bin/env bash
# Runs every ornivo-list example of the README (the indented lines that start with
# "ornivo-list") in a home of its own holding the folders they name, and fails on any that
# does not exit 0 or does not write the file it names with -o, --json or --csv.
#   readme_examples_test.sh README BINDIR
set -euo pipefail
readme=$1
bindir=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home PATH="$bindir:$PATH"
mkdir -p ~/Music/Albums ~/Pictures/2026 ~/src/build ~/src/.git ~/projects/lib ~/catalog \
  ~/media/usb/Photos
printf 'jpeg' > ~/media/usb/Photos/holiday.jpg
printf 'song\n' > ~/Music/Albums/one.flac
printf 'x' > ~/Pictures/2026/a.jpg
printf 'o' > ~/src/build/a.o
printf 'node_modules\n# comment\n*.tmp\n' > ~/.ornivo-excludes
ln -s ../src ~/projects/src-link
# A second drive's catalog, made earlier, for the examples that list several together.
ornivo-list --size --date --json-lines --json ~/catalog/nas-2026-11.jsonl ~/Music >/dev/null
less() { cat; }
export -f less

count=0
fail=0
while IFS= read -r line; do
  cmd=${line#    }
  # The drive of the catalog examples is a folder of this home.
  cmd=${cmd//\/media\/usb/$HOME/media/usb}
  count=$((count + 1))
  work=$(mktemp -d)
  if ! (cd "$work" && bash -c "$cmd" >"$work/.stdout" 2>"$work/.stderr"); then
    echo "FAIL (exit status): $cmd"
    sed 's/^/    /' "$work/.stderr"
    fail=1
  else
    # Every file the example names as an output must now exist.
    for out in $(printf '%s\n' "$cmd" | grep -oE '(-o|--json|--csv) [^ ]+' | cut -d' ' -f2); do
      out=${out/#\~/$HOME}
      [[ $out == /* ]] || out=$work/$out
      [ -s "$out" ] || { echo "FAIL (no $out): $cmd"; fail=1; }
    done
  fi
  rm -rf "$work"
done < <(grep -E '^    ornivo-list ' "$readme")

if [ "$count" -lt 5 ]; then
  echo "FAIL: found only $count examples in $readme"
  exit 1
fi
[ "$fail" = 0 ] && echo "all $count README examples ran"
exit "$fail"
