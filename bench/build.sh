#!/bin/sh
# Builds the kit with the benchmarks' own programs (the generator, the tool
# probe, the fetch stamp: CMake option CORVANE_BENCH, off in a plain build)
# into BUILD_DIR. bench/run.sh, bench/evening.sh and bench/fetch.sh call it
# first, so that they measure what the checkout holds.
#
#   bench/build.sh BUILD_DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
echo "building the kit and bench/ in $1" >&2
cmake -S "$top" -B "$1" -DCORVANE_BENCH=ON > /dev/null
cmake --build "$1" -j "$(nproc)" > /dev/null
