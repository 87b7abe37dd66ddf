# Sourced by run-tests.sh and run-demo.sh: installs the Debian packages the build needs.
# The second line adds the MQTT client library (found through pkg-config) and, for the tests
# and the benchmark, the broker, its command-line clients and openssl for test certificates.
# The third line is libsystemd, for the logging service's messages to systemd (pkg-config).
# The fourth line is for the Debian package and its tests: dpkg-shlibdeps and file (CPack's
# dependency scan), desktop-file-validate, man; Qt's Russian texts for its standard dialogs.
HART_PACKAGES=(cmake make g++ clang libclang-rt-14-dev qt6-base-dev libgtest-dev libedit-dev
               qt6-qpa-plugins pkg-config libmosquitto-dev mosquitto mosquitto-clients openssl
               libsystemd-dev poppler-utils
               dpkg-dev file desktop-file-utils man-db qt6-translations-l10n)

hart_install_deps() {
  local missing=()
  for p in "${HART_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      sudo="sudo"
    else
      echo "Missing packages (${missing[*]}): run this script as root or install sudo." >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
