#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the address+undefined
# and the thread sanitizer builds, then a short run of each fuzz target. The .deb packages
# are built from the normal build and checked once.
# Network-namespace tests run when we are root.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
builds=("build:" "build-asan:address" "build-tsan:thread")
[ "${1:-}" = "--quick" ] && builds=("build:")

export QT_QPA_PLATFORM=offscreen
failed=0
for entry in "${builds[@]}"; do
  dir=${entry%%:*}
  sanitizer=${entry#*:}
  echo "=== $dir (sanitizer: ${sanitizer:-none}) ==="
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXOR_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" -j"$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 || failed=1
done
echo "=== packages (from build) ==="
bash tests/package/package_test.sh build || failed=1
if [ "${1:-}" != "--quick" ]; then
  echo "=== fuzz targets ==="
  bash scripts/fuzz.sh 15 || failed=1
fi
exit $failed
