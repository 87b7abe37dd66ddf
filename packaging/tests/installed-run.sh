# Sourced by the install and package tests: runs the programs of an installed tree as a user
# would, in installed mode, with HOME in a temporary folder.
#   check_installed ROOT WORK   ROOT: the installed prefix (…/usr), WORK: a scratch folder
# Fails (set -e) at the first thing that is not as it should be.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to 20 s for a line matching $2 in file $1.
wait_for_line() {
  for _ in $(seq 1 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

check_installed() {
  local root=$1 work=$2
  local home="$work/home" cwd="$work/empty"
  mkdir -p "$home" "$cwd"
  local data="$home/.local/share/lm3-hart"

  # hartprobe in an empty working folder: Protocol.xml only in the installed data folder.
  [ ! -e "$cwd/Protocol.xml" ] || fail "the working folder has a Protocol.xml"
  [ ! -e "$root/bin/Protocol.xml" ] || fail "a Protocol.xml lies beside the installed program"
  local out
  out=$(cd "$cwd" && printf 'p 5\nq\n' |
        env -u XDG_DATA_HOME HOME="$home" HART_RUN_MODE=installed "$root/bin/hartprobe")
  grep -q "Демонстрационно-тестовая программа для протокола HART. Версия 1.3." <<<"$out" ||
    fail "hartprobe printed no banner: $out"
  grep -q "Введите символ '?' - для получения справки" <<<"$out" || fail "no second banner line"
  [ -f "$data/Options.ini" ] || fail "no Options.ini in $data"
  grep -q '^PreamblesCount=5' "$data/Options.ini" || fail "Options.ini lacks PreamblesCount=5"
  [ ! -e "$root/bin/Options.ini" ] || fail "Options.ini written beside the installed program"
  [ ! -e "$cwd/Options.ini" ] || fail "Options.ini written into the working folder"

  # The simulator on a pseudo-terminal, bound as COM1 with hartprobe's own option.
  "$root/bin/lmsim" --quiet --fast --no-stdin --analyser "ЛМ-310:0A1B2C:0" >"$work/lmsim.out" &
  SIM=$!
  wait_for_line "$work/lmsim.out" '^ready ' || fail "lmsim did not start"
  local pty
  pty=$(sed -n 's/^ready //p' "$work/lmsim.out")
  out=$(cd "$cwd" && env -u XDG_DATA_HOME HOME="$home" HART_RUN_MODE=installed \
        "$root/bin/hartprobe" --bind-port 1 "$pty")
  [ "$out" = "COM1 → $pty" ] || fail "--bind-port said: $out"
  [ "$(readlink "$data/COM1")" = "$pty" ] || fail "COM1 in $data does not lead to $pty"
  out=$(cd "$cwd" && env -u XDG_DATA_HOME HOME="$home" HART_RUN_MODE=installed \
        "$root/bin/hartprobe" --list-ports)
  grep -q "  COM1 → $pty" <<<"$out" || fail "--list-ports does not show COM1: $out"

  # A short-frame command 0 to polling address 0 through that link.
  out=$(cd "$cwd" && printf 'cf s\ns 0\n0\nq\n' |
        env -u XDG_DATA_HOME HOME="$home" HART_RUN_MODE=installed "$root/bin/hartprobe")
  grep -q "Данные получены" <<<"$out" || fail "hartprobe got no answer through COM1: $out"

  # hartpanel starts with COM1 from the user's folder: it holds the port's lock while it runs,
  # and once its window is up it catches SIGTERM to close like the operator would.
  env -u XDG_DATA_HOME HOME="$home" HART_RUN_MODE=installed QT_QPA_PLATFORM=offscreen \
    "$root/bin/hartpanel" >"$work/hartpanel.out" 2>&1 &
  PANEL=$!
  local panel=$PANEL
  # The window (and its SIGTERM handler) exists only once the port has opened; probing the
  # lock only then cannot disturb the opening.
  local up=no
  for _ in $(seq 1 150); do
    kill -0 "$panel" 2>/dev/null || break
    local caught
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$panel/status" 2>/dev/null || echo 0)
    if (( 0x${caught:-0} & 0x4000 )); then
      up=yes
      break
    fi
    sleep 0.2
  done
  [ "$up" = yes ] || fail "hartpanel did not come up: $(cat "$work/hartpanel.out")"
  local held=no
  flock -n -x "$pty" true 2>/dev/null || held=yes
  kill -TERM "$panel" 2>/dev/null || true
  local code=0
  wait "$panel" || code=$?
  [ "$held" = yes ] || fail "hartpanel did not open COM1: $(cat "$work/hartpanel.out")"
  [ "$code" -eq 0 ] || fail "hartpanel ended with $code: $(cat "$work/hartpanel.out")"
  kill -TERM "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
  SIM=
}
