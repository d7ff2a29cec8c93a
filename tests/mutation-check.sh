#!/usr/bin/env bash
# Undoes each guarded mend in turn (tests/mutants/NAME.patch) in a scratch copy of the tree,
# builds the tests that guard it and runs them: every one of them must fail. First the same
# tests must pass on the untouched copy, or a failure would prove nothing. Not run in CI (a
# build per mutant); run it after changing a mend or its tests.
#   tests/mutation-check.sh [scratch-folder]      (default: out-mutation beside the sources)
#   RUN_TESTS_AS=nobody tests/mutation-check.sh   (as root: builds as root, runs the tests as
#                                                  that user, who then owns the scratch build)
#   RUN_TESTS_AS="root nobody" tests/mutation-check.sh
#                                                 (as root: each test runs as each user in turn;
#                                                  a mutant is caught only if caught by all)
# Exit status 0 when every mutant is caught by every test named for it.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$repo/out-mutation}
src=$scratch/src
build=$src/out # the same layout as a checkout's out/, so the compiler cache finds its objects

# mutant                          the ctest tests that must catch it
mutants=(
  "install-folder-no-default      settings_store_test"
  "install-folder-working-folder  settings_store_test"
  "walk-dates-swapped             engine_folder_walk ornivo_list_test"
  "results-write-error-ignored    results_file_test"
  "text-env-defaults              engine_text_rules"
  "glob-escape-literal            gitignore_test"
  "glob-line-unbounded            gitignore_test"
  "exclude-from-unbounded         gitignore_test"
  "gitdir-any-path                gitignore_test"
  "prune-rules-not-handed-down    gitignore_test"
  "atomic-file-in-place           results_file_test"
  "atomic-file-buffered           results_file_test"
  "records-path-unchecked         ornivo_list_test"
  "std-streams-left-closed        ornivo_list_test"
  "killed-run-leftover-kept       ornivo_list_test"
  "path-hex-top-level             ornivo_list_test"
  "append-encoding-lost           ornivo_list_test"
  "target-folder-by-text          ornivo_list_test"
  "dash-output-is-a-file          ornivo_list_test"
  "folder-own-sum-64-bit          engine_folder_walk"
  "json-escape-unit-separator     ornivo_list_test"
  "csv-carriage-return-unquoted   ornivo_list_test"
  "results-lock-released-early    ornivo_list_test"
  "record-sync-error-ignored      ornivo_list_test"
  "records-end-mark-unchecked     output_record_reader"
  "compare-move-by-inode-alone    output_record_compare"
  "compare-ignores-link-targets   ornivo_list_test"
  "compare-folders-walked-unlike  ornivo_list_test"
  "page-names-as-markup           web_page_test"
  "natural-order-ignored          engine_sort_filter"
  "follow-links-enter-every-time  engine_folder_walk"
  "folder-open-error-lost         engine_folder_walk ornivo_list_test"
  "other-outputs-unlocked         ornivo_list_test"
  "store-lock-blocking-wait       settings_store_test main_window_test"
  "store-aside-notice-lost        settings_store_test main_window_test"
  "picture-band-edge-lines        picture_export"
  "huge-folder-read-ignores-stop  engine_platform_fs"
  "history-box-arrow-hidden       window_looks_test"
  "file-lines-hold-the-window     engine_folder_walk"
  "stop-waits-for-held-readers    engine_folder_walk"
  "target-date-read-after-stop    engine_folder_walk"
  "viewer-reads-on-the-window-thread viewer_window_test"
  "viewer-view-slides-while-filling viewer_window_test"
  "viewer-keeps-a-failed-part     viewer_window_test"
  "message-names-as-markup        main_window_test"
)

export CCACHE_DIR=${CCACHE_DIR:-/work/.ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work}
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The sources as they are now (committed or not), without build folders; times kept, so a
# second run rebuilds only what changed.
mkdir -p "$src"
find "$src" -mindepth 1 -maxdepth 1 ! -name out -exec rm -rf {} +
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -I{} cp -p --parents -- {} "$src/") || exit 2
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNIVO_WERROR=ON \
  "${launcher[@]}" >"$scratch/configure.log" 2>&1 || { echo "configure failed"; exit 2; }

all_tests=$(for m in "${mutants[@]}"; do echo "${m#* }"; done | tr ' ' '\n' | sort -u | xargs)
known_targets=" $(cmake --build "$build" --target help | awk '/^\.\.\. / {print $2}' | xargs) "

# The build targets the tests need: a test built as a program of its own name, else (a script
# that drives the programs, such as the web page's browser test) the programs.
targets_of() {
  local t
  for t in "$@"; do
    if [[ $known_targets == *" $t "* ]]; then echo "$t"; else echo ornivo-list; fi
  done | sort -u | xargs
}

build_and_run() { # $1 log name, $2.. tests; prints one word per test: pass or FAIL
  local log=$scratch/$1.log; shift
  # shellcheck disable=SC2046
  if ! cmake --build "$build" -j2 --target $(targets_of "$@") >"$log" 2>&1; then
    echo "BUILD-FAILED"; return
  fi
  local t user passed failed as=()
  for t in "$@"; do
    passed=0 failed=0
    for user in ${RUN_TESTS_AS:-$(id -un)}; do
      as=()
      if [[ $user != "$(id -un)" ]]; then
        chown -R "$user" "$build"
        as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --inh-caps=-all)
      fi
      echo "== $t as $user" >>"$log"
      if (cd "$build" && "${as[@]}" ctest --output-on-failure -R "^$t\$" >>"$log" 2>&1); then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
      fi
    done
    # "mixed": passed for one user and failed for another, which neither a baseline nor a
    # caught mutant may be.
    if ((failed == 0)); then echo -n "pass "; elif ((passed == 0)); then echo -n "FAIL "; else
      echo -n "mixed "
    fi
  done
  echo
}

echo "baseline: $all_tests"
base=$(build_and_run baseline $all_tests)
echo "  $base"
if [[ $base == *FAIL* || $base == *mixed* || $base == BUILD-FAILED ]]; then
  echo "the untouched tests do not pass (see $scratch/baseline.log)"; exit 2
fi

status=0
for m in "${mutants[@]}"; do
  read -r name tests <<<"$m"
  patch=$repo/tests/mutants/$name.patch
  if ! (cd "$src" && patch -p1 -s --dry-run <"$patch" >/dev/null); then
    printf '%-30s patch no longer applies: update %s\n' "$name" "$patch"; status=1; continue
  fi
  (cd "$src" && patch -p1 -s <"$patch")
  result=$(build_and_run "$name" $tests)
  (cd "$src" && patch -p1 -R -s <"$patch")
  verdict=caught
  [[ $result == *pass* || $result == *mixed* || $result == BUILD-FAILED ]] &&
    { verdict=MISSED; status=1; }
  printf '%-30s %-7s' "$name" "$verdict"
  read -ra words <<<"$result"
  i=0
  for t in $tests; do printf ' %s:%s' "$t" "${words[$i]:-?}"; i=$((i + 1)); done
  echo
done
# Leave the scratch build as the sources are, for the next run.
# shellcheck disable=SC2046
cmake --build "$build" -j2 --target $(targets_of $all_tests) >/dev/null 2>&1
exit $status
