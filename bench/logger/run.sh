#!/usr/bin/env bash
# Benchmark of the logging service (not a test): hartlogger polls 15 simulated analysers every
# minute, with a full day's archive (15 x 1440 readings) already in today's day files. Prints
# the time from the start of the process to the first reading in the journal, the CPU used
# between two rounds of polls, the CPU over the whole run, and the resident memory at the end.
# MINUTES sets the length of the run (default 3). BUILD_DIR selects the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
minutes="${MINUTES:-3}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target hartlogger lmsim -j 2 >/dev/null
folder="$(mktemp -d)"
sim_pid=""
logger_pid=""
cleanup() {
    [ -n "$logger_pid" ] && kill "$logger_pid" 2>/dev/null && wait "$logger_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT

# Fifteen ЛМ-310 analysers on polling addresses 1..15, devices 0..14.
analysers=()
for i in $(seq 0 14); do analysers+=(--analyser "ЛМ-310:$(printf '0A1B%02X' "$i"):$((i + 1))"); done
setsid "$build/bin/lmsim" --no-stdin --quiet --link "$folder/line" "${analysers[@]}" \
    >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$folder/line" ] && break; sleep 0.05; done

python3 - "$folder" <<'PY'
import datetime, os, struct, sys
folder = sys.argv[1]
def text(s):
    b = s.encode("cp1251")
    return struct.pack("<I", len(b)) + b
book = struct.pack("<I", 15)
settings = "[line]\nport = %s/line\n" % folder
for i in range(15):
    book += struct.pack("<I", i) + text("ЛМ-310") + text("0A1B%02X" % i) + text("")
    settings += "\n[device %d]\nperiod = 1\n" % i
open(os.path.join(folder, "devaddr.adr"), "wb").write(book)
open(os.path.join(folder, "logger.ini"), "w").write(settings)
today = datetime.date.today()
header = "Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание\r\n"
for i in range(15):
    day = os.path.join(folder, "Архив", str(i))
    os.makedirs(day, exist_ok=True)
    with open(os.path.join(day, "%d_%d_%d.csv" % (today.day, today.month, today.year)), "wb") as f:
        f.write(header.encode("cp1251"))
        for m in range(1440):
            f.write(("%s;%02d:%02d:00;7,22;-12,3;25,0;12,00;Нет ошибок;\r\n"
                     % (today.strftime("%d.%m.%Y"), m // 60, m % 60)).encode("cp1251"))
PY
echo "archive: $(cat "$folder"/Архив/*/*.csv | wc -l) lines in $(ls "$folder"/Архив/*/*.csv | wc -l) day files"

ticks() { awk '{print $14 + $15}' "/proc/$logger_pid/stat"; }
start_ns=$(date +%s%N)
LC_ALL=ru_RU.UTF-8 "$build/bin/hartlogger" --folder "$folder" 2>"$folder/log.txt" &
logger_pid=$!
until grep -q '^R;' "$folder/hartpanel-journal.txt" 2>/dev/null; do sleep 0.005; done
first_ns=$(date +%s%N)
echo "start to first reading in the journal: $(( (first_ns - start_ns) / 1000000 )) ms"

# Between two rounds: from 15 s to 55 s after the start (the rounds run at 0 s, 60 s, ...).
sleep $(( 15 - (first_ns - start_ns) / 1000000000 ))
before=$(ticks)
sleep 40
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "CPU between polls (40 s): $(awk -v t=$((after - before)) -v hz="$hz" \
    'BEGIN { printf "%.3f %% of a core", t / hz / 40 * 100 }')"
sleep $(( minutes * 60 - 55 ))
total=$(ticks)
elapsed_s=$(( ($(date +%s%N) - start_ns) / 1000000000 ))
echo "CPU over the whole run (${elapsed_s} s, ${minutes} rounds of 15 polls): $(awk -v t="$total" \
    -v hz="$hz" -v s="$elapsed_s" 'BEGIN { printf "%.3f %% of a core", t / hz / s * 100 }')"
grep -E "VmRSS|VmHWM" "/proc/$logger_pid/status"
echo "readings journalled: $(grep -c '^R;' "$folder/hartpanel-journal.txt")"
kill -TERM "$logger_pid"
wait "$logger_pid" || true
logger_pid=""
echo "archive after the end: $(cat "$folder"/Архив/*/*.csv | wc -l) lines"
