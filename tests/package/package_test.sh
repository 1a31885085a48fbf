#!/usr/bin/env bash
# Builds the .deb packages from a build tree with cpack and checks them as they would reach a
# user: what Debian's tools say of them, what each holds, and that the installed programs,
# desktop entry, AppStream data, manual pages and shell completion agree with each other.
#   package_test.sh BUILD_DIR
# Windows are opened only on a private Xvfb and a private headless Weston, with --demo.
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  local i
  # Newest first: the windows go before the display servers they draw on.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../support/check.sh"

# Appends to pids, so it must not run in a subshell.
start() {  # start LOG COMMAND...
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  pids+=($!)
}
wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND succeeds
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- the packages --------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack builds the packages"
  check_summary
  exit
fi
user_deb=$(ls "$work"/out/vexor-utility_*.deb 2>/dev/null)
sim_deb=$(ls "$work"/out/vexor-utility-sim_*.deb 2>/dev/null)
check "cpack made the two packages" "2" "$(ls "$work"/out/*.deb | wc -l)"
[ -n "$user_deb" ] && [ -n "$sim_deb" ] || { fail "vexor-utility and vexor-utility-sim exist"; check_summary; exit; }
user=$work/user
sim=$work/sim
dpkg-deb -x "$user_deb" "$user"
dpkg-deb -x "$sim_deb" "$sim"

lintian --fail-on error --tag-display-limit 0 "$user_deb" "$sim_deb" >"$work/lintian.log" 2>&1
check "lintian reports no error" 0 $?
grep -v '^running with root' "$work/lintian.log"

depends=$(dpkg-deb -f "$user_deb" Depends)
case "$depends" in
  *qt6-qpa-plugins*) check "the window's package depends on the Qt platform plugins" yes yes ;;
  *) check "the window's package depends on the Qt platform plugins" "qt6-qpa-plugins in Depends" "$depends" ;;
esac
version=$(dpkg-deb -f "$user_deb" Version)

for file in usr/bin/vexor usr/bin/vexor-cli usr/share/bash-completion/completions/vexor-cli \
  usr/share/man/man1/vexor.1.gz usr/share/man/man1/vexor-cli.1.gz \
  usr/share/icons/hicolor/scalable/apps/vexor-utility.svg usr/share/doc/vexor-utility/copyright; do
  [ -f "$user/$file" ] || fail "vexor-utility holds $file"
