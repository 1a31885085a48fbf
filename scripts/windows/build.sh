#!/usr/bin/env bash
# Builds the Windows release from a clean checkout: a cross build (MinGW-w64) against the Windows
# SDK of Qt and OpenSSL, then
#   dist/vexor-utility-VERSION-windows-x64.zip        (one folder; runs from anywhere)
#   dist/vexor-utility-VERSION-windows-x64-setup.exe  (NSIS; /S installs without a window)
# The SDK: VEXOR_WINDOWS_SDK names an unpacked SDK folder or its .tar.xz; unset, the .tar.xz in
# ../shared/windows-sdk beside the repository. scripts/windows/sdk.sh makes one anew.
# Quiet unless something fails; the build's log is in build-windows/build.log.
set -euo pipefail
# --tests: the same build also makes the Windows test programs (scripts/windows/test.sh runs them).
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${VEXOR_WINDOWS_BUILD_DIR:-$repo/build-windows}
dist=$repo/dist
log=$build/build.log

fail() {
  echo "build.sh: $*" >&2
  exit 1
}

# Runs a step with its output in the log; shows the log's end when the step fails.
step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "build.sh: failed: $*" >&2
    tail -n 40 "$log" >&2
    echo "build.sh: the whole log: $log" >&2
    exit 1
  fi
}

mkdir -p "$build"
: >"$log"

# The SDK: a folder as it is, a .tar.xz unpacked once into the build folder.
sdk=${VEXOR_WINDOWS_SDK:-}
if [ -z "$sdk" ]; then
  shopt -s nullglob
  shared=("$repo"/../shared/windows-sdk/*.tar.xz)
  shopt -u nullglob
  if [ ${#shared[@]} -eq 0 ]; then
    fail "no Windows SDK. Set VEXOR_WINDOWS_SDK to an unpacked SDK folder or its .tar.xz, or make
one as root (about an hour on 2 cores): bash scripts/windows/sdk.sh [OUT_DIR]"
  fi
  sdk=${shared[0]}
fi
if [ -f "$sdk" ]; then
  unpacked=$build/sdk
  stamp=$unpacked/.from
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(realpath "$sdk")" ]; then
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    tar -C "$unpacked" -xf "$sdk" || fail "cannot unpack $sdk"
    realpath "$sdk" >"$stamp"
  fi
  sdk=$(find "$unpacked" -mindepth 2 -maxdepth 2 -name mingw64.cmake -printf '%h\n' | head -n 1)
  [ -n "$sdk" ] || fail "$VEXOR_WINDOWS_SDK holds no SDK folder (with mingw64.cmake)"
fi
[ -f "$sdk/mingw64.cmake" ] || fail "$sdk is no Windows SDK folder (it has no mingw64.cmake)"
sdk=$(realpath "$sdk")

step bash "$repo/scripts/setup.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
step cmake -S "$repo" -B "$build/cmake" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/windows-toolchain.cmake" -DVEXOR_WINDOWS_SDK="$sdk" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$tests -DVEXOR_BENCH=OFF "${launcher[@]}"
if [ "$tests" = ON ]; then
  step nice -n 19 cmake --build "$build/cmake"
else
  step cmake --build "$build/cmake" --target vexor vexor-cli
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/cmake/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/cmake/CMakeCache.txt"
name=vexor-utility-$version-windows-x64
folder=vexor-utility-$version
stage=$build/stage/$folder
rm -rf "$build/stage"
step cmake --install "$build/cmake" --component utility --prefix "$stage" --strip
# The DLLs come with their debugging sections (libstdc++ is 23 MB with them, 2 MB without).
while IFS= read -r -d '' dll; do
  step x86_64-w64-mingw32-strip --strip-unneeded "$dll"
done < <(find "$stage" -type f -iname '*.dll' -print0)

# Every DLL that a program or DLL of the folder imports must be in the folder (where Windows looks
# first, and where the plugins' imports are found too) or come with Windows itself.
declare -A system_dll
for dll in advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d9 d3d11 d3d12 dwmapi dwrite dxgi \
  gdi32 imm32 iphlpapi kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 secur32 setupapi shcore \
  shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 wtsapi32; do
  system_dll[$dll.dll]=1
done
missing=()
while IFS= read -r -d '' binary; do
  while read -r dll; do
    lower=${dll,,}
    case "$lower" in
      api-ms-win-*) continue ;;  # the API sets of Windows 8 and later
    esac
    [ -n "${system_dll[$lower]:-}" ] && continue
    [ -n "$(find "$stage" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    missing+=("${binary#"$stage"/} needs $dll")
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ { print $3 }')
done < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
if [ ${#missing[@]} -gt 0 ]; then
  printf 'build.sh: not in %s and not a Windows DLL:\n' "$stage" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

mkdir -p "$dist"
zip=$dist/$name.zip
setup=$dist/$name-setup.exe
rm -f "$zip" "$setup"
# -X: no Unix owners or extra time stamps, which Windows' own unzip does not know.
(cd "$build/stage" && step zip -q -r -X "$zip" "$folder")

# The uninstaller removes exactly the files the installer put there, deepest first.
files=$build/uninstall_files.nsh
{
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(printf '%s' "${f#./}" | tr / '\\')"
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(printf '%s' "${d#./}" | tr / '\\')"
  done
} >"$files"
step makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" -DOUTFILE="$setup" \
  -DICON="$repo/src/app/resources/icons/vexor.ico" "$repo/packaging/windows/installer.nsi"

echo "$zip"
echo "$setup"
