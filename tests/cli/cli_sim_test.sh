#!/usr/bin/env bash
# vexor-cli against vexor-sim on loopback (nothing leaves the machine): the default
# login read from the settings files as QSettings reads them, and device names that
# a terminal shows wider or narrower than their characters, or not at all.
#   cli_sim_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"

start_loopback_sim "$sim" "$here/fleet_text.json" "$work/sim.log" --quiet || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)

# Each row: name, expected exit code, device, the user's settings file, the system-wide
# one (printf text; empty: no file), as QSettings writes them. Exit 0: the login was
# accepted; 5: refused (there is no terminal to ask on).
rows='quoted comma|0|02:4e:7a:0d:00:01|[General]\nDefaultLoginPassword="a,b"\n|
escapes|0|02:4e:7a:0d:00:02|[General]\nDefaultLoginPassword=p\\"q\\\\r\n|
system-wide fallback|0|02:4e:7a:0d:00:03|[General]\nDefaultLoginUser=installer\n|[General]\nDefaultLoginUser=nobody\nDefaultLoginPassword=from-etc\n
user file first|5|02:4e:7a:0d:00:04|[General]\nDefaultLoginPassword=wrong\n|[General]\nDefaultLoginPassword=from-etc\n
unquoted comma is a list|5|02:4e:7a:0d:00:01|[General]\nDefaultLoginPassword=a,b\n|
unquoted semicolon ends the value|0|02:4e:7a:0d:00:03|[General]\nDefaultLoginUser=installer\nDefaultLoginPassword=from-etc;rest\n|'
runs=()
while IFS='|' read -r name code device user_file system_file; do
  mkdir -p "$work/$name/home/Vexor" "$work/$name/etc/Vexor"
  # shellcheck disable=SC2059
  [ -n "$user_file" ] && printf "$user_file" >"$work/$name/home/Vexor/Vexor Utility.conf"
  # shellcheck disable=SC2059
  [ -n "$system_file" ] && printf "$system_file" >"$work/$name/etc/Vexor/Vexor Utility.conf"
  (
    XDG_CONFIG_HOME="$work/$name/home" XDG_CONFIG_DIRS="$work/$name/etc" \
      "$cli" "${loopback[@]}" set "$device" --dhcp --no-wait </dev/null >/dev/null 2>"$work/$name.err"
    echo $? >"$work/$name.rc"
  ) &
  runs+=($!)
done <<<"$rows"

# Meanwhile, the names. The table pads by display width: "東京倉庫" takes eight
# columns, "Cafe" with a combining accent four, "Entrée" six.
"$cli" "${loopback[@]}" search >"$work/table" 2>/dev/null & runs+=($!)
"$cli" "${loopback[@]}" search --format csv >"$work/csv" 2>/dev/null & runs+=($!)
wait "${runs[@]}"

while IFS='|' read -r name code _ user_file _; do
  # shellcheck disable=SC2059
  cmp -s <(printf "$user_file") "$work/$name/home/Vexor/Vexor Utility.conf" && untouched=untouched || untouched=written
  check "default login, $name: exit code; the file is only read" "$code untouched" \
    "$(cat "$work/$name.rc") $untouched"
done <<<"$rows"

# A settings file that cannot be read (a folder in its place stops root too) is named, not passed over.
mkdir -p "$work/unreadable/home/Vexor/Vexor Utility.conf"
XDG_CONFIG_HOME="$work/unreadable/home" XDG_CONFIG_DIRS="$work/unreadable/etc" \
  "$cli" "${loopback[@]}" set 02:4e:7a:0d:00:04 --dhcp --no-wait </dev/null >/dev/null 2>"$work/unreadable.err"
check "unreadable settings file: the login is refused" 5 $?
check "and the file is named" 1 "$(grep -cxF "vexor-cli: cannot read the settings file $work/unreadable/home/Vexor/Vexor Utility.conf; the default login is taken as user admin with an empty password" "$work/unreadable.err")"

# Display column at which MODEL and each model name start.
model_columns() {
  while IFS= read -r line; do
    local before=${line%%MODEL*}
    [ "$before" = "$line" ] && before=${line%%VXR-*}
    printf '%s' "$before" | LC_ALL=C.UTF-8 wc -L
  done <"$1" | sort -u | tr '\n' ' '
}
check "table has a header and four rows" 5 "$(wc -l <"$work/table")"
check "table columns line up whatever the names" "11 " "$(model_columns "$work/table")"
check "table shows control characters as '?'" 1 "$(grep -c '^Bad?name?  ' "$work/table")"
check "csv names, control characters as '?'" "Bad?name? Cafe$(printf '\xcc\x81') Entrée 東京倉庫" \
  "$(sed 1d "$work/csv" | cut -d, -f1 | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

check_summary
