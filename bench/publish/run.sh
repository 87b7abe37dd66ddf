#!/usr/bin/env bash
# Benchmark of the MQTT publishing (not a test), against Debian's mosquitto started on a free
# loopback port:
#   replay  a journal of 100 000 records sent to the broker: records per second until the
#           broker acknowledged the last one (goal: at least 5 000/s);
#   window  the window thread's processor time while the records of 15 devices a minute are
#           published, over 120 s (goal: below 0.2 % of one core).
# BUILD_DIR selects the build folder (default build/). Arguments: [replay N] [window SECONDS].
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target publish_bench -j 2 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/publish_bench" "$@"
