#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one for a bounded
# time on a copy of its committed corpus (the source tree is never written), as many at
# once as there are cores. Fails when any target finds a crash, a leak, a hang or a broken
# invariant; the input that did it is kept in build-fuzz/fuzz-artifacts/<target>/.
#   scripts/fuzz.sh               20 seconds per target (CI)
#   scripts/fuzz.sh 600           ten minutes per target (a long local run)
#   scripts/fuzz.sh --build-only  only the build (scripts/test.sh builds while tests run)
#   scripts/fuzz.sh --run-only 15 only the runs, on what build-fuzz holds
set -euo pipefail
cd "$(dirname "$0")/.."

step=all
case ${1:-} in
  --build-only) step=build; shift ;;
  --run-only) step=run; shift ;;
esac
seconds=${1:-20}
case $seconds in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [--build-only | --run-only] [seconds per target]" >&2; exit 2 ;;
esac

bash scripts/setup.sh

build=build-fuzz
targets=(fuzz_reply fuzz_answer fuzz_text fuzz_journal fuzz_sim_request)

if [ "$step" != run ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVEXOR_FUZZ=ON -DVEXOR_BUILD_GUI=OFF -DVEXOR_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
  # Two jobs at most: the machines this runs on are small and shared.
  cmake --build "$build" -j2 --target "${targets[@]}"
fi
[ "$step" = build ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
logs=$build/fuzz-logs
artifacts=$build/fuzz-artifacts
mkdir -p "$logs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run_target TARGET: one bounded run; prints the target's summary line, and its reasons
# on standard error when it failed.
run_target() {
  local target=$1 corpus=$work/$1 log=$logs/$1.log status=0 last runs cov ft corp result
  mkdir -p "$corpus" "$artifacts/$target"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=1500 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target/" "$corpus" >"$log" 2>&1 || status=$?

  # The last status line carries the final coverage; "Done N runs" the run count.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' || true)
  [ -n "$runs" ] || runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || true)
  corp=$(grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' <<<"$last" | cut -d' ' -f2 || true)
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    result="FAILED (exit $status, see $log and $artifacts/$target/)"
    grep -E 'ERROR: |SUMMARY: |runtime error|deadly signal|Test unit written' "$log" | head -n 8 >&2 || true
  fi
  printf '%-18s runs %-10s cov %-6s ft %-6s corpus %-10s %s\n' "$target" "${runs:-?}" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}" "$result"
  [ "$status" -eq 0 ]
}

# A fuzzer keeps one core busy for its whole time, so as many run at once as there are cores.
parallel=$(nproc)
echo "=== ${#targets[@]} targets, ${seconds}s each, $parallel at a time ==="
failed=0
pids=()
for target in "${targets[@]}"; do
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  run_target "$target" >"$logs/$target.summary" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done

echo "=== fuzz summary (${seconds}s per target) ==="
for target in "${targets[@]}"; do
  cat "$logs/$target.summary"
done
exit $failed
