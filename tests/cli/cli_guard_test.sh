#!/usr/bin/env bash
# vexor-cli set against vexor-sim on loopback (nothing leaves the machine): addresses that
# someone holds or that the netmask makes no host address are refused with nothing sent; a
# recorder that turns up at the new address makes the change a conflict; every change is in the
# journal, which `journal` prints; names that hold escape sequences never reach the terminal raw.
#   cli_guard_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"
journal_file=$(journal_path)

mac() { printf '02:4e:7a:17:00:%02x' "$1"; }
# The fourth recorder's name clears the screen and starts a C1 control sequence (U+009B).
cat >"$work/fleet.json" <<JSON
[
  {"name": "Lobby NVR", "mac": "$(mac 1)", "ip": "10.61.0.21", "netmask": "255.255.255.0", "gateway": "10.61.0.1", "protocolVersion": 1},
  {"name": "Office NVR", "mac": "$(mac 2)", "ip": "10.61.0.22", "netmask": "255.255.255.0", "gateway": "10.61.0.1", "protocolVersion": 3},
  {"name": "Late NVR", "mac": "$(mac 3)", "ip": "10.61.0.40", "netmask": "255.255.255.0", "gateway": "10.61.0.1", "behaviour": "latecomer"},
  {"name": "\u001b[2JYard\u009b1m", "mac": "$(mac 4)", "ip": "10.61.0.24", "netmask": "255.255.255.0", "gateway": "10.61.0.1", "protocolVersion": 3},
  {"name": "Camera", "model": "CAM-100", "mac": "$(mac 5)", "ip": "10.61.0.30", "netmask": "255.255.255.0", "gateway": "10.61.0.1"}
]
JSON
start_loopback_sim "$sim" "$work/fleet.json" "$work/sim.log" || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)

requests() { grep -cE " (login|set-network) v" "$work/sim.log"; }
events() {  # events [JQ-FILTER]: "event mac" per journal line that the filter keeps
  [ -f "$journal_file" ] || return 0
  jq -r "${1:-.} | \"\(.event) \(.mac)\"" "$journal_file" | tr '\n' ' ' | sed 's/ $//'
}
settings_of() {
  "$cli" "${loopback[@]}" search --all --format json 2>/dev/null | jq -r --arg mac "$1" '.[] | select(.mac == $mac) | "\(.ip)/\(.netmask)"'
}
stamp() { date -u +%Y-%m-%dT%H:%M:%S.%3NZ; }

# Refused: exit 2, the rule or the holder named, nothing sent, nothing journaled. (The link of
# these addresses cannot be checked from loopback; that note is said, and left out here.)
while IFS='|' read -r name args message; do
  [ -z "$name" ] && continue
  before=$(requests)
  # shellcheck disable=SC2086
  "$cli" "${loopback[@]}" set $args --settle-ms 300 </dev/null >"$work/out" 2>"$work/err"
  check "$name: exit 2" 2 $?
  check "$name: why" "vexor-cli: $message" "$(grep -v '^vexor-cli: note: ' "$work/err")"
  check "$name: nothing on standard output" "" "$(cat "$work/out")"
  check "$name: nothing sent" "$before" "$(requests)"
done <<ROWS
held by a listed recorder|10.61.0.21 --ip 10.61.0.22 --netmask 255.255.255.0|The new address is not free: 10.61.0.22 is held by $(mac 2) (Office NVR), another device that answered the search; nothing was sent
held by a device of another model|$(mac 1) --ip 10.61.0.30 --netmask 255.255.255.0|The new address is not free: 10.61.0.30 is held by $(mac 5) (Camera), another device that answered the search; nothing was sent
broadcast address of a /25|$(mac 1) --ip 10.61.0.127 --netmask 255.255.255.128 --gateway 10.61.0.1|Invalid IP Address! 10.61.0.127 is the broadcast address of 10.61.0.0/25
gateway is the new address|$(mac 1) --ip 10.61.0.60 --netmask 255.255.255.0 --gateway 10.61.0.60|Invalid Gateway! the gateway is the recorder's own new address
ROWS
check "refused: nothing in the journal" "" "$(events)"
check "refused: the recorder kept its settings" "10.61.0.21/255.255.255.0" "$(settings_of "$(mac 1)")"

# The journal must be writable before anything is sent.
printf 'not a folder' >"$work/file"
before=$(requests)
XDG_DATA_HOME="$work/file" "$cli" "${loopback[@]}" set "$(mac 1)" --ip 10.61.0.61 --netmask 255.255.255.0 </dev/null \
  >/dev/null 2>"$work/err"
check "journal cannot be opened: exit 2" 2 $?
check "journal cannot be opened: said" 1 "$(grep -c '^vexor-cli: cannot keep the journal of changes: .*: Not a directory; nothing was sent$' "$work/err")"
check "journal cannot be opened: nothing sent" "$before" "$(requests)"

# A recorder switched on while the change settles answers at the new address too. (The first
# change this fleet sees: the latecomer answers no search before it.)
"$cli" "${loopback[@]}" set 10.61.0.21 --ip 10.61.0.40 --netmask 255.255.255.0 --settle-ms 300 </dev/null \
  >"$work/out" 2>"$work/err"
check "two devices at one address: exit 8" 8 $?
check "two devices at one address: said plainly, with the other's MAC" \
  "vexor-cli: 2 devices answer at 10.61.0.40: this recorder and $(mac 3)." "$(grep -v '^vexor-cli: note: ' "$work/err")"
