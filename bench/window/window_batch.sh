#!/usr/bin/env bash
# By hand, not in CI: the desktop program's folder batch beside the command-line tool's on
# the same small files under Wine, in this build tree's prefix and a virtual display.
# Arguments go to window_batch_bench (e.g. --files 2500 --runs 1).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j8 --target window_batch_bench >/dev/null
source scripts/wine-env.sh
ostrilan_wine_prefix
source scripts/xvfb-env.sh
wine explorer "/desktop=ostrilan-bench-$$,1024x768" build/win32/bench/window/window_batch_bench.exe "$@" | tr -d '\r'
