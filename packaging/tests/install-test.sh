#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR) and runs the installed programs from there
# in installed mode: they find the package's Protocol.xml, keep their files in the user's data
# folder and nowhere else, bind and use a port there.
#   install-test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
source "$here/installed-run.sh"
work=$(mktemp -d)
SIM=
PANEL=
cleanup() {
  [ -n "$SIM" ] && kill -TERM "$SIM" 2>/dev/null || true
  [ -n "$PANEL" ] && kill -KILL "$PANEL" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$work/root" cmake --install "$build" >/dev/null
root="$work/root$prefix"
for f in bin/hartpanel bin/hartprobe bin/lmsim bin/hartlogger share/lm3-hart/Protocol.xml \
         share/applications/lm3-hart.desktop share/icons/hicolor/scalable/apps/lm3-hart.svg \
         share/icons/hicolor/48x48/apps/lm3-hart.png share/man/man1/hartpanel.1.gz \
         share/man/man1/hartprobe.1.gz share/man/man1/lmsim.1.gz share/doc/lm3-hart/README.md \
         share/doc/lm3-hart/docs/hartprobe.md share/man/man1/hartlogger.1.gz \
         share/doc/lm3-hart/docs/hartlogger.md lib/systemd/system/lm3-hart-logger@.service \
         lib/sysusers.d/lm3-hart.conf; do
  [ -e "$root/$f" ] || fail "not installed: $prefix/$f"
done
check_installed "$root" "$work"
echo "install test passed"
