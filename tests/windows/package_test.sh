#!/usr/bin/env bash
# Checks the Windows downloads as a user gets them, under Wine:
#   package_test.sh DIST_DIR   (what scripts/windows/build.sh wrote: the zip and setup.exe)
# The zip, unpacked into a folder whose name holds a space and a non-ASCII letter, runs with no
# WINEPATH (so it carries every DLL it needs), and its window opens; setup.exe /S installs for
# all users with a Start-menu entry and an Apps & features key, and the uninstaller /S takes
# all of that away again. Wine runs in a prefix of its own and draws on a private Xvfb; nothing
# is searched on a real network (--demo only).
set -uo pipefail
dist=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
source "$here/../support/check.sh"

# Every Wine program gets a bound, so that one that hangs fails the test instead of stalling it.
wine_program=$(command -v wine)
wine() { timeout 60 "$wine_program" "$@"; }

wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND succeeds
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

shopt -s nullglob
zips=("$dist"/vexor-utility-*-windows-x64.zip)
setups=("$dist"/vexor-utility-*-windows-x64-setup.exe)
shopt -u nullglob
if [ ${#zips[@]} -ne 1 ] || [ ${#setups[@]} -ne 1 ]; then
  fail "$dist holds one vexor-utility-*-windows-x64.zip and one -setup.exe (has: $(ls "$dist" | tr '\n' ' '))"
  check_summary
  exit
fi
zip=${zips[0]}
setup=${setups[0]}
version=$(basename "$zip" | sed -E 's/^vexor-utility-(.*)-windows-x64\.zip$/\1/')

# A private display for the window, and a private Wine prefix: the installer's files and
# registry keys go nowhere else. Wine neither offers Mono and Gecko nor writes menu entries
# into this machine's desktop.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for 100 test -s "$work/display" || { fail "Xvfb starts: $(cat "$work/xvfb.log")"; check_summary; exit; }
export DISPLAY=":$(cat "$work/display")" WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
timeout 120 wineboot -i >"$work/wineboot.log" 2>&1
check "wine makes its prefix" 0 $?
timeout 60 wineserver -w

# --- the zip -------------------------------------------------------------------------------
tops=$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u)
check "the zip holds one folder" "vexor-utility-$version" "$tops"
unpacked="$work/Vexor Tést"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
app="$unpacked/vexor-utility-$version"
for file in vexor.exe vexor-cli.exe Qt6Core.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  libstdc++-6.dll README.txt licenses/Qt-LGPL-3.0.txt licenses/Qt-source.txt; do
  [ -f "$app/$file" ] || fail "the zip holds $file"
done

# Wine, like Windows, looks for a program's DLLs beside it: without WINEPATH every DLL must be there.
check "vexor-cli.exe --version from the unpacked zip" "$version" \
  "$(wine "$app/vexor-cli.exe" --version 2>"$work/version.err" | tr -d '\r')"
[ -s "$work/version.err" ] && cat "$work/version.err"
wine "$app/vexor-cli.exe" --demo search >"$work/demo.out" 2>"$work/demo.err"
check "vexor-cli.exe --demo search succeeds" 0 $?
check "the demo search lists the demo recorders" 1 "$(tr -d '\r' <"$work/demo.out" | grep -c '^Front door  *VXR-404K  *192\.168\.1\.10 ')"
[ -s "$work/demo.err" ] && cat "$work/demo.err"

# The window: it must show within a bound, under the application's name, then close when asked.
"$wine_program" "$app/vexor.exe" --demo >"$work/window.log" 2>&1 &
window_pid=$!
shown() { xdotool search --onlyvisible --name '^Vexor Utility$' >"$work/window.id" 2>/dev/null; }
if wait_for 600 shown; then
  check "vexor.exe --demo shows its window" yes yes
  geometry=$(xwininfo -id "$(head -n 1 "$work/window.id")" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  case "$geometry" in
    [1-9][0-9][0-9]x[1-9][0-9][0-9]*) check "the window has a usable size" yes yes ;;
    *) check "the window has a usable size" "at least 100x100" "$geometry" ;;
  esac
  # taskkill without /F asks the window to close, as its close button does.
  wine taskkill /IM vexor.exe >/dev/null 2>&1
  closed() { ! kill -0 "$window_pid" 2>/dev/null; }
  if wait_for 200 closed; then
    check "vexor.exe ends when its window is closed" yes yes
  else
    fail "vexor.exe ends within 20 s of being asked to close its window"
  fi
else
  fail "vexor.exe --demo shows a window named 'Vexor Utility' within 60 s: $(tr -d '\r' <"$work/window.log")"
fi
kill "$window_pid" 2>/dev/null
wineserver -k 2>/dev/null
timeout 60 wineserver -w

# --- setup.exe -----------------------------------------------------------------------------
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Vexor Utility"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vexor Utility.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexorUtility'
reg_value() {  # reg_value NAME: the uninstall key's value, or nothing
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

wine "$setup" /S >"$work/setup.log" 2>&1
check "setup.exe /S succeeds" 0 $?
timeout 60 wineserver -w
# Every file of the zip's folder is installed, and nothing of it is left out.
check "the installed files are the zip's, with the uninstaller" \
  "$( (cd "$app" && find . -type f; echo ./uninstall.exe) | sort)" \
  "$( (cd "$installed" 2>/dev/null && find . -type f) | sort)"
[ -f "$shortcut" ] || fail "the Start menu has the entry Vexor Utility"
check "Apps & features: DisplayName" "Vexor Utility" "$(reg_value DisplayName)"
check "Apps & features: DisplayVersion" "$version" "$(reg_value DisplayVersion)"
check "Apps & features: Publisher" "Vexor Systems" "$(reg_value Publisher)"
check "Apps & features: UninstallString" '"C:\Program Files\Vexor Utility\uninstall.exe"' "$(reg_value UninstallString)"
check "Apps & features: DisplayIcon" 'C:\Program Files\Vexor Utility\vexor.exe,0' "$(reg_value DisplayIcon)"
check "the installed vexor-cli.exe starts" "$version" \
  "$(wine 'C:\Program Files\Vexor Utility\vexor-cli.exe' --version 2>/dev/null | tr -d '\r')"

# The uninstaller copies itself away and goes on from there: wait for every Wine process to end.
wine 'C:\Program Files\Vexor Utility\uninstall.exe' /S >"$work/uninstall.log" 2>&1
check "uninstall.exe /S succeeds" 0 $?
timeout 60 wineserver -w
check "the uninstaller leaves no file of the program" "" "$(find "$installed" 2>/dev/null)"
[ -e "$shortcut" ] && fail "the uninstaller removes the Start-menu entry"
wine reg query "$key" >/dev/null 2>&1
check "the uninstaller removes the Apps & features key" 1 $?

check_summary
