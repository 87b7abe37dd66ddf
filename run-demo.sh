#!/usr/bin/env bash
# Installs what is missing, builds the three programs of the demo (hartpanel, hartprobe and the
# analyser simulator lmsim, not the tests), starts the simulator in the background on a
# pseudo-terminal linked as build/bin/COM1, serving an ЛМ-310 (serial 0A1B2C, polling address
# 0) and an ЛМ-320 (serial 0A1B2D, polling address 1), and opens a program on it:
#   ./run-demo.sh          hartpanel (needs a display; e.g. xvfb-run -a ./run-demo.sh)
#   ./run-demo.sh probe    hartprobe in this terminal
#   ./run-demo.sh sim      only the simulator, with its control commands typed here, for the
#                          programs started by hand
# When the program's folder has no address book yet, one is written that binds device number 0
# to the ЛМ-310 and 1 to the ЛМ-320; when it has no Options.ini (probe and sim), one is written
# that makes hartprobe talk to the ЛМ-310's long address on COM1. The simulator runs in a
# session of its own, so Ctrl+C in the terminal (which ends a series of hartprobe's sends)
# never reaches it; it stops with the program (or, in sim mode, with "quit" or Ctrl+C).
set -euo pipefail
mode=${1:-panel}
case "$mode" in
  panel|probe|sim) ;;
  *) echo "usage: $0 [panel|probe|sim]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")"

# Said before anything is installed or built.
if [ "$mode" = panel ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: hartpanel is a window program. Run the demo under a virtual X server," >&2
  echo "for example:  xvfb-run -a ./run-demo.sh   (package xvfb), or from a desktop session;" >&2
  echo "or try the console tester:  ./run-demo.sh probe" >&2
  exit 1
fi

source tools/deps.sh
hart_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target hartpanel hartprobe lmsim

BIN=build/bin
# A COM1 link left by an earlier run that was killed would point at a dead terminal.
[ -L "$BIN/COM1" ] && rm -f "$BIN/COM1"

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
if [ "$mode" != panel ] && [ ! -e "$BIN/Options.ini" ]; then
  printf '[common]\r\nPortNum=1\r\nDefAddress=3E010A1B2C\r\n' > "$BIN/Options.ini"
  echo "Wrote $BIN/Options.ini: COM1, long address 3E010A1B2C (the simulated ЛМ-310)."
fi

SIM_ARGS=(--link "$BIN/COM1" --analyser "ЛМ-310:0A1B2C:0" --analyser "ЛМ-320:0A1B2D:1")
SIM=
stop_sim() {
  [ -n "$SIM" ] || return 0
  kill "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
}
trap stop_sim EXIT

if [ "$mode" = sim ]; then
  echo "Simulator on $BIN/COM1; type 'help' for its control commands, 'quit' (or Ctrl+C) to stop."
  # The simulator reads its control commands from this terminal (a background command would
  # get /dev/null as its input otherwise).
  exec 3<&0
  setsid "$BIN/lmsim" "${SIM_ARGS[@]}" <&3 3<&- &
  SIM=$!
  exec 3<&-
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  status=0
  wait "$SIM" || status=$?
  SIM=
  exit "$status"
fi

setsid "$BIN/lmsim" --quiet --no-stdin "${SIM_ARGS[@]}" &
SIM=$!
for _ in $(seq 1 100); do
  [ -e "$BIN/COM1" ] && break
  kill -0 "$SIM" 2>/dev/null || { echo "lmsim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "$BIN/COM1" ] || { echo "lmsim did not link $BIN/COM1" >&2; exit 1; }

if [ "$mode" = probe ]; then
  echo "Simulator on $BIN/COM1. Starting hartprobe: '?' lists its commands, 's 3' polls."
  cd "$BIN" && ./hartprobe
  exit $?
fi

echo "Simulator on $BIN/COM1. Starting hartpanel: pick device 0 or 1, press F3 to poll once."
"$BIN/hartpanel"
