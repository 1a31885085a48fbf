#!/usr/bin/env bash
# Builds the benchmarks (Release, no tests) in build-bench and prints their
# figures. Everything runs on loopback; the benchmarks run one after the other.
#   JOBS=2      parallel compile jobs
#   REPEAT=3    runs per discovery scenario
#   ROUNDS=200  rounds per settings request row
#   BUILD_DIR=build-bench  where to build (any Release build of the tree with the window)
#   BUILD_ONLY=1  stop once the benchmarks are built
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build-bench}")
jobs=${JOBS:-2}
repeat=${REPEAT:-3}
rounds=${ROUNDS:-200}
started=$(date +%s)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXOR_BUILD_GUI=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vexor_discovery_bench vexor_settings_bench vexor_window_bench \
  vexor_watch_bench vexor_batch_bench vexor_snapshot_bench >/dev/null
built=$(date +%s)
if [ -n "${BUILD_ONLY:-}" ]; then
  echo "benchmarks built in $build in $((built - started)) s"
  exit 0
fi

echo "== Vexor Utility benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "   $(nproc) cores, $(uname -sr), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "   build $((built - started)) s"
echo
echo "== Discovery, the searcher's own receive buffer request"
"$build/bench/vexor_discovery_bench" --repeat "$repeat" 2>/dev/null
echo
# 212992 is the stock net.core.rmem_max of Debian: asking for that much gets what a
# stock machine grants the searcher's 16 MiB request (without CAP_NET_ADMIN).
echo "== Discovery, receive buffer as a machine with the stock rmem_max grants it"
"$build/bench/vexor_discovery_bench" --repeat "$repeat" --no-flood --rcvbuf 212992 2>/dev/null
echo
echo "== Discovery through a link that loses 5 % and 10 % each way, five rounds against one"
"$build/bench/vexor_discovery_bench" --lossy 2>/dev/null
echo
echo "== Live results: from a reply to the watch's printed line"
"$build/bench/vexor_watch_bench" --repeat "$repeat" 2>/dev/null
echo
echo "== Settings requests"
"$build/bench/vexor_settings_bench" --iterations "$rounds"
echo
echo "== Batch commissioning of 100 recorders"
"$build/bench/vexor_batch_bench" --devices 100 --sample 3
echo
echo "== The site record of 5,000 recorders"
"$build/bench/vexor_snapshot_bench"
echo
echo "== The window with 2,000 recorders (offscreen)"
QT_QPA_PLATFORM=offscreen "$build/bench/vexor_window_bench" --devices 2000 --repeat "$repeat" 2>/dev/null
echo
echo "== Idle between searches"
bash "$root/bench/idle_check.sh" "$build/bench/vexor_discovery_bench" 5 || true
echo
echo "== total $(( $(date +%s) - started )) s"
