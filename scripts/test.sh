#!/usr/bin/env bash
# Sets the machine up and runs every test: native, sanitizers, a short fuzzing run, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/skips.sh
jobs=${OSTRILAN_JOBS:-$(nproc)}

echo "== native"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ostrilan_ctest_checked native -j "$jobs"

echo "== sanitizers"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ostrilan_ctest_checked sanitize -j "$jobs"

echo "== fuzzing"
OSTRILAN_FUZZ_SECONDS=${OSTRILAN_FUZZ_SECONDS:-15} bash fuzz/run.sh

echo "== windows under wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
source scripts/wine-env.sh
source scripts/xvfb-env.sh
trap 'ostrilan_wine_stop; ostrilan_xvfb_stop' EXIT
ostrilan_wine_prefix
ostrilan_ctest_checked win32 -j "$jobs"

echo "== release"
bash tests/release/release_test.sh
