#!/usr/bin/env bash
# Benchmark of the settings page (not a test): wall time of "Опросить" on an ЛМ-320 against the
# simulator paced at 1200 bit/s, with the program's own pauses and time limit, beside the
# line-time bound of its ten exchanges (goal: within 10 % of the bound); then the same on an
# analyser whose every answer carries device status 0x81, beside the bound of the ten exchanges
# plus one command 48 exchange per answer (goal: within 5 %).
# BUILD_DIR selects the build folder (default build/); an argument sets the number of runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target pages_bench lmsim -j 2 >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="hart.*=false" "$build/bin/pages_bench" "$@"