done
check "the simulator is not in the user's package" "" "$(find "$user" -name 'vexor-sim*')"
check "the simulator's package holds the simulator" "usr/bin/vexor-sim" "$(cd "$sim" && find usr/bin -type f)"
for binary in "$user"/usr/bin/* "$sim"/usr/bin/*; do
  description=$(file -b "$binary")
  case "$description" in
    *", stripped"*) check "$(basename "$binary") is stripped" yes yes ;;
    *) check "$(basename "$binary") is stripped" "stripped" "$description" ;;
  esac
done

# --- desktop entry, AppStream data, icon ----------------------------------------------------
desktop=$(ls "$user"/usr/share/applications/*.desktop)
desktop_id=$(basename "$desktop")
desktop-file-validate "$desktop"
check "desktop-file-validate accepts the desktop entry" 0 $?
entry() { sed -n "s/^$1=//p" "$desktop"; }
main_categories=0
IFS=';' read -ra categories <<<"$(entry Categories)"
for category in "${categories[@]}"; do
  case "$category" in
    AudioVideo | Audio | Video | Development | Education | Game | Graphics | Network | Office | Science | \
      Settings | System | Utility) main_categories=$((main_categories + 1)) ;;
  esac
done
check "one main menu category" 1 "$main_categories"
check "the entry starts a program of the package" yes "$([ -x "$user/usr/bin/$(entry Exec | cut -d' ' -f1)" ] && echo yes)"
icon=$(entry Icon)
for size in 16x16 32x32 48x48 256x256; do
  [ -f "$user/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "icon $icon at $size"
done
check "scalable icon is an SVG drawing" yes \
  "$(grep -q '<svg' "$user/usr/share/icons/hicolor/scalable/apps/$icon.svg" && echo yes)"

metainfo=$(ls "$user"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1
check "appstreamcli validate accepts the metainfo" 0 $?
appstreamcli validate-tree --no-net "$user" >>"$work/appstream.log" 2>&1
check "appstreamcli validate-tree accepts the installed tree" 0 $?
grep -E '^[EWI]:' "$work/appstream.log"
check "the metainfo launches the desktop entry" "$desktop_id" \
  "$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
check "the metainfo id is the desktop entry's" "${desktop_id%.desktop}" "$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")"
check "the newest release in the metainfo is the package's" "$version" \
  "$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -1)"
zcat "$user/usr/share/doc/vexor-utility/changelog.gz" >"$work/changelog"
check "the changelog names the package's version" "$version" "$(dpkg-parsechangelog -l "$work/changelog" -S Version)"

# --- the window without a display ----------------------------------------------------------
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=)
help=$("${nodisplay[@]}" "$user/usr/bin/vexor" --help 2>"$work/err")
check "vexor --help without a display exits 0" 0 $?
case "$help" in *--demo*) ;; *) fail "vexor --help lists --demo: $help $(cat "$work/err")" ;; esac
check "vexor --version without a display" "$version" \
  "$("${nodisplay[@]}" "$user/usr/bin/vexor" --version 2>/dev/null)"
"${nodisplay[@]}" "$user/usr/bin/vexor" --port 0 >/dev/null 2>"$work/err"
check "a bad value without a display is a usage error" "2 vexor: --port needs a number from 1 to 65535" \
  "$? $(head -1 "$work/err")"
"${nodisplay[@]}" "$user/usr/bin/vexor" --help-all >"$work/help-all" 2>/dev/null
check "vexor --help-all without a display lists Qt's window options" "0 1" \
  "$? $(grep -c -- '--platform <' "$work/help-all")"

# --- the window on X11 and on Wayland: names that tie it to its desktop entry --------------
start "$work/xvfb.log" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display"
if wait_for 100 test -s "$work/display"; then
  x=(env -u WAYLAND_DISPLAY DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb)
  start "$work/x11.log" "${x[@]}" "$user/usr/bin/vexor" --demo
  tree() { "${x[@]}" xwininfo -root -tree 2>/dev/null | grep -o '("[^"]*" "[^"]*")' | head -1; }
  wait_for 100 test -n "$(tree)"
  check "the X11 window class is the entry's StartupWMClass" "$(entry StartupWMClass)" \
    "$(tree | sed 's/("[^"]*" "\([^"]*\)")/\1/')"
else
  fail "Xvfb starts: $(cat "$work/xvfb.log")"
fi

mkdir -m 700 "$work/xdg"
socket=vexor-package-$$
start "$work/weston.log" env XDG_RUNTIME_DIR="$work/xdg" weston --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --no-config
if wait_for 100 test -S "$work/xdg/$socket"; then
  # libwayland prints every request the program makes, its application id among them.
  start "$work/wayland.log" env -u DISPLAY XDG_RUNTIME_DIR="$work/xdg" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$user/usr/bin/vexor" --demo
  wait_for 100 grep -q 'set_app_id(' "$work/wayland.log"
  check "the Wayland application id is the desktop entry's name" "\"${desktop_id%.desktop}\"" \
    "$(grep -o 'set_app_id([^)]*)' "$work/wayland.log" | head -1 | sed 's/set_app_id(\(.*\))/\1/')"
else
  fail "weston starts: $(cat "$work/weston.log")"
fi

# --- manual pages and completion cover every command and option ----------------------------
cli=$user/usr/bin/vexor-cli
manual() { MANWIDTH=200 man -l "$1" 2>/dev/null | col -b; }
manual "$user/usr/share/man/man1/vexor-cli.1.gz" >"$work/vexor-cli.txt"
manual "$user/usr/share/man/man1/vexor.1.gz" >"$work/vexor.txt"
for page in "$user"/usr/share/man/man1/*.gz "$sim"/usr/share/man/man1/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  check "$(basename "$page") formats without warnings" "" "$warnings"
done
# The long options that a program's --help lists.
options_of() { "$@" --help 2>/dev/null | grep -oE '^ +(-[a-zA-Z], ?)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+'; }
missing=""
for option in $(options_of "${nodisplay[@]}" "$user/usr/bin/vexor"); do
  grep -qF -- "$option" "$work/vexor.txt" || missing+=" $option"
done
check "vexor(1) documents every option of vexor --help" "" "$missing"
exits=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$work/vexor-cli.txt" | grep -oE '^ +[0-9]+( |$)' | tr -d ' ' | tr '\n' ' ')
check "vexor-cli(1) documents exit statuses 0 to 11, 130 and 143" "0 1 2 3 4 5 6 7 8 9 10 11 130 143 " "$exits"

# shellcheck source=/dev/null
source "$user/usr/share/bash-completion/completions/vexor-cli"
complete_line() {  # complete_line WORD...: what completing the last word offers
  COMP_WORDS=(vexor-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _vexor_cli
  echo " ${COMPREPLY[*]} "
}
commands=$("$cli" --help | sed -n '/^Subcommands:/,$p' | grep -oE '^  [a-z]+' | tr -d ' ')
[ -n "$commands" ] || fail "vexor-cli --help lists its commands"
offered=$(complete_line "")
for command in $commands; do
  uncompleted=""
  undocumented=""
  [[ $offered == *" $command "* ]] || uncompleted+=" $command"
  grep -qE "^ +$command( |$)" "$work/vexor-cli.txt" || undocumented+=" $command"
  offered_options=$(complete_line "$command" --)
  for option in $(options_of "$cli" "$command") $(options_of "$cli"); do
    [[ $offered_options == *" $option "* ]] || uncompleted+=" $option"
    grep -qF -- "$option" "$work/vexor-cli.txt" || undocumented+=" $option"
  done
  check "completion offers $command and its options" "" "$uncompleted"
  check "vexor-cli(1) documents $command and its options" "" "$undocumented"
done
check "completion of a command's first letters" " search set " "$(complete_line s)"
check "completion skips an option's value" " search set " "$(complete_line --port 62976 s)"
check "completion of search's formats" " table json csv " "$(complete_line search --format "")"
check "completion of watch's formats" " table jsonl " "$(complete_line --demo watch --format "")"
check "completion of --format=" " json " "$(complete_line interfaces --format = j)"
check "completion of batch's options only after batch" " --dry-run " "$(complete_line batch --dr)"
check "no batch option after search" "  " "$(complete_line search --dr)"
# Naming a recorder would take a search, and a key press must not broadcast.
check "no device offered" "  " "$(complete_line set "")"

check_summary
