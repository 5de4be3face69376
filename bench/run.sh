#!/usr/bin/env bash
# bash bench/run.sh [benchmark args...]: builds the normal build (build/, or
# $BENCH_BUILD_DIR) and runs the benchmarks, five repetitions each, medians
# and spreads only.
# Extra arguments go to every benchmark program, e.g.
#   bash bench/run.sh --benchmark_filter='Redraw/'
# The programs write their large logs (up to 3 x 10 M packets, about 800 MB)
# into a temporary folder and remove it at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${BENCH_BUILD_DIR:-build}
bash scripts/build.sh "$dir"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in bench_load bench_view; do
  echo "== $b"
  "$dir/bench/$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
