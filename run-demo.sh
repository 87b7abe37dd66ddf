#!/usr/bin/env bash
# Installs what is missing, builds, starts the analyser simulator in the background on a
# pseudo-terminal linked as build/bin/COM1, serving an ЛМ-310 (serial 0A1B2C, polling address
# 0) and an ЛМ-320 (serial 0A1B2D, polling address 1), and opens a program on it:
#   ./run-demo.sh          hartpanel (needs a display; e.g. xvfb-run -a ./run-demo.sh)
#   ./run-demo.sh probe    hartprobe in this terminal
#   ./run-demo.sh sim      only the simulator, in the foreground, with its control commands
# When the program's folder has no address book yet, one is written that binds device number 0
# to the ЛМ-310 and 1 to the ЛМ-320; when it has no Options.ini, one is written that makes
# hartprobe talk to the ЛМ-310's long address on COM1. The simulator stops with the program.
set -euo pipefail
mode=${1:-panel}
case "$mode" in
  panel|probe|sim) ;;
  *) echo "usage: $0 [panel|probe|sim]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")"
source tools/deps.sh
hart_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

BIN=build/bin
# A COM1 link left by an earlier run that was killed would point at a dead terminal.
[ -L "$BIN/COM1" ] && rm -f "$BIN/COM1"

if [ "$mode" = sim ]; then
  echo "Simulator on $BIN/COM1; type 'help' for its control commands, 'quit' to stop."
  exec "$BIN/lmsim" --link "$BIN/COM1" --analyser "ЛМ-310:0A1B2C:0" --analyser "ЛМ-320:0A1B2D:1"
fi

if [ "$mode" = panel ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: hartpanel is a window program. Run the demo under a virtual X server," >&2
  echo "for example:  xvfb-run -a ./run-demo.sh   (package xvfb), or from a desktop session;" >&2
  echo "or try the console tester:  ./run-demo.sh probe" >&2
  exit 1
fi

# Address book devaddr.adr (little-endian counts and lengths, texts in Windows-1251): 2 entries;
# 0 -> "ЛМ-310", serial "0A1B2C", comment "симулятор"; 1 -> "ЛМ-320", "0A1B2D", "симулятор".
if [ ! -e "$BIN/devaddr.adr" ]; then
  printf '\x02\x00\x00\x00'\
'\x00\x00\x00\x00\x06\x00\x00\x00\xcb\xcc\x2d\x33\x31\x30\x06\x00\x00\x00\x30\x41\x31\x42\x32\x43'\
'\x09\x00\x00\x00\xf1\xe8\xec\xf3\xeb\xff\xf2\xee\xf0'\
'\x01\x00\x00\x00\x06\x00\x00\x00\xcb\xcc\x2d\x33\x32\x30\x06\x00\x00\x00\x30\x41\x31\x42\x32\x44'\
'\x09\x00\x00\x00\xf1\xe8\xec\xf3\xeb\xff\xf2\xee\xf0' > "$BIN/devaddr.adr"
  echo "Wrote $BIN/devaddr.adr: device 0 = ЛМ-310 0A1B2C, device 1 = ЛМ-320 0A1B2D."
fi

"$BIN/lmsim" --quiet --no-stdin --link "$BIN/COM1" \
  --analyser "ЛМ-310:0A1B2C:0" --analyser "ЛМ-320:0A1B2D:1" &
SIM=$!
trap 'kill "$SIM" 2>/dev/null || true; wait "$SIM" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "$BIN/COM1" ] && break
  kill -0 "$SIM" 2>/dev/null || { echo "lmsim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "$BIN/COM1" ] || { echo "lmsim did not link $BIN/COM1" >&2; exit 1; }

if [ "$mode" = probe ]; then
  if [ ! -e "$BIN/Options.ini" ]; then
    printf '[common]\r\nPortNum=1\r\nDefAddress=3E010A1B2C\r\n' > "$BIN/Options.ini"
    echo "Wrote $BIN/Options.ini: COM1, long address 3E010A1B2C (the simulated ЛМ-310)."
  fi
  echo "Simulator on $BIN/COM1. Starting hartprobe: '?' lists its commands, 's 3' polls."
  cd "$BIN" && ./hartprobe
  exit $?
fi

echo "Simulator on $BIN/COM1. Starting hartpanel: pick device 0 or 1, press F3 to poll once."
"$BIN/hartpanel"
