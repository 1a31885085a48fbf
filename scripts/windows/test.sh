#!/usr/bin/env bash
# The Windows step of scripts/test.sh: the cross build with its test programs and the release
# (scripts/windows/build.sh --tests), the unit and window tests under Wine, the release as a user
# gets it (tests/windows/package_test.sh), and vexor-cli.exe of the release in the namespace test
# network against the Linux simulator (tests/windows/cli_netns_test.sh).
#   scripts/windows/test.sh VEXOR_SIM
# VEXOR_SIM: the simulator of a Linux build. The SDK: as scripts/windows/build.sh finds it. Exits 77
# when there is no SDK, after saying how to get one.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
sim=$(realpath "$1")
build=${VEXOR_WINDOWS_BUILD_DIR:-$repo/build-windows}
failed=0

if [ -z "${VEXOR_WINDOWS_SDK:-}" ] && ! compgen -G "$repo/../shared/windows-sdk/*.tar.xz" >/dev/null; then
  echo "windows: skipped, no Windows SDK. Set VEXOR_WINDOWS_SDK to the SDK's folder or .tar.xz"
  echo "  (the prebuilt one: ../shared/windows-sdk; or make one: bash scripts/windows/sdk.sh OUT_DIR)"
  exit 77
fi

# Every Wine program of the step runs in a prefix of its own, made once here, so that nothing of
# the user's ~/.wine is used or changed, and its wineserver ends with the step.
export WINEPREFIX="$build/wine" WINEDEBUG=-all
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

echo "--- windows: cross build and release"
bash "$repo/scripts/windows/build.sh" --tests || exit 1
[ -d "$WINEPREFIX" ] || wine wineboot -i >/dev/null 2>&1

echo "--- windows: unit and window tests under Wine"
ctest --test-dir "$build/cmake" --output-on-failure --timeout 300 -j2 || failed=1

echo "--- windows: the release as a user gets it"
bash "$repo/tests/windows/package_test.sh" "$repo/dist" || failed=1

echo "--- windows: vexor-cli.exe on two links in network namespaces"
unpacked=$(mktemp -d)
unzip -q "$repo"/dist/vexor-utility-*-windows-x64.zip -d "$unpacked"
cli=$(find "$unpacked" -maxdepth 2 -name vexor-cli.exe | head -n 1)
bash "$repo/tests/windows/cli_netns_test.sh" "$cli" "$sim"
status=$?
rm -rf "$unpacked"
# 77: no root for namespaces; that is a skip, as the Linux namespace tests take it.
[ $status -eq 0 ] || [ $status -eq 77 ] || failed=1
exit $failed
