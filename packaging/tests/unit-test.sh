#!/usr/bin/env bash
# Checks the logging service's unit and system user as systemd reads them: the template unit,
# instantiated for a line, passes `systemd-analyze verify` without a single warning (a
# misspelt setting is only warned about, and would leave the service unprotected or unwatched),
# its hardening stays within the exposure bound of `systemd-analyze security`, and the sysusers
# file creates the user in its own group and in dialout. Skipped (77) where systemd's tools
# are missing.
#   unit-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
unit=lm3-hart-logger@.service
instance=lm3-hart-logger@ttyUSB0.service
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (package systemd)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# verify wants the program of ExecStart to exist: the copy runs the one just built, if it is.
# Otherwise the missing /usr/bin/hartlogger is the only complaint allowed.
program="$build/bin/hartlogger"
if [ -x "$program" ]; then
  sed "s|^ExecStart=/usr/bin/hartlogger |ExecStart=$program |" "$source_dir/systemd/$unit" \
    >"$work/$unit"
  grep -q "^ExecStart=$program " "$work/$unit" || fail "the unit does not run /usr/bin/hartlogger"
else
  cp "$source_dir/systemd/$unit" "$work/$unit"
fi
# The manual page is checked by the package test; here it is not installed yet.
status=0
out=$(cd "$work" && systemd-analyze verify --man=no "$work/$instance" 2>&1) || status=$?
if [ ! -x "$program" ]; then
  missing="$instance: Command /usr/bin/hartlogger is not executable: No such file or directory"
  [ "$out" = "$missing" ] && status=0
  out=$(grep -vxF "$missing" <<<"$out" || true)
fi
if [ -n "$out" ] || [ "$status" -ne 0 ]; then
  fail "systemd-analyze verify ($status): $out"
fi

# The exposure level systemd gives the service (shown 0 fully protected … 10 not at all,
# the threshold counts tenths).
if systemd-analyze security --help 2>&1 | grep -q -- '--offline'; then
  if ! out=$(systemd-analyze security --offline=yes --threshold=40 "$work/$instance" 2>&1); then
    fail "the service is less protected than allowed: $(tail -n 3 <<<"$out")"
  fi
else
  echo "systemd-analyze cannot rate a unit offline here; the exposure is not checked"
fi

if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$work/root/etc"
  echo "dialout:x:20:" >"$work/root/etc/group"
  out=$(systemd-sysusers --root="$work/root" - <"$source_dir/systemd/lm3-hart.sysusers" 2>&1) ||
    fail "systemd-sysusers: $out"
  grep -Eq '^lm3-hart:x:[0-9]+:[0-9]+:[^:]*:/var/lib/lm3-hart:/usr/sbin/nologin$' \
    "$work/root/etc/passwd" || fail "no system user lm3-hart: $(cat "$work/root/etc/passwd")"
  grep -Eq '^dialout:x:20:lm3-hart$' "$work/root/etc/group" ||
    fail "lm3-hart is not in the group dialout: $(cat "$work/root/etc/group")"
  grep -Eq '^lm3-hart:x:[0-9]+:$' "$work/root/etc/group" || fail "no group lm3-hart"
else
  echo "systemd-sysusers is not installed; the system user is not checked"
fi
echo "unit test passed"
