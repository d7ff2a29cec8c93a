#!/usr/bin/env bash
# Packs the build in $1 as a Debian package, unpacks it into a scratch root (dpkg -x, no
# installation) and runs the packaged programs from there.
set -euo pipefail
build=$1
mkdir -p "$ORNIVO_TEST_HOME"
scratch=$(mktemp -d "$ORNIVO_TEST_HOME/deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  # 77: ctest shows the test as skipped, not passed
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/pkg/ornivo_*.deb)
[ -f "$deb" ] || fail "no package made"
dpkg-deb --field "$deb" Package | grep -qx ornivo || fail "package name"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/ornivo usr/bin/ornivo-list usr/share/applications/com.velmorant.Ornivo.desktop \
         usr/share/metainfo/com.velmorant.Ornivo.metainfo.xml usr/share/man/man1/ornivo-list.1; do
  [ -e "$root/$f" ] || fail "not in the package: $f"
done
version=$("$build/bin/ornivo-list" --version)
[ "$("$root/usr/bin/ornivo-list" --version)" = "$version" ] || fail "packaged ornivo-list --version"
cd "$scratch"
mkdir -p "small/sub"
printf 'x' >small/sub/a.txt
"$root/usr/bin/ornivo-list" small | grep -q 'a.txt' || fail "packaged ornivo-list on a small folder"
echo "package test passed"
