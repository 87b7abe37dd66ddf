#!/usr/bin/env bash
# Benchmark of the line scan (not a test): wall time of a scan of the 16 polling addresses with
# two analysers against the simulator paced at 1200 bit/s, with the program's own pause and time
# limit, beside the line-time bound of its exchanges. Goal: within 5 % of the bound.
# BUILD_DIR selects the build folder (default build/); an argument sets the number of runs
# (about 32 s each).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target scan_bench lmsim -j 2 >/dev/null
QT_LOGGING_RULES="hart.*=false" "$build/bin/scan_bench" "$@"
