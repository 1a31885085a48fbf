#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the address+undefined
# and the thread sanitizer builds, then a short run of each fuzz target. The .deb packages
# are built from the normal build and checked once. Ends with the time of each step.
# Network-namespace tests run when we are root.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the normal build only
# The Windows step (scripts/windows/test.sh) runs when a Windows SDK is found: VEXOR_WINDOWS_SDK,
# or ../shared/windows-sdk beside the repository.
#
# The tests mostly sleep on protocol timers while the compiler keeps both cores busy, so the
# steps overlap: each build's tests run while the next build compiles. The compilers run at
# the lowest priority, so a test that wakes up gets a core at once; the tests that bound a
# wait from above still run alone among the tests (RUN_SERIAL in tests/CMakeLists.txt and
# tests/app/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
test_jobs=$((jobs * 3))

# directory : sanitizer : compiler : what to build : which tests (ctest options)
# The benchmarks are built in the normal build only. The thread sanitizer checks the tests
# labelled "threads" (the core's searches, changes and batches on workers, the simulator and the
# command line), and builds only what they run.
# The normal build (the one the packages come from) uses the system's GCC; the sanitizer builds
# use Clang, which compiles them in about half GCC's time and adds its own warnings.
builds=(
  "build::c++::"
  "build-asan:address:clang++::"
  "build-tsan:thread:clang++:vexor_threads_tests:-L threads"
)
quick=false
[ "${1:-}" = "--quick" ] && quick=true && builds=("${builds[0]}")

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
times=()
# timed NAME COMMAND...: runs COMMAND and keeps how long it took for the table at the end.
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  times+=("$(printf '%-22s %5d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo '  FAILED')")")
  return $status
}

# Steps in the background write their output and their time line to files of their own;
# finish prints both once the step has ended, so no two outputs interleave.
background=()
start_step() {  # start_step NAME COMMAND...
  local name=$1 file=${1//[^A-Za-z0-9]/_}
  shift
  (
    begin=$SECONDS
    status=0
    "$@" >"$logs/$file.out" 2>&1 || status=$?
    printf '%-22s %5d s%s\n' "$name" $((SECONDS - begin)) "$([ $status -eq 0 ] || echo '  FAILED')" >"$logs/$file.time"
    exit $status
  ) &
  background+=("$!:$name")
}
failed=0
finish_steps() {
  local entry pid name file
  for entry in "${background[@]}"; do
    pid=${entry%%:*}
    name=${entry#*:}
    file=${name//[^A-Za-z0-9]/_}
    wait "$pid" || failed=1
    echo "=== $name (ran beside the builds) ==="
    cat "$logs/$file.out"
    times+=("$(cat "$logs/$file.time")")
  done
  background=()
}

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1"
for entry in "${builds[@]}"; do
  IFS=: read -r dir sanitizer compiler target selection <<<"$entry"
  bench=OFF
  [ -z "$sanitizer" ] && bench=ON
  echo "=== $dir (sanitizer: ${sanitizer:-none}) ==="
  timed "$dir: configure" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" -DVEXOR_SANITIZE="$sanitizer" \
    -DVEXOR_BENCH="$bench" >/dev/null
  # shellcheck disable=SC2086
  timed "$dir: build" nice -n 19 cmake --build "$dir" -j"$jobs" ${target:+--target "$target"}
  # One test run at a time, so that the tests that run alone are alone.
  finish_steps
  # shellcheck disable=SC2086
  start_step "$dir: ctest" ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" --timeout 300 $selection
done
if ! $quick; then
  echo "=== fuzz targets: build ==="
  timed "fuzz: build" nice -n 19 bash scripts/fuzz.sh --build-only || failed=1
fi
if ! $quick; then
  # Windows: the cross build, its tests under Wine, the release and vexor-cli.exe in namespaces.
  # Without an SDK the step says so and is skipped, except in CI, where it must run.
  echo "=== windows ==="
  windows=0
  timed "windows" bash scripts/windows/test.sh build/tools/sim/vexor-sim || windows=$?
  if [ $windows -eq 77 ] && [ "${CI:-}" = true ]; then
    echo "windows: CI runs the Windows step: set VEXOR_WINDOWS_SDK" >&2
    failed=1
  elif [ $windows -ne 0 ] && [ $windows -ne 77 ]; then
    failed=1
  fi
fi
echo "=== packages (from build) ==="
timed "packages" nice -n 19 bash tests/package/package_test.sh build || failed=1
finish_steps
if ! $quick; then
  echo "=== fuzz targets: run ==="
  timed "fuzz: run" bash scripts/fuzz.sh --run-only 15 || failed=1
fi
echo "=== time of each step (the ctest steps ran beside the next build) ==="
printf '%s\n' "${times[@]}"
printf '%-22s %5d s\n' total "$SECONDS"
exit $failed
