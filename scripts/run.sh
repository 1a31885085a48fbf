#!/usr/bin/env bash
# Builds Vexor Utility and starts the window with the arguments given, for example
#   scripts/run.sh --demo        a simulated fleet on loopback, no recorder needed
#   scripts/run.sh               the recorders on this machine's LAN
# Without a display the window runs under Xvfb (a virtual screen nobody sees);
# scripts/screenshot.sh shows what it looks like.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-run -j"$(nproc)" --target vexor vexor-cli vexor-sim >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the window under Xvfb (a virtual screen)." >&2
  echo "run: try the command-line tool instead: build-run/tools/cli/vexor-cli --demo search" >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" build-run/src/app/vexor "$@"
fi
exec build-run/src/app/vexor "$@"
