#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Vexor Utility.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libssl-dev openssl coreutils
  libgtest-dev libgmock-dev googletest
  qt6-base-dev libgl1-mesa-dev
  libcli11-dev nlohmann-json3-dev
  iproute2 nftables procps jq python3-jsonschema
  xvfb xauth
  qt6-qpa-plugins dpkg-dev file man-db lintian desktop-file-utils appstream x11-utils weston qt6-wayland
  # the Windows build (scripts/windows): MinGW-w64, Wine to run its programs, the zip and setup.exe
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
  wine wine64 nsis zip unzip xz-utils xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
