#!/usr/bin/env bash
# Benchmark of the start-up replay of a long journal (not a test): a journal of LINES readings
# (default 2 000 000) is written into a temporary folder, then brought into the archive as the
# program's start does it; prints the time and the peak resident memory (/usr/bin/time -v).
# BUILD_DIR selects the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
lines="${1:-2000000}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target journal_bench -j 2 >/dev/null
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
"$build/bin/journal_bench" generate "$folder" "$lines"
echo "journal: $(wc -l <"$folder/hartpanel-journal.txt") lines, $(du -h "$folder/hartpanel-journal.txt" | cut -f1)"
LC_ALL=ru_RU.UTF-8 /usr/bin/time -v "$build/bin/journal_bench" replay "$folder" 2>"$folder/time.txt"
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$folder/time.txt"
