#!/usr/bin/env bash
# Benchmark (not a test): the history view at a month of one-minute polling of 15 analysers,
# 648 000 readings in 450 day files (DAYS and DEVICES change that): the load in a fresh
# process (time, memory above the baseline), the chart's redraw after zoom and pan steps, the
# table's opening. BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
days="${DAYS:-30}"
devices="${DEVICES:-15}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target archivegen history_bench -j 2 >/dev/null
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
export LC_ALL=ru_RU.UTF-8 QT_LOGGING_RULES="hart.*=false"
"$build/bin/archivegen" --no-outage "$folder/Архив" "$devices" "$days" 01.11.2026
du -sh "$folder/Архив"
sync
"$build/bin/history_bench" "$folder/Архив" 01.11.2026 "$days" "$devices"
