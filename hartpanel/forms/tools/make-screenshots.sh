#!/usr/bin/env bash
# Rebuilds the README's pictures of hartpanel (docs/images/hartpanel-*.png): the real main
# window polling the simulator, drawn offscreen. Needs a configured build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target hartpanel_screenshots lmsim -j2
# The pictures show the Russian formats (dates, decimal comma) whatever the desktop uses.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 "$build/bin/hartpanel_screenshots" "$root/docs/images"
