#!/usr/bin/env bash
# vexor-cli's contract on the in-process demo fleet (loopback only): formats, device
# lookup, input checks, exit codes and the web address.
#   cli_demo_test.sh VEXOR_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/check.sh"

"$cli" --demo search --format json >"$work/s.json" 2>/dev/null
check "search json exits 0" 0 $?
check "only VXR models, once each" "VXR-404K VXR-404K VXR-808K VXR-1616 VXR-808K" \
  "$(jq -r '[.[].model] | join(" ")' "$work/s.json")"
check "webPort and protocolVersion are numbers" "number number" \
  "$(jq -r '.[0] | "\(.webPort|type) \(.protocolVersion|type)"' "$work/s.json")"
check "localAddress is the loopback interface" "127.0.0.1" "$(jq -r '[.[].localAddress] | unique | join(",")' "$work/s.json")"

"$cli" --demo search --all --format csv >"$work/s.csv" 2>/dev/null
check "csv header" "name,model,ip,netmask,gateway,mac,mode,webPort,protocolVersion,localAddress" "$(head -1 "$work/s.csv")"
check "--all lists the camera too" 1 "$(grep -c ',CAM-100,' "$work/s.csv")"

# Each row: expected exit code, expected message (a substring of stderr), arguments.
while IFS='|' read -r code message args; do
  [ -z "$code" ] && continue
  # shellcheck disable=SC2086
  "$cli" $args </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  check "exit $code: $args" "$code" "$rc"
  grep -qF -- "$message" "$work/err" || { fail "message '$message' for: $args"; cat "$work/err"; }
done <<'ROWS'
2|Invalid IP Address!|--demo set 192.168.1.10 --ip 8.8.8.8 --netmask 255.255.255.0
2|Invalid IP Address!|--demo set 192.168.1.10 --ip 192.168.0.255 --netmask 255.255.255.0
2|Invalid Netmask!|--demo set 192.168.1.10 --ip 192.168.0.20 --netmask 255.0.255.0
2|no leading zeros|--demo set 192.168.1.10 --ip 192.168.01.20 --netmask 255.255.255.0
2|no leading zeros|--demo set 192.168.1.10 --ip 192.168.1.20. --netmask 255.255.255.0
2|--dhcp|--demo set 192.168.1.10
2|excludes|--demo set 192.168.1.10 --dhcp --ip 192.168.1.20 --netmask 255.255.255.0
2|--port|--demo --port 70000 search
2|unknown --charset|--demo --charset NO-SUCH-SET search
2|--help|frobnicate
3|Device not found|--demo set 02:4e:7a:99:99:99 --ip 192.168.1.20 --netmask 255.255.255.0
3|Device not found|--demo open 10.9.9.9
4|too long|--demo set 192.168.1.10 --user aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa --ip 192.168.1.20 --netmask 255.255.255.0
5|refused|--demo set 192.168.1.12 --ip 192.168.1.20 --netmask 255.255.255.0
ROWS

BROWSER=true "$cli" --demo open 02:4E:7A:00:00:03 >"$work/url" 2>/dev/null
check "open prints the address with its port" "http://192.168.1.12:8080" "$(cat "$work/url")"
BROWSER=true "$cli" --demo open 192.168.1.10 >"$work/url" 2>/dev/null
check "port 80 is left out" "http://192.168.1.10" "$(cat "$work/url")"

printf '1234\n' | "$cli" --demo set 192.168.1.12 --user admin --password-stdin --ip 192.168.1.60 \
  --netmask 255.255.255.0 --no-wait >/dev/null 2>"$work/err"
check "password from standard input is accepted" 0 $?

"$cli" set --help | grep -q -- "--password-stdin"
check "help shows the set options" 0 $?
check "version" "2.4.1" "$("$cli" --version)"

check_summary
