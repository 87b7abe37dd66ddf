#!/usr/bin/env bash
# Benchmark of the serial component over a pseudo-terminal (not a test):
#   delay from the last byte of an answer at 1200 baud to its delivery (ReadInterval 150 ms),
#   and the processor time of an open idle port.
# BUILD_DIR selects the build folder (default build/); extra arguments: [runs] [idle seconds].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target comm32_bench -j 2 >/dev/null
"$build/bin/comm32_bench" "$@"
