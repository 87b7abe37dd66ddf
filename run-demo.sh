#!/usr/bin/env bash
# Installs what is missing, builds, and starts the analyser simulator on a pseudo-terminal
# linked as build/bin/COM1, serving an ЛМ-310 (serial 0A1B2C, polling address 1) and an
# ЛМ-320 (serial 0B2C3D, polling address 2), paced at the real line speed.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
hart_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

echo "Simulator on build/bin/COM1; type 'help' for its control commands, 'quit' to stop."
exec build/bin/lmsim --link build/bin/COM1 \
  --analyser "ЛМ-310:0A1B2C:1" --analyser "ЛМ-320:0B2C3D:2"
