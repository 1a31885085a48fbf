#!/usr/bin/env bash
# CPU the searcher uses between searches: one search on loopback, then an idle pause
# during which its endpoints stay open. Prints the figure; exits 1 when it is above
# the limit (a receive thread that polls instead of waiting would be).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-"$here/../build-bench/bench/vexor_discovery_bench"}
seconds=${2:-5}
limit_ms=${IDLE_LIMIT_MS:-5}

if [[ ! -x "$bench" ]]; then
  echo "idle_check: $bench not built (run bench/run.sh)" >&2
  exit 2
fi

out=$("$bench" --idle "$seconds")
grep -v '^idle_' <<<"$out"
cpu=$(sed -n 's/^idle_cpu_ms=\([0-9.]*\).*/\1/p' <<<"$out")
if [[ -z "$cpu" ]]; then
  echo "idle_check: no figure in the output" >&2
  exit 2
fi
if awk -v c="$cpu" -v l="$limit_ms" 'BEGIN { exit !(c <= l) }'; then
  echo "idle: ${cpu} ms of CPU in ${seconds} s (limit ${limit_ms} ms): ok"
else
  echo "idle: ${cpu} ms of CPU in ${seconds} s (limit ${limit_ms} ms): TOO HIGH"
  exit 1
fi
