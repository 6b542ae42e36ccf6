#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a fixed time.
#   bash fuzz/run.sh                 20 s per target
#   OSTRILAN_FUZZ_SECONDS=3600 bash fuzz/run.sh [target...]
# New inputs collect in build/fuzz/work/<target> (the corpus in the repo stays as it is);
# crashes go to build/fuzz/artifacts/. The exit status is 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${OSTRILAN_FUZZ_SECONDS:-20}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(container head gzip news)

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTRILAN_FUZZ=ON -DOSTRILAN_SANITIZE=ON -DOSTRILAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

# The targets write a file per input; a memory file system keeps the flushes cheap.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p "$build/artifacts"
failed=0
total=0
for t in "${targets[@]}"; do
  mkdir -p "$build/work/$t"
  log="$build/work/$t.log"
  status=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz/${t}_fuzz" \
    -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/${t}-" "$build/work/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total=$((total + runs))
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz $t: FAILED after $runs executions (exit $status); see $log"
    grep -E "ERROR|SUMMARY|property failed" "$log" | head -5 || true
  else
    echo "fuzz $t: $runs executions in ${seconds} s, no failure"
  fi
done
echo "fuzz: $total executions in all"
exit "$failed"
