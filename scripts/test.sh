#!/usr/bin/env bash
# Sets up, builds and runs every test, in the normal and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen

bash scripts/build.sh build -DWERROR=ON
(cd build && ctest --output-on-failure -j"$(nproc)")

# The sanitizer build skips the benchmarks: they are measured in the normal build.
bash scripts/build.sh build-asan -DWERROR=ON -DSANITIZE=ON -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
