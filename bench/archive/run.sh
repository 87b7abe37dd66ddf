#!/usr/bin/env bash
# Benchmark (not a test): today's day file of LINES lines (default 2 000 000, one device) read
# back as at start, line by line (ReloadDay) and, for comparison, read whole first; time and
# peak resident memory of each, each in a process of its own.
# BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
lines="${1:-2000000}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target dayfile_bench -j 2 >/dev/null
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
export LC_ALL=ru_RU.UTF-8 QT_LOGGING_RULES="hart.*=false"
"$build/bin/dayfile_bench" write "$folder" "$lines"
ls -l "$folder"/Архив/0/
"$build/bin/dayfile_bench" read "$folder"
"$build/bin/dayfile_bench" whole "$folder"
