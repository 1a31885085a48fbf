#!/usr/bin/env bash
# A service visit on a simulated site with two links: a record of the site, two changes (one
# verified, one refused by the recorder), a recorder switched on and one taken away, a second
# record, and what `diff` makes of the two. The records must name both links and the cards
# that were not searched, and carry the changes of their period.
#   site_netns_test.sh VEXOR_CLI VEXOR_SIM SCHEMA
VEXOR_CLI=$1
VEXOR_SIM=$2
schema=$3
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up
# The simulated recorders answer at once: each search listens one second, not the protocol's three.
cli() { ip netns exec "$NS_WS" "$VEXOR_CLI" --search-ms 1000 "$@"; }

mac() { printf '02:4e:7a:19:00:%02x' "$1"; }
# LAN A: the recorder that takes its change, the one that refuses every change, and one that is
# switched on while the first change settles (it answers no search before that change).
cat >"$work/lan_a.json" <<JSON
[
  {"name": "Gate", "mac": "$(mac 1)", "ip": "10.77.1.21", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": 1},
  {"name": "Stubborn", "mac": "$(mac 2)", "ip": "10.77.1.22", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": 3, "behaviour": "refuse"},
  {"name": "Newcomer", "mac": "$(mac 3)", "ip": "10.77.1.23", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "behaviour": "latecomer"}
]
JSON
# LAN B: a recorder that stays and one that is taken away between the visits.
cat >"$work/lan_b.json" <<JSON
[
  {"name": "Yard", "mac": "$(mac 11)", "ip": "10.77.2.31", "netmask": "255.255.255.0", "gateway": "10.77.2.1", "protocolVersion": 3},
  {"name": "Shed", "mac": "$(mac 12)", "ip": "10.77.2.32", "netmask": "255.255.255.0", "gateway": "10.77.2.1", "protocolVersion": 1}
]
JSON
jq '[.[0]]' "$work/lan_b.json" >"$work/lan_b_later.json"
# The recorders of the subnets answer at their own addresses (topology_sim): requests reach them
# by unicast.
topology_sim "$NS_A" "$work/lan_a.json" "$work/sim-a.log" || exit 1
topology_sim "$NS_B" "$work/lan_b.json" "$work/sim-b.log" || exit 1
sim_b_pid=${TOPO_PIDS[-1]}

start=$(date -u +%Y-%m-%dT%H:%M:%SZ)
cli inventory --site "Depot" --note "first visit" --output "$work/before.json" </dev/null 2>"$work/err"
check "first record: exit 0" 0 $?
check "first record: valid" valid "$(schema_valid "$schema" "$work/before.json")"
check "first record: the recorders of both links, the latecomer not yet" \
  "$(mac 1) 10.77.1.1|$(mac 2) 10.77.1.1|$(mac 11) 10.77.2.1|$(mac 12) 10.77.2.1" \
  "$(jq -r '[.recorders[] | "\(.mac) \(.interface)"] | sort | join("|")' "$work/before.json")"
check "first record: both links searched, with their replies (two recorders each, five rounds)" \
  "10.77.1.1 10|10.77.2.1 10" \
  "$(jq -r '[.machine.interfaces[] | select(.searched) | "\(.address) \(.replies)"] | sort | join("|")' \
    "$work/before.json")"
check "first record: the down card and the point-to-point link are named, with why" \
  "vxd${TOPO_ID}x 10.77.5.1 down|vxp${TOPO_ID} 10.77.4.1 point-to-point" \
  "$(jq -r '[.machine.interfaces[] | select(.searched | not) | select(.address != "127.0.0.1")
            | "\(.name) \(.address) \(.skipped)"] | sort | join("|")' "$work/before.json" |
     sed -E 's/ (down|point-to-point)[^|]*/ \1/g')"

# The visit: one change goes through (and switches the latecomer on), one is refused.
cli set "$(mac 1)" --ip 10.77.1.41 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "set: verified" "0 Gate now answers at 10.77.1.41" "$? $(cat "$work/out")"
cli set "$(mac 2)" --ip 10.77.1.42 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "set: refused by the recorder" "6 vexor-cli: Network Settings Failed" "$? $(cat "$work/err")"
# A recorder taken off LAN B.
kill "$sim_b_pid"
wait "$sim_b_pid" 2>/dev/null
topology_sim "$NS_B" "$work/lan_b_later.json" "$work/sim-b2.log" || exit 1

cli inventory --site "Depot" --since "$start" --output "$work/after.json" </dev/null 2>"$work/err"
check "second record: exit 0" 0 $?
check "second record: valid" valid "$(schema_valid "$schema" "$work/after.json")"
check "second record: the changes of the period, each with its last word" \
  "$(mac 1) verified 10.77.1.21 10.77.1.41|$(mac 2) refused 10.77.1.22 10.77.1.42" \
  "$(jq -r '[.changes | group_by(.mac)[] | .[-1] | "\(.mac) \(.event) \(.old.ip) \(.new.ip)"] | join("|")' \
    "$work/after.json")"

cli diff "$work/before.json" "$work/after.json" --format json >"$work/diff.json" 2>"$work/err"
check "diff: exit 1" 1 $?
# The refused recorder kept its settings, so it is no difference between the two records.
check "diff: the changed address, the recorder switched on, the one taken away, nothing else" \
  "changed $(mac 1) Gate {\"ip\":[\"10.77.1.21\",\"10.77.1.41\"]}|missing $(mac 12) Shed null|added $(mac 3) Newcomer null" \
  "$(jq -r '[.[] | "\(.change) \(.mac) \(.name) \(.fields | tojson)"] | join("|")' "$work/diff.json" |
     sed 's/ {}/ null/g')"
cli diff "$work/before.json" "$work/after.json" >"$work/diff.txt" 2>&1
check "diff table: exit 1 and the count" "1 3 differences, 2 unchanged" "$? $(tail -n 1 "$work/diff.txt")"
# Against a fresh search, the second record is the site as it is.
cli diff "$work/after.json" >"$work/fresh.txt" 2>&1
check "diff against a fresh search: nothing differs" "0 0 differences, 4 unchanged" "$? $(tail -n 1 "$work/fresh.txt")"

check_summary
