#!/usr/bin/env bash
# Benchmark (not a test): the period report of one analyser over a month of one-minute polling
# (43 200 readings in 30 day files; DAYS changes that), made and saved as PDF as the report
# window does it. BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
days="${DAYS:-30}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target archivegen report_bench -j 2 >/dev/null
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
export LC_ALL=ru_RU.UTF-8 QT_LOGGING_RULES="hart.*=false" QT_QPA_PLATFORM=offscreen
"$build/bin/archivegen" "$folder/Архив" 1 "$days" 01.11.2026
sync
"$build/bin/report_bench" "$folder/Архив" 01.11.2026 "$days"
