#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time on its seed corpus.
#   scripts/fuzz.sh [SECONDS] [BUILD]   (default 30 seconds each, build folder out-asan)
# New inputs go to BUILD/fuzz-corpus/<target>, so the seeds in fuzz/corpus stay as committed;
# a failing input is kept in BUILD/fuzz-crashes. Prints executions and coverage per target.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
BUILD=${2:-out-asan}
TARGETS=(fuzz_patterns fuzz_store fuzz_results_reader fuzz_picture_layout fuzz_cli_args
  fuzz_ignore_rules fuzz_record_reader)
mkdir -p "$BUILD/fuzz-crashes"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
status=0
for t in "${TARGETS[@]}"; do
  work="$BUILD/fuzz-corpus/$t"
  mkdir -p "$work"
  log="$BUILD/fuzz-$t.log"
  # Inputs up to the limits the target's code enforces: ignore-file lines of 4096 bytes and the
  # 225,000-byte line that once overflowed the matcher's stack (a seed).
  max_len=()
  [ "$t" = fuzz_ignore_rules ] && max_len=(-max_len=262144)
  # -close_fd_mask=1: the argument parser may print help text; stdout is not the point here.
  if "$BUILD/bin/$t" "$work" "fuzz/corpus/$t" "${max_len[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$BUILD/fuzz-crashes/$t-" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*' || echo "cov: ?")
  printf '%-22s %-6s %10s runs  %s\n' "$t" "$result" "$runs" "$cov"
  [ "$result" = ok ] || tail -30 "$log"
done
exit $status
