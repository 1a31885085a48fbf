#!/usr/bin/env bash
# vexor-cli's contract on the in-process demo fleet (loopback only): formats, device
# lookup, input checks, exit codes and the web address.
#   cli_demo_test.sh VEXOR_CLI
cli=$1
source "$(dirname "$0")/../support/preamble.sh"
# The demo fleet answers at once: a search of one second instead of the protocol's three.
fast=(--search-ms 1000)

"$cli" "${fast[@]}" --demo search --format json >"$work/s.json" 2>/dev/null
check "search json exits 0" 0 $?
check "only VXR models, once each" "VXR-1616 VXR-404K VXR-404K VXR-808K VXR-808K" \
  "$(jq -r '[.[].model] | sort | join(" ")' "$work/s.json")"
check "webPort and protocolVersion are numbers" "number number" \
  "$(jq -r '.[0] | "\(.webPort|type) \(.protocolVersion|type)"' "$work/s.json")"
check "localAddress is the loopback interface" "127.0.0.1" "$(jq -r '[.[].localAddress] | unique | join(",")' "$work/s.json")"

"$cli" "${fast[@]}" --demo search --all --format csv >"$work/s.csv" 2>/dev/null
check "csv header" "name,model,ip,netmask,gateway,mac,mode,webPort,protocolVersion,localAddress" "$(head -1 "$work/s.csv")"
check "--all lists the camera too" 1 "$(grep -c ',CAM-100,' "$work/s.csv")"

# Each row: expected exit code, expected message (a substring of stderr), arguments.
# Every line of an error starts with "vexor-cli: ". 192.0.2.77 is no address of this
# machine; the rows that name it show that what comes before it in the checks passed.
while IFS='|' read -r code message args; do
  [ -z "$code" ] && continue
  # shellcheck disable=SC2086
  "$cli" "${fast[@]}" $args </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  check "exit $code: $args" "$code" "$rc"
  grep -qF -- "$message" "$work/err" || { fail "message '$message' for: $args"; cat "$work/err"; }
  grep -qv '^vexor-cli: ' "$work/err" && { fail "a line without 'vexor-cli: ' for: $args"; cat "$work/err"; }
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
2|too long|--demo set 192.168.1.10 --user aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa --ip 192.168.1.20 --netmask 255.255.255.0
5|refused|--demo set 192.168.1.12 --ip 192.168.1.20 --netmask 255.255.255.0
2|DEVICE '1.2.3' is neither|--demo --port 70000 set 1.2.3 --dhcp
2|is neither|--demo open 1.2.3.4.5
2|is neither|--demo open 256.1.1.1
2|is neither|--demo open 01.2.3.4
2|is neither|--demo open aa:bb:cc:dd:ee
2|is neither|--demo open aa:bb-cc:dd:ee:ff
2|is neither|--demo open aabbccddeefg
2|is neither|--demo open aa:bb:cc:dd:ee:ff:
2|--interface 192.0.2.77 is not an address of this machine|--interface 192.0.2.77 --target 127.0.0.1 search
2|--interface 192.0.2.77 is not an address|--interface 127.0.0.1 --interface 192.0.2.77 --target 127.0.0.1 open AA-BB-CC-DD-EE-FF
2|--interface 192.0.2.77 is not an address|--interface 192.0.2.77 --target 127.0.0.1 open aaBBccDDeeFF
2|--interface 192.0.2.77 is not an address|--interface 192.0.2.77 --target 127.0.0.1 set 02:4e:7a:00:00:01 --dhcp
2|passwords are not taken on the command line; use --password-stdin or the prompt|--demo set 192.168.1.12 --dhcp --password s3cr3t-word
2|passwords are not taken on the command line|--demo set 192.168.1.12 --dhcp --password=s3cr3t-word
2|passwords are not taken on the command line|--demo set 192.168.1.12 --dhcp --pass s3cr3t-word
2|passwords are not taken on the command line|--demo set 192.168.1.12 --dhcp --passw=s3cr3t-word
2|passwords are not taken on the command line|--demo set 192.168.1.12 --dhcp --pas s3cr3t-word
2|unknown command 'serch'; the commands are search,|serch
2|unknown command 'serch'|--demo --port 9 serch --all
2|unknown command 'serch'|help serch
2|The following arguments were not expected: 1.2.3.4 --interfce|--interfce 1.2.3.4 search
2|--interval: expected a number of seconds from 3 to 86400, not 'nan'|--demo watch --interval nan
2|seconds from 3 to 86400, not 'inf'|--demo watch --interval inf
2|seconds from 3 to 86400, not '-inf'|--demo watch --interval -inf
2|seconds from 3 to 86400, not '1e400'|--demo watch --interval 1e400
2|seconds from 3 to 86400, not '2.99'|--demo watch --interval 2.99
2|seconds from 3 to 86400, not '86401'|--demo watch --interval 86401
2|seconds from 3 to 86400, not '15s'|--demo watch --interval 15s
2|seconds from 3 to 86400, not '0x10'|--demo watch --interval 0x10
2|--netmask 0.0.0.0 is not a usable netmask|--demo set 192.168.1.12 --ip 192.168.1.50 --netmask 0.0.0.0
ROWS

