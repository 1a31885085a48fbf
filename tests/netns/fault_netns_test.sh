#!/usr/bin/env bash
# vexor-cli when the network changes under it and when devices misbehave: a link that
# goes down or disappears during a search, a device that answers everything twice,
# one that answers too late, one that answers with the wrong opcode.
#   fault_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up

# Recorders of LAN A's own subnet get their requests by unicast, at their addresses (topology_sim).
topology_sim "$NS_A" "$here/fleet_faults.json" "$work/sim-a.log" || exit 1
topology_sim "$NS_B" "$here/fleet_lan_b.json" "$work/sim-b.log" || exit 1

LAN_B_LINK="vxb${TOPO_ID}w"
LAN_A_PAIRS="02:4e:7a:0c:00:01=10.77.1.40@10.77.1.1 02:4e:7a:0c:00:02=10.77.1.41@10.77.1.1 02:4e:7a:0c:00:03=10.77.1.42@10.77.1.1 02:4e:7a:0c:00:04=10.77.1.43@10.77.1.1 "

# mac=ip@localAddress of the LAN A fleet, sorted; a device listed twice shows twice.
lan_a_pairs() {
  jq -r '.[] | select(.mac | startswith("02:4e:7a:0c:")) | "\(.mac)=\(.ip)@\(.localAddress)"' "$1" | sort | tr '\n' ' '
}

# search_while NAME SECONDS COMMAND...: a search that sees COMMAND run SECONDS after it started.
# A hang ends with timeout's 124, a crash with the signal's code.
search_while() {
  local name=$1 after=$2; shift 2
  timeout 20 ip netns exec "$NS_WS" "$VEXOR_CLI" search --format json >"$work/$name.json" 2>"$work/$name.err" &
  local searcher=$!
  sleep "$after"
  "$@"
  wait "$searcher"
  check "$name: search exits 0" 0 $?
  check "$name: LAN A devices listed once each" "$LAN_A_PAIRS" "$(lan_a_pairs "$work/$name.json")"
}

search_while "link down" 1 ip -n "$NS_WS" link set "$LAN_B_LINK" down
ip -n "$NS_WS" link set "$LAN_B_LINK" up
# Down before the later rounds of probes: each of them fails to send on that card.
search_while "link down before the later rounds" 0.15 ip -n "$NS_WS" link set "$LAN_B_LINK" down
ip -n "$NS_WS" link set "$LAN_B_LINK" up
ws "$VEXOR_CLI" search --format json >"$work/up-again.json" 2>/dev/null
check "the link is back: LAN B answers again" "1" \
  "$(jq '[.[] | select(.mac == "02:4e:7a:0b:00:01")] | length' "$work/up-again.json")"
search_while "link gone" 1 ip -n "$NS_WS" link del "$LAN_B_LINK"

# Settings changes run side by side. The simulator takes new settings at once, so a successful
# change waits 2 s, not the 20 s a recorder needs (cli_netns_test.sh waits those), and each search
# listens one second.
run_set() {  # run_set NAME ARGS...: exit code in $work/NAME.rc
  local name=$1; shift
  timeout 60 ip netns exec "$NS_WS" "$VEXOR_CLI" --search-ms 1000 set "$@" --settle-ms 2000 </dev/null \
    >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}
setters=()
run_set duplicate 10.77.1.41 --ip 10.77.1.61 --netmask 255.255.255.0 & setters+=($!)
run_set late 10.77.1.42 --ip 10.77.1.62 --netmask 255.255.255.0 & setters+=($!)
run_set wrongopcode 10.77.1.43 --ip 10.77.1.63 --netmask 255.255.255.0 & setters+=($!)
wait "${setters[@]}"
check "device answering twice is changed" 0 "$(cat "$work/duplicate.rc")"
check "late login answer counts as unanswered: 7" 7 "$(cat "$work/late.rc")"
check "wrong-opcode answer counts as unanswered: 7" 7 "$(cat "$work/wrongopcode.rc")"
check "unanswered, not refused" "vexor-cli: The recorder did not answer." "$(cat "$work/late.err")"

ws "$VEXOR_CLI" search --format json >"$work/after.json" 2>/dev/null
check "only the device answering twice took the change" \
  "02:4e:7a:0c:00:01=10.77.1.40@10.77.1.1 02:4e:7a:0c:00:02=10.77.1.61@10.77.1.1 02:4e:7a:0c:00:03=10.77.1.42@10.77.1.1 02:4e:7a:0c:00:04=10.77.1.43@10.77.1.1 " \
  "$(lan_a_pairs "$work/after.json")"

check_summary
