#!/usr/bin/env bash
# Makes the Windows SDK that scripts/windows/build.sh builds against, anew, on any Debian 12
# machine: Qt 6.4.2 (qtbase: Core, Gui, Widgets, Network, Test as DLLs; the windows platform
# plugin and the windowsvista style) and OpenSSL 3.0 (libcrypto, static), cross-built with
# Debian's MinGW-w64 from Debian's own source packages qt6-base and openssl.
#   bash scripts/windows/sdk.sh [OUT_DIR]          (default: build-sdk in the repository)
# writes OUT_DIR/vexor-windows-sdk and OUT_DIR/vexor-windows-sdk-qt6.4.2-opensslVERSION-mingw64.tar.xz;
# then: VEXOR_WINDOWS_SDK=OUT_DIR/vexor-windows-sdk bash scripts/windows/build.sh
# Needs root (apt-get) and about an hour on 2 cores; the log of every step is OUT_DIR/sdk.log.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:-$repo/build-sdk}")
work=$out/work
sdk=$out/vexor-windows-sdk
log=$out/sdk.log
qt_version=6.4.2
steps=8
step_no=0

say() {
  echo "sdk.sh: $*"
}
fail() {
  echo "sdk.sh: $*" >&2
  exit 1
}
# Announces the next step with the time since the start.
next() {
  step_no=$((step_no + 1))
  say "[$step_no/$steps, $((SECONDS / 60)) min] $*"
}
# Runs a command with its output in the log; shows the log's end when it fails.
run() {
  if ! "$@" >>"$log" 2>&1; then
    echo "sdk.sh: failed: $*" >&2
    tail -n 40 "$log" >&2
    echo "sdk.sh: the whole log: $log" >&2
    exit 1
  fi
}
# Like run, for a Ninja build: one line per tenth of its edges instead of every command.
run_ninja() {
  if ! "$@" 2>&1 | tee -a "$log" | awk '
      match($0, /^\[[0-9]+\/[0-9]+\]/) {
        split(substr($0, 2, RLENGTH - 2), n, "/")
        tenth = int(10 * n[1] / n[2])
        if (tenth > shown) { shown = tenth; printf "sdk.sh:     %d%% (%d of %d)\n", 10 * tenth, n[1], n[2]; fflush() }
      }' ; then
    echo "sdk.sh: failed: $*" >&2
    tail -n 40 "$log" >&2
    echo "sdk.sh: the whole log: $log" >&2
    exit 1
  fi
}

[ "$(id -u)" -eq 0 ] || fail "run as root: it installs Debian packages and adds a deb-src line"
mkdir -p "$out"
: >"$log"
say "builds Qt $qt_version and OpenSSL 3.0 for Windows x64 into $sdk"
say "this takes about an hour on 2 cores (the log: $log)"

# apt-get source needs a deb-src line. Made from the machine's own deb lines, so that it takes
# the same mirror and suites, in a file of its own.
has_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE '^Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources
}
next "package sources with a deb-src line"
if ! has_deb_src; then
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"/etc/apt/sources.list.d/vexor-deb-src-$(basename "$f")"
  done
  shopt -u nullglob
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/vexor-deb-src.list
    [ -s /etc/apt/sources.list.d/vexor-deb-src.list ] || rm -f /etc/apt/sources.list.d/vexor-deb-src.list
  fi
  has_deb_src || fail "no deb line in /etc/apt to make a deb-src line from"
  say "  added $(ls /etc/apt/sources.list.d/vexor-deb-src* | tr '\n' ' ')"
fi
export DEBIAN_FRONTEND=noninteractive
run apt-get update -qq

next "the cross compiler and Qt's host tools"
# Only what is missing: packages already there stay at their version.
missing=()
for p in dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools \
  cmake ninja-build perl make xz-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || run apt-get install -y -qq --no-install-recommends "${missing[@]}"
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case "$host_qt" in
  "$qt_version"+*) ;;
  *) fail "the host's qt6-base-dev-tools is $host_qt; the cross build needs Qt $qt_version's own moc and rcc" ;;