# A DEVICE of any length comes back cut to what a line can hold.
long=$(printf 'x%.0s' {1..300})
"$cli" "${fast[@]}" --demo open "$long" >/dev/null 2>"$work/err"
check "a long DEVICE: exit 2" 2 $?
check "and the message names its start, cut" \
  "vexor-cli: DEVICE '$(printf 'x%.0s' {1..40})...' is neither an IPv4 address (A.B.C.D) nor a hardware address (aa:bb:cc:dd:ee:ff)" \
  "$(cat "$work/err")"

for option in --password --pass --passwo --pa; do
  "$cli" "${fast[@]}" --demo set 192.168.1.12 --dhcp "$option" s3cr3t-word 2>&1 </dev/null | grep -c s3cr3t-word >"$work/echo"
  check "a password given with $option is not echoed" 0 "$(cat "$work/echo")"
done

# Output that cannot be written: a full device, a closed standard output.
"$cli" "${fast[@]}" --demo search >/dev/full 2>"$work/full.err" &
full=$!
BROWSER=true "$cli" "${fast[@]}" --demo open 192.168.1.10 >&- 2>"$work/closed.err" &
closed=$!
wait "$full"
check "search to a full device exits 1" 1 $?
check "and says why" "vexor-cli: cannot write the output: No space left on device" "$(cat "$work/full.err")"
wait "$closed"
check "open with standard output closed exits 1" 1 $?
check "and says why" "vexor-cli: cannot write the output: Bad file descriptor" "$(cat "$work/closed.err")"
# An output longer than stdio's buffer fails in the middle of the command, not at its end.
"$cli" "${fast[@]}" --demo inventory --format html >/dev/full 2>"$work/full.err"
check "a long output to a full device: exit 1 and the real error" \
  "1 vexor-cli: cannot write the output: No space left on device" "$? $(cat "$work/full.err")"

BROWSER=true "$cli" "${fast[@]}" --demo open 02:4E:7A:00:00:03 >"$work/url" 2>/dev/null
check "open prints the address with its port" "http://192.168.1.12:8080" "$(cat "$work/url")"
BROWSER=true "$cli" "${fast[@]}" --demo open 192.168.1.10 >"$work/url" 2>/dev/null
check "port 80 is left out" "http://192.168.1.10" "$(cat "$work/url")"
# A browser that cannot start (as xdg-open with none installed): the address is printed, the
# failure said, and the exit code tells a script.
for browser in false "$work/no-such-browser"; do
  BROWSER=$browser "$cli" "${fast[@]}" --demo open 192.168.1.10 >"$work/url" 2>"$work/err"
  check "no browser ($browser): exit 11, the address printed, said" \
    "11 http://192.168.1.10 vexor-cli: Could not start a web browser; open the address above by hand." \
    "$? $(cat "$work/url") $(cat "$work/err")"
done

printf '1234\n' | "$cli" "${fast[@]}" --demo set 192.168.1.12 --user admin --password-stdin --ip 192.168.1.60 \
  --netmask 255.255.255.0 --no-wait >/dev/null 2>"$work/err"
check "password from standard input is accepted" 0 $?

"$cli" set --help | grep -q -- "--password-stdin"
check "help shows the set options" 0 $?
# The options every command shares are given before or after it; its help lists them.
for command in search interfaces watch set batch journal open; do
  "$cli" "$command" --help >"$work/help"
  check "$command --help lists the common options" "--interface --port --target --charset --demo --search-ms" \
    "$(sed -n '/^Common options/,$p' "$work/help" | grep -o -- '^  --[a-z-]*' | tr -d ' ' | paste -sd' ')"
done
check "help is --help" "$("$cli" --help)" "$("$cli" help)"
check "help set is set --help" "$("$cli" set --help)" "$("$cli" help set)"
"$cli" --demo help >/dev/null
check "help after a common option exits 0" 0 $?
version=$("$cli" --version)
check "version, exit 0" "2.4.1 0" "$version $?"

check_summary