check "two devices at one address: the link note said once" 1 "$(grep -c '^vexor-cli: note: ' "$work/err")"
check "conflict: journaled" "planned $(mac 1) sent $(mac 1) accepted $(mac 1) conflict $(mac 1)" "$(events)"

# A host address of a /23 that ends in .0 is an address like any other.
sleep 0.01
since=$(stamp)
"$cli" "${loopback[@]}" set "$(mac 2)" --ip 10.61.1.0 --netmask 255.255.254.0 --gateway 10.61.0.1 --settle-ms 300 \
  </dev/null >"$work/out" 2>/dev/null
check "/23 host ending in .0: exit 0" 0 $?
check "/23 host ending in .0: verified" "Office NVR now answers at 10.61.1.0" "$(cat "$work/out")"
check "/23 host ending in .0: journal, one run" "planned sent accepted verified|1" \
  "$(jq -r --arg mac "$(mac 2)" 'select(.mac == $mac) | .event' "$journal_file" | tr '\n' ' ' | sed 's/ $//')|$(
    jq -r --arg mac "$(mac 2)" 'select(.mac == $mac) | .run' "$journal_file" | sort -u | wc -l)"
check "/23: the journal's fields" \
  "Office NVR|lo (127.0.0.1)|10.61.0.22 255.255.255.0 10.61.0.1 false|10.61.1.0 255.255.254.0 10.61.0.1 false|verified" \
  "$(jq -r --arg mac "$(mac 2)" 'select(.mac == $mac and .event == "verified") |
      "\(.name)|\(.interface)|\(.old.ip) \(.old.netmask) \(.old.gateway) \(.old.dhcp)|\(.new.ip) \(.new.netmask) \(.new.gateway) \(.new.dhcp)|\(.result)"' \
      "$journal_file")"

# A name that holds escape sequences: shown with '?' for each control character, everywhere.
"$cli" "${loopback[@]}" set "$(mac 4)" --ip 10.61.0.44 --netmask 255.255.255.0 --settle-ms 300 </dev/null \
  >"$work/out" 2>"$work/err"
check "escaping name: exit 0" 0 $?
check "escaping name: shown harmless" "?[2JYard?1m now answers at 10.61.0.44" "$(cat "$work/out")"
"$cli" journal >"$work/table" 2>>"$work/err"
"$cli" journal --format jsonl >"$work/jsonl" 2>>"$work/err"
check "escaping name: no control character reached the terminal" 0 \
  "$(cat "$work/out" "$work/err" "$work/table" "$work/jsonl" | LC_ALL=C grep -c $'\x1b\|\xc2\x9b')"
check "escaping name: the raw name kept as hex" "1b5b324a59617264c29b316d" \
  "$(jq -r --arg mac "$(mac 4)" 'select(.mac == $mac and .event == "verified") | .nameHex' "$journal_file")"

# journal: every line of the file, as a table and as the lines stored.
lines=$(wc -l <"$journal_file")
check "journal: the lines as stored" "$(jq -c . "$journal_file")" "$(jq -c . "$work/jsonl")"
check "journal table: a header and a row per line" "$((lines + 1))" "$(wc -l <"$work/table")"
check "journal table: header" "TIME EVENT MAC NAME OLD -> NEW RESULT REASON" "$(head -1 "$work/table" | tr -s ' ')"
check "journal table: the verified /23 change" \
  "verified $(mac 2) Office NVR 10.61.0.22/255.255.255.0 gw 10.61.0.1 -> 10.61.1.0/255.255.254.0 gw 10.61.0.1 verified Office NVR now answers at 10.61.1.0" \
  "$(grep " verified  $(mac 2)" "$work/table" | tr -s ' ' | cut -d' ' -f2-)"

# --since: only what happened from then on (the two changes after the conflict).
"$cli" journal --since "$since" --format jsonl >"$work/since" 2>"$work/err"
check "--since: exit 0, no warning" "0 " "$? $(cat "$work/err")"
check "--since: the two later runs only" "2 8" \
  "$(jq -r .run "$work/since" | sort -u | wc -l) $(wc -l <"$work/since")"
check "--since: none of the conflict's" 0 "$(grep -c '"event":"conflict"' "$work/since")"
"$cli" journal --since 2999-01-01 >"$work/out" 2>&1
check "--since in the future: nothing, exit 0" "0 " "$? $(cat "$work/out")"
for bad in yesterday 2026-13-01 "2026-12-16 07:50" 2026-02-30 ""; do
  "$cli" journal --since "$bad" >"$work/out" 2>"$work/err"
  check "--since '$bad': exit 2, said" "2 1 " "$? $(grep -c "^vexor-cli: --since '$bad' is not a time" "$work/err") $(cat "$work/out")"
done
XDG_DATA_HOME="$work/elsewhere" "$cli" journal >"$work/out" 2>&1
check "no journal yet: nothing, exit 0" "0 " "$? $(cat "$work/out")"

# A crash in the middle of a line: that line is passed over with a warning, the rest printed.
printf '{"at":"2026-12-16T08:00:00.000Z","event":"sen' >>"$journal_file"
"$cli" journal --format jsonl >"$work/torn" 2>"$work/err"
check "torn last line: exit 0" 0 $?
check "torn last line: the others printed" "$(cat "$work/jsonl")" "$(cat "$work/torn")"
check "torn last line: one warning naming its line" 1 \
  "$(grep -c "^vexor-cli: line $((lines + 1)) of $journal_file .*skipped" "$work/err")"

check_summary
