#!/usr/bin/env bash
# Benchmark of the start-up (not a test): time from the start of the program's start-up to its
# first shown window, with today's archive of 15 devices × 1440 lines to read back (goal:
# under 1 s), beside the same start without an archive.
# BUILD_DIR selects the build folder (default build/); an argument sets the number of runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target startup_bench lmsim -j 2 >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="hart.*=false" LC_ALL=ru_RU.UTF-8 \
  "$build/bin/startup_bench" "$@"
