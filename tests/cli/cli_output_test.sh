#!/usr/bin/env bash
# What vexor-cli's outputs say alike, against vexor-sim on loopback (nothing leaves the machine):
# the address mode in the same words everywhere, the search's CSV and the site record's CSV with
# the same columns and line ends, the name's bytes in the search's JSON, a formula defused for a
# spreadsheet and left exact for a script, the site and note in the record's CSV, and the watch's
# times in UTC.
#   cli_output_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"

cat >"$work/fleet.json" <<'JSON'
[
  {"name": "=1+2", "model": "VXR-404K", "mac": "02:4e:7a:0e:00:01", "ip": "192.168.4.11",
   "netmask": "255.255.255.0", "gateway": "192.168.4.1", "mode": "static", "protocolVersion": 3},
  {"name": "Dock", "model": "VXR-404K", "mac": "02:4e:7a:0e:00:02", "ip": "192.168.4.12",
   "netmask": "255.255.255.0", "gateway": "192.168.4.1", "mode": "dhcp", "protocolVersion": 3},
  {"name": "Gate", "model": "VXR-808K", "mac": "02:4e:7a:0e:00:03", "ip": "192.168.4.13",
   "netmask": "255.255.255.0", "gateway": "192.168.4.1", "mode": "pppoe", "protocolVersion": 3},
  {"name": "Yard", "model": "VXR-808K", "mac": "02:4e:7a:0e:00:04", "ip": "192.168.4.14",
   "netmask": "255.255.255.0", "gateway": "192.168.4.1", "mode": "none", "protocolVersion": 1}
]
JSON
start_loopback_sim "$sim" "$work/fleet.json" "$work/sim.log" --quiet || exit 1
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)
modes="02:4e:7a:0e:00:01 Static IP|02:4e:7a:0e:00:02 DHCP|02:4e:7a:0e:00:03 PPPoE|02:4e:7a:0e:00:04 none"

"$cli" "${loopback[@]}" search >"$work/table" </dev/null 2>/dev/null
"$cli" "${loopback[@]}" search --format csv >"$work/search.csv" </dev/null 2>/dev/null
"$cli" "${loopback[@]}" search --format json >"$work/search.json" </dev/null 2>/dev/null
"$cli" "${loopback[@]}" inventory --format csv --site "Depot, east" --note "-Rack 3" >"$work/site.csv" </dev/null \
  2>/dev/null
check "inventory csv: exit 0" 0 $?

# The mode: the same four words in the table, both CSVs and the JSON.
check "table: the modes" "$modes" \
  "$(sed -nE 's/^.*(02:4e:7a:0e:00:0[0-9])  +(Static IP|DHCP|PPPoE|none)  +80 .*$/\1 \2/p' "$work/table" | sort |
    paste -sd'|')"
check "search csv: the modes" "$modes" "$(awk -F, 'NR > 1 { print $6, $7 }' "$work/search.csv" | sort | paste -sd'|')"
check "site csv: the modes" "$modes" "$(awk -F, 'NR > 1 { print $6, $7 }' "$work/site.csv" | sort | paste -sd'|')"
check "search json: the modes" "$modes" "$(jq -r '.[] | "\(.mac) \(.mode)"' "$work/search.json" | sort | paste -sd'|')"

# The two CSVs: one header for the columns they share, lines that end alike (LF).
check "site csv: the search's columns, then its own" \
  "$(head -1 "$work/search.csv"),listed,site,note" "$(head -1 "$work/site.csv")"
check "no carriage return in either" "0 0" "$(grep -c $'\r' "$work/search.csv") $(grep -c $'\r' "$work/site.csv")"
check "site csv: a header and each recorder" 5 "$(wc -l <"$work/site.csv")"

# A formula: exact for the script, text for the spreadsheet; the site and note on every row,
# the note's leading minus defused too.
check "search csv: the name exact" 1 "$(grep -c '^=1+2,VXR-404K,' "$work/search.csv")"
check "site csv: the name as text" 1 "$(grep -c "^'=1+2,VXR-404K," "$work/site.csv")"
check "site csv: site and note on each row" 4 "$(grep -c ",yes,\"Depot, east\",'-Rack 3$" "$work/site.csv")"

# The name's bytes, as the site record and the journal keep them.
check "search json: nameHex" "$(printf '=1+2' | od -An -tx1 | tr -d ' \n')" \
  "$(jq -r '.[] | select(.mac == "02:4e:7a:0e:00:01") | .nameHex' "$work/search.json")"

# The watch: UTC times with their zone, the modes in the same words.
set -m
# In a zone five and a half hours from UTC, so that local time cannot pass for it.
TZ=XYZ-5:30 "$cli" "${loopback[@]}" watch --interval 3 >"$work/watch" 2>/dev/null </dev/null &
watcher=$!
set +m
for _ in $(seq 50); do [ "$(grep -c appeared "$work/watch")" -ge 4 ] && break; sleep 0.1; done
kill -INT "$watcher"
wait "$watcher"
check "watch: ends with 0" 0 $?
check "watch: every line at a time with its zone" 4 \
  "$(grep -c -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  appeared  ' "$work/watch")"
first=$(date -d "$(head -c 20 "$work/watch")" +%s)
check "watch: that time is now" yes "$([ $(($(date +%s) - first)) -lt 60 ] && [ "$first" -le "$(date +%s)" ] && echo yes)"
check "watch: the modes" "$modes" \
  "$(sed -E 's/^.*appeared  ([0-9a-f:]{17}) .*192\.168\.4\.1  (.*)  web .*$/\1 \2/' "$work/watch" | sort | paste -sd'|')"

# The journal's printout names DHCP as the other outputs do.
"$cli" "${loopback[@]}" set 02:4e:7a:0e:00:04 --dhcp --no-wait </dev/null >/dev/null 2>"$work/set.err"
check "set --dhcp: exit 0" 0 $?
"$cli" journal >"$work/journal" 2>/dev/null
check "journal: the new mode in its word (planned, sent, accepted)" 3 "$(grep -c -- ' -> DHCP$' "$work/journal")"

check_summary
