#!/usr/bin/env bash
# Benchmark of the status bar (not a test): hartpanel with 15 simulated analysers (paced at
# 1200 bit/s) polled once a minute; every analyser is polled once, so the status bar shows the
# line, then the CPU time of the process is measured until the periodic polls come due (goal:
# below 0.2 % of one core). An argument sets the measured seconds (at most about 45).
# BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target hartpanel_bench lmsim -j 2 >/dev/null
"$build/bin/hartpanel_bench" statusbar "${1:-40}"
