#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the address+undefined
# and the thread sanitizer builds, then a short run of each fuzz target. The .deb packages
# are built from the normal build and checked once. Ends with the time of each step.
# Network-namespace tests run when we are root.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Most tests sleep on protocol timers, so ctest runs more of them than there are cores; the few
# that bound a wait from above are RUN_SERIAL (tests/CMakeLists.txt, tests/app/CMakeLists.txt).
test_jobs=$((jobs * 3))

# directory : sanitizer : what to build : which tests (ctest options)
# The benchmarks are built in the normal build only. The thread sanitizer checks the tests
# labelled "threads" (searches, changes and batches on workers), and builds only what they run.
builds=(
  "build:::"
  "build-asan:address::"
  "build-tsan:thread:vexor_threads_tests:-L threads"
)
[ "${1:-}" = "--quick" ] && builds=("build:::")

times=()
# timed NAME COMMAND...: runs COMMAND and keeps how long it took for the table at the end.
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  times+=("$(printf '%-22s %5d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo '  FAILED')")")
  return $status
}

export QT_QPA_PLATFORM=offscreen
failed=0
for entry in "${builds[@]}"; do
  IFS=: read -r dir sanitizer target selection <<<"$entry"
  bench=OFF
  [ -z "$sanitizer" ] && bench=ON
  echo "=== $dir (sanitizer: ${sanitizer:-none}) ==="
  timed "$dir: configure" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXOR_SANITIZE="$sanitizer" \
    -DVEXOR_BENCH="$bench" >/dev/null
  # shellcheck disable=SC2086
  timed "$dir: build" cmake --build "$dir" -j"$jobs" ${target:+--target "$target"}
  # shellcheck disable=SC2086
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    timed "$dir: ctest" ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" --timeout 300 $selection || failed=1
done
echo "=== packages (from build) ==="
timed "packages" bash tests/package/package_test.sh build || failed=1
if [ "${1:-}" != "--quick" ]; then
  echo "=== fuzz targets ==="
  timed "fuzz" bash scripts/fuzz.sh 15 || failed=1
fi
echo "=== time of each step ==="
printf '%s\n' "${times[@]}"
printf '%-22s %5d s\n' total "$SECONDS"
exit $failed
