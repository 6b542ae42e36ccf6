#!/usr/bin/env bash
# By hand, not in CI: builds the tool and the yardsticks (Release), then times
# `ostrilan encrypt/decrypt` against the durable-rewrite floor, openssl, age, zlib and
# pigz on the same page-cached files (29 MiB, 4 GiB with a second head of a film's frame
# lines, 10000 x 1 KiB, 200 sparse files past 30485760 bytes beside pigz on their heads),
# then the head form and the 200 files again pinned to two CPUs (taskset -c 0,1) beside
# zlib pinned the same way, and prints medians and ratios. Needs about 4.2 GB of disk in
# BENCH_DATA.
# Arguments go to compare.py (e.g. --runs 9, --only small, --baseline OTHER/cli/ostrilan
# to time another build beside this one on the folders). The Windows case
# (--only windows, and in a run of every case) builds the win32 preset's tool and floor
# program and times them under Wine on 1000 x 1 KiB files.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BENCH_BUILD:-build/bench}
data=${BENCH_DATA:-build/bench-data}
for tool in openssl age age-keygen /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
command -v pigz >/dev/null || echo "compare.sh: pigz is missing, so there is no pigz row (apt-get install pigz)" >&2
command -v taskset >/dev/null || echo "compare.sh: taskset is missing, so there is no pinned case (util-linux)" >&2
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DOSTRILAN_TESTS=OFF -DOSTRILAN_BENCH=ON >/dev/null
cmake --build "$bin" -j "$(nproc)" >/dev/null
case " $* " in
  *" windows "*|*" --only=windows "*) windows=1 ;;
  *" --only"*) windows=0 ;;
  *) windows=1 ;;
esac
if [ "$windows" = 1 ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j 8 --target ostrilan durable_rewrite_win >/dev/null
  # shellcheck source=../scripts/wine-env.sh
  source scripts/wine-env.sh
  ostrilan_wine_prefix
fi
echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
"$bin/bench/kernels/aes_kernels_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null | grep -E '_median|^Benchmark'
"$bin/bench/kernels/gzip_head_bench" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  2>/dev/null | grep -E '_median'
exec python3 bench/compare.py --bin-dir "$bin" --data-dir "$data" "$@"
