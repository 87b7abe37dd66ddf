#!/usr/bin/env bash
# Builds the Debian package with cpack (into BUILD_DIR/package), checks what it holds and what
# it depends on, unpacks it into a temporary root (dpkg -x) and runs the programs from there.
#   package-test.sh BUILD_DIR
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

rm -f "$build"/package/lm3-hart_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$build"/package/lm3-hart_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single lm3-hart package"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/hartpanel /usr/bin/hartprobe /usr/bin/lmsim /usr/bin/hartlogger /usr/share/lm3-hart/Protocol.xml \
         /usr/share/applications/lm3-hart.desktop \
         /usr/share/icons/hicolor/scalable/apps/lm3-hart.svg \
         /usr/share/icons/hicolor/48x48/apps/lm3-hart.png /usr/share/man/man1/hartpanel.1.gz \
         /usr/share/man/man1/hartprobe.1.gz /usr/share/man/man1/lmsim.1.gz \
         /usr/share/doc/lm3-hart/README.md /usr/share/doc/lm3-hart/copyright \
         /usr/share/doc/lm3-hart/hartpanel-manual.html /usr/share/man/man1/hartlogger.1.gz \
         /usr/lib/systemd/system/lm3-hart-logger@.service /usr/lib/sysusers.d/lm3-hart.conf; do
  grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
# Nothing of the build tree's tests or tools gets in.
if grep -E '_test$|/tests/|hartpanel_bench|hartpanel_screenshots' "$work/contents"; then
  fail "the package holds test or bench files"
fi

# Dependencies computed from the linked libraries, plus the Qt platform plugins.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6gui6 libedit2 libc6 libsystemd0 qt6-qpa-plugins; do
  grep -q "\\b$lib\\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The maintainer scripts of the logging service: executable shell scripts; the one run at
# installation creates the user from the package's own sysusers file.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "the package has no executable $script"
  sh -n "$work/control/$script" || fail "$script is no valid shell script"
done
grep -q 'systemd-sysusers "/usr/lib/sysusers.d/lm3-hart.conf"' "$work/control/postinst" ||
  fail "postinst does not create the user from /usr/lib/sysusers.d/lm3-hart.conf"

dpkg -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/lm3-hart.desktop"
fi
grep -qx 'Name=ЛМ-3 HART' "$work/root/usr/share/applications/lm3-hart.desktop" ||
  fail "the desktop entry is not named ЛМ-3 HART"
# The copyright file in the machine-readable format: the format line first, a header paragraph,
# then a files paragraph with its copyright and licence, every continuation line indented.
copyright="$work/root/usr/share/doc/lm3-hart/copyright"
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright does not start with the format line"
awk -v RS= 'NR == 1 && !/(^|\n)Upstream-Name: / { bad = 1 }
            NR == 2 && !(/(^|\n)Files: / && /\nCopyright: / && /\nLicense: [^ ]/) { bad = 1 }
            END { exit bad || NR < 2 }' "$copyright" || fail "copyright lacks its paragraphs"
grep -vqE '^([A-Z][A-Za-z-]*: |[ \t]|$)' "$copyright" && fail "copyright has a line of no field"
# hartpanel's own manual says where the analysers' manuals go.
manual="$work/root/usr/share/doc/lm3-hart/hartpanel-manual.html"
grep -q '<html' "$manual" || fail "the manual is no HTML page"
for text in 'ЛМ-310_Прил.Б_РЭ.pdf' 'ЛМ-320_Прил.Г_РЭ.pdf' '~/.local/share/lm3-hart'; do
  grep -qF "$text" "$manual" || fail "the manual does not name $text"
done
# The man pages read as man pages.
for page in hartpanel hartprobe lmsim hartlogger; do
  text=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1)
  grep -q "^NAME" <<<"$text" || fail "man page $page does not render: $text"
done

check_installed "$work/root/usr" "$work"
echo "package test passed: $deb"
