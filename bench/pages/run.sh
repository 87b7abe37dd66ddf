#!/usr/bin/env bash
# Benchmark of the settings page (not a test): wall time of "Опросить" on an ЛМ-320 against the
# simulator paced at 1200 bit/s, with the program's own pauses and time limit, beside the
# line-time bound of its ten exchanges. Goal: within 10 % of the bound.
# BUILD_DIR selects the build folder (default build/); an argument sets the number of runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target pages_bench lmsim -j 2 >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="hart.*=false" "$build/bin/pages_bench" "$@"
