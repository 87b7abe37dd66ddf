#!/usr/bin/env bash
# Benchmark of the transaction engine (not a test): processor time of the process while a
# request waits on a silent simulated analyser for its 8 attempts with the program's 2000 ms
# limit (about 17 s). Goal: under 1 % of one core.
# BUILD_DIR selects the build folder (default build/); an argument changes the attempts.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target datacore_bench lmsim -j 2 >/dev/null
"$build/bin/datacore_bench" "$@"
