#!/usr/bin/env bash
# Benchmark of the "Обзор" page (not a test): the update of its rows per event (a reading, an
# exchange) with the page shown, the one-second check of the ages, and the CPU time of hartpanel
# showing the page while 15 simulated analysers (paced at 1200 bit/s) are polled once a minute,
# measured between the polls (goal: below 0.1 % of one core). An argument sets the measured
# seconds of the last part (at most about 45). BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target overview_bench lmsim hartpanel -j 2 >/dev/null
"$build/bin/overview_bench" "${1:-40}"
