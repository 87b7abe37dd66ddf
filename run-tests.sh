#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build in build/ (programs in build/bin) and all its tests through ctest, among
#      them the Debian package built by cpack (build/package/), checked, unpacked and run;
#   2. the unit tests again built with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/);
#   3. the libFuzzer targets built with clang (build-fuzz/), each run for a bounded time
#      from its seed corpus (the normal builds replay the same corpora as ordinary tests).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
hart_install_deps

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${HART_FUZZ_SECONDS:-30}

echo "== build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build -j "$jobs"
echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== package (build/package/, built and checked by the package test)"
for deb in build/package/lm3-hart_*.deb; do
  echo "$deb"
  dpkg-deb -f "$deb" Package Version Depends Recommends
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " $NF}'
done

echo "== sanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHART_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under ASan/UBSan (build-asan/)"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets (build-fuzz/, ${fuzz_seconds}s each)"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHART_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/
  echo "-- $name"
  if ! "$target" -max_total_time="$fuzz_seconds" "$work" >"$work.log" 2>&1; then
    tail -n 40 "$work.log"
    echo "$name found a failure; the input that caused it is named above" >&2
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work.log" || tail -n 3 "$work.log"
  rm -rf "$work" "$work.log"
done
echo "== all tests passed"
