#!/usr/bin/env bash
# Takes a picture of the window at its default size with the demo fleet listed, on a virtual X
# display, so that nothing needs a desktop and nothing leaves the machine (--demo plays on
# 127.0.0.1). The window's remembered size is left out of it: the program runs with a settings
# directory of its own.
#   scripts/screenshot.sh [OUTPUT.png]      default /tmp/vexor.png
# The program is $VEXOR_BIN, or the first vexor found in build*/src/app/. Needs Xvfb and
# ImageMagick's import (Debian: xvfb, imagemagick); run as root, it installs them when missing.
# setup.sh leaves them out because CI takes no pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-/tmp/vexor.png}
bin=${VEXOR_BIN:-}
if [ -z "$bin" ]; then
  for candidate in build/src/app/vexor build*/src/app/vexor; do
    if [ -x "$candidate" ]; then bin=$candidate; break; fi
  done
fi
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  echo "screenshot.sh: no vexor program; build it or set VEXOR_BIN" >&2
  exit 1
fi
missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v import >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "screenshot.sh: install ${missing[*]} first (as root: apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "screenshot.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
bin=$(readlink -f "$bin")
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

# The search takes 3 s; the picture is taken once the first recorder is selected. The screen
# is the size run.sh gives the window; the black around the window is trimmed away.
XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" --demo >/dev/null 2>&1 &
  pid=$!
  sleep "${VEXOR_SHOT_DELAY:-6}"
  import -window root -trim +repage "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' shot "$bin" "$out"
echo "$out"
