#!/usr/bin/env bash
# Installs the build in $1 into a scratch prefix, checks every installed file in its own
# format, then moves the prefix elsewhere and runs the installed programs from there.
set -euo pipefail
build=$1
mkdir -p "${ORNIVO_TEST_HOME:-/tmp}"
scratch=$(mktemp -d "${ORNIVO_TEST_HOME:-/tmp}/install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.velmorant.Ornivo
for f in bin/ornivo bin/ornivo-list \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
         share/man/man1/ornivo.1 share/man/man1/ornivo-list.1; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/ornivo" ] && [ -x "$prefix/bin/ornivo-list" ] || fail "programs not executable"

# The launcher: valid, and never a handler of folders or of any other type.
launcher=$prefix/share/applications/$id.desktop
desktop-file-validate "$launcher" || fail "launcher does not validate"
grep -q '^MimeType=' "$launcher" && fail "launcher declares a MimeType"
grep -qx 'Exec=ornivo %f' "$launcher" || fail "launcher Exec"
grep -qx 'Icon=com.velmorant.Ornivo' "$launcher" || fail "launcher Icon"
grep -qx 'Categories=Utility;FileTools;' "$launcher" || fail "launcher Categories"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "metainfo does not validate"
fi
grep -q "<release version=\"$("$build/bin/ornivo-list" --version | cut -d' ' -f2)\"" \
  "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo release is not the program's version"
# PNG signature, then width and height in the header chunk.
for size in 48 128; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  hex=$(printf '%08x' "$size")
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] &&
    [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$hex$hex" ] ||
    fail "icon is not a ${size}px PNG"
done

# The man pages say what --help says: every option of it is in the page.
for program in ornivo ornivo-list; do
  page=$prefix/share/man/man1/$program.1
  grep -q '^\.TH' "$page" || fail "$program.1 is no man page"
  options=$("$build/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no options"
  for o in $options; do
    grep -q -- "${o//-/\\\\-}" "$page" || fail "$program.1 lacks $o"
  done
done

# The installed copy needs nothing of the build tree: no run path into it, and it runs from
# a prefix moved elsewhere.
for p in ornivo ornivo-list; do
  if readelf -d "$prefix/bin/$p" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$p has a run path into the build tree"
  fi
done
moved=$scratch/moved
mv "$prefix" "$moved"
cd "$scratch"
[ "$("$moved/bin/ornivo-list" --version)" = "$("$build/bin/ornivo-list" --version)" ] ||
  fail "installed ornivo-list --version"
"$moved/bin/ornivo" --version | grep -qE '^ornivo [0-9]+\.[0-9]+\.[0-9]+$' ||
  fail "installed ornivo --version"
mkdir -p "small/sub dir"
printf 'x' >"small/a.txt"
printf 'yy' >"small/sub dir/b.txt"
"$moved/bin/ornivo-list" small >listing.txt || fail "installed ornivo-list on a small folder"
grep -q 'a.txt' listing.txt && grep -q 'sub dir' listing.txt && grep -q 'b.txt' listing.txt ||
  fail "listing of the small folder: $(cat listing.txt)"

# A prefix that cannot be made fails with the tool's own message.
touch "$scratch/plain-file"
if cmake --install "$build" --prefix "$scratch/plain-file/prefix" >/dev/null 2>"$scratch/err"; then
  fail "install into an impossible prefix succeeded"
fi
[ -s "$scratch/err" ] || fail "install failure without a message"
echo "install test passed"