esac

next "the source packages qt6-base and openssl"
rm -rf "$work" "$sdk"
mkdir -p "$work/sources"
# apt fetches as its own user where that user may write.
chown _apt "$work/sources" 2>/dev/null || true
# Only the upstream tarballs (.orig) are built from; a mirror that lacks a package's other files
# (its .dsc) makes apt-get fail after the tarball has come, which is checked below.
for p in qt6-base openssl; do
  (cd "$work/sources" && apt-get source --download-only -qq "$p" >>"$log" 2>&1) ||
    say "  apt-get source $p reported errors (see the log); only its .orig tarball is needed"
done
shopt -s nullglob
qt_tar=("$work"/sources/qt6-base_"$qt_version"+*.orig.tar.[gx]z)
ssl_tar=("$work"/sources/openssl_3.0.*.orig.tar.[gx]z)
shopt -u nullglob
[ ${#qt_tar[@]} -eq 1 ] || fail "no qt6-base $qt_version source in $work/sources (Debian 12's is $qt_version+dfsg)"
[ ${#ssl_tar[@]} -eq 1 ] || fail "no openssl 3.0 source in $work/sources"
ssl_version=$(basename "${ssl_tar[0]}" | sed -E 's/^openssl_([0-9.]+)\.orig.*/\1/')
say "  $(basename "${qt_tar[0]}"), $(basename "${ssl_tar[0]}")"

cat >"$work/mingw64.cmake" <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC

# OpenSSL: libcrypto only, static, so that no OpenSSL DLL travels with the programs.
next "OpenSSL $ssl_version: configure"
run tar -C "$work" -xf "${ssl_tar[0]}"
ssl_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-3.*' | head -n 1)
(cd "$ssl_src" && run ./Configure mingw64 no-shared no-tests --cross-compile-prefix=x86_64-w64-mingw32- \
  --prefix="$sdk/openssl" --libdir=lib)
next "OpenSSL $ssl_version: build (a few minutes)"
(cd "$ssl_src" && run make -j"$(nproc)" build_libs && run make install_dev)

# Qt: Debian's source lacks the bundled wintab and sqlite, so tablet events and SQL are off; Qt's
# own TLS uses Schannel, so OpenSSL is off in Qt.
next "Qt $qt_version: configure"
run tar -C "$work" -xf "${qt_tar[0]}"
qt_src=$work/qtbase-everywhere-src-$qt_version
# Qt 6.4.2 keeps the dynamic-GL code path of the Windows plugin when OpenGL is off; guard it.
# This line is the one change to Qt's source (the zip's licenses/Qt-source.txt says so).
sed -i '/^static inline bool isSoftwareGl()/,/^}/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$qt_src/src/plugins/platforms/windows/qwindowswindow.cpp"
grep -q '^#if QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)$' "$qt_src/src/plugins/platforms/windows/qwindowswindow.cpp" ||
  fail "the guard of isSoftwareGl() in qwindowswindow.cpp did not apply"
run cmake -S "$qt_src" -B "$work/qt-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/mingw64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$sdk/qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_accessibility=ON -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_vulkan=OFF

next "Qt $qt_version: build (most of the hour)"
run_ninja cmake --build "$work/qt-build" --parallel "$(nproc)"
run cmake --install "$work/qt-build"

next "the licences and the archive"
cp "$work/mingw64.cmake" "$sdk/"
mkdir -p "$sdk/licenses/qt" "$sdk/licenses/openssl"
cp "$qt_src"/LICENSES/*.txt "$sdk/licenses/qt/"
cp "$ssl_src/LICENSE.txt" "$sdk/licenses/openssl/"
archive=$out/vexor-windows-sdk-qt$qt_version-openssl$ssl_version-mingw64.tar.xz
run tar -C "$out" -cJf "$archive" vexor-windows-sdk
rm -rf "$work"
say "done in $((SECONDS / 60)) min:"
echo "$sdk"
echo "$archive"
