#!/usr/bin/env bash
# The skip reporting itself, on a small ctest project: run-test.sh turns a passing run with a
# skipped case (GoogleTest or Qt Test) into status 77 and keeps failures failures; ctest shows
# those as skipped; check-skips.py names each skipped case not on the allow-list, and each test
# without SKIP_RETURN_CODE.
set -uo pipefail
repo=$1
runner=$repo/tests/support/run-test.sh
check=$repo/scripts/check-skips.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status() { bash "$runner" sh -c "$1" >/dev/null 2>&1; echo $?; }
[[ $(status 'echo "[  SKIPPED ] Suite.Case (0 ms)"') == 77 ]] || fail "GoogleTest skip not 77"
[[ $(status 'echo "SKIP   : Class::fn() why"') == 77 ]] || fail "Qt Test skip not 77"
[[ $(status 'echo "[  SKIPPED ] Suite.Case (0 ms)"; exit 1') == 1 ]] || fail "failure hidden"
[[ $(status 'echo "PASS   : Class::fn()"') == 0 ]] || fail "a pass is not 0"
[[ $(status 'exit 77') == 1 ]] || fail "the program's own 77 read as a skip"
[[ $(status 'exit 3') == 3 ]] || fail "status not passed on"

mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
add_test(NAME gtest_like COMMAND bash $runner sh -c "echo '[  SKIPPED ] Suite.Allowed (0 ms)'")
add_test(NAME qtest_like COMMAND bash $runner sh -c "echo 'SKIP   : Widget::notAllowed() x'")
add_test(NAME script COMMAND sh -c "echo 'tool missing: skipped'; exit 77")
add_test(NAME plain COMMAND true)
set_tests_properties(gtest_like qtest_like script PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work/src" -B "$work/b" >/dev/null || fail "configure"
(cd "$work/b" && ctest --output-junit junit.xml >"$work/ctest.log" 2>&1) || fail "ctest"
[[ $(grep -c '(Skipped)' "$work/ctest.log") == 3 ]] || fail "ctest shows $(cat "$work/ctest.log")"

printf '# why\nSuite.Allowed  # trailing comment\n' >"$work/allow.txt"
out=$(python3 "$check" "$work/b" "$work/b/junit.xml" "$work/allow.txt") && fail "passed: $out"
grep -q "Widget::notAllowed was skipped" <<<"$out" || fail "Qt case not named: $out"
grep -q "script was skipped" <<<"$out" || fail "script not named: $out"
grep -q "plain has no SKIP_RETURN_CODE" <<<"$out" || fail "missing property not named: $out"
grep -q "Suite.Allowed was skipped" <<<"$out" && fail "allowed case named: $out"
echo "skip reporting checked"
