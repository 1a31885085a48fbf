#!/usr/bin/env bash
# No change onto an address that someone holds, and no change called verified that is not alone
# at its address: vexor-cli set and batch on a LAN of simulated recorders in network namespaces,
# with a host on the link that drops every probe datagram but still answers ARP.
#   guard_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up
# The simulated recorders answer at once: each search listens one second, not the protocol's three.
cli() { ip netns exec "$NS_WS" "$VEXOR_CLI" --interface "$WS_A_ADDR" --search-ms 1000 "$@"; }

mac() { printf '02:4e:7a:16:00:%02x' "$1"; }
cat >"$work/fleet.json" <<JSON
[
  {"name": "Lobby NVR", "mac": "$(mac 1)", "ip": "10.77.1.21", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": 1},
  {"name": "Door NVR", "mac": "$(mac 2)", "ip": "10.77.1.22", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": 3},
  {"name": "Late NVR", "mac": "$(mac 3)", "ip": "10.77.1.40", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "behaviour": "latecomer"},
  {"name": "Stair NVR", "mac": "$(mac 4)", "ip": "10.77.1.24", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": 3},
  {"name": "Hall NVR", "mac": "$(mac 5)", "ip": "10.77.1.25", "netmask": "255.255.255.0", "gateway": "10.77.1.1"},
  {"name": "Factory 1", "mac": "$(mac 11)", "ip": "192.168.0.101", "gateway": "192.168.0.1", "broadcast": true},
  {"name": "Factory 2", "mac": "$(mac 12)", "ip": "192.168.0.102", "gateway": "192.168.0.1", "broadcast": true, "protocolVersion": 3},
  {"name": "Factory 3", "mac": "$(mac 13)", "ip": "192.168.0.103", "gateway": "192.168.0.1", "broadcast": true, "behaviour": "refuse"},
  {"name": "Factory 4", "mac": "$(mac 14)", "ip": "192.168.0.104", "gateway": "192.168.0.1", "broadcast": true}
]
JSON
# The recorders of the subnet answer at their own addresses, each with its own MAC (topology_sim;
# requests reach them by unicast); 10.77.1.77 is a host that takes every datagram to the probe's
# port and answers none, as a firewall that drops them would: only its ARP answer gives it away.
ip -n "$NS_A" addr add 10.77.1.77/32 dev "vxa${TOPO_ID}l"
topology_sim "$NS_A" "$work/fleet.json" "$work/sim.log" || exit 1
echo '[]' >"$work/none.json"
ip netns exec "$NS_A" "$VEXOR_SIM" --bind 10.77.1.77 --port 9 --fleet "$work/none.json" >"$work/drop.out" 2>"$work/drop.log" &
TOPO_PIDS+=($!)
wait_listening "$work/drop.out" || { echo "the dropping host did not start" >&2; exit 1; }
host_mac=$(ip -n "$NS_A" -j link show "vxa${TOPO_ID}l" | jq -r '.[0].address')
own_device="vxa${TOPO_ID}w"

requests() { grep -cE " (login|set-network) v" "$work/sim.log"; }
settings_of() {  # settings_of MAC: as the simulator's log last reported them
  cli search --all --format json 2>/dev/null | jq -r --arg mac "$1" '.[] | select(.mac == $mac) | "\(.ip)/\(.netmask)"'
}

# Refused before anything is sent: exit 2, the rule or the holder named, the typed values kept.
while IFS='|' read -r name args message; do
  [ -z "$name" ] && continue
  before=$(requests)
  # shellcheck disable=SC2086
  cli set "$(mac 1)" $args --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
  check "$name: exit 2" 2 $?
  check "$name: why" "vexor-cli: $message" "$(grep -v '^vexor-cli: note' "$work/err")"
  check "$name: nothing on standard output" "" "$(cat "$work/out")"
  check "$name: nothing sent" "$before" "$(requests)"
done <<ROWS
held by a listed recorder|--ip 10.77.1.22 --netmask 255.255.255.0|The new address is not free: 10.77.1.22 is held by $(mac 2) (Door NVR), another device that answered the search; nothing was sent
this machine's address|--ip 10.77.1.1 --netmask 255.255.255.0 --gateway 0.0.0.0|The new address is not free: 10.77.1.1 is an address of this machine ($own_device); nothing was sent
a host that drops the probe|--ip 10.77.1.77 --netmask 255.255.255.0|The new address is not free: 10.77.1.77 is held by $host_mac, not a listed recorder; nothing was sent
broadcast address of a /25|--ip 10.77.1.127 --netmask 255.255.255.128|Invalid IP Address! 10.77.1.127 is the broadcast address of 10.77.1.0/25
gateway is the new address|--ip 10.77.1.60 --netmask 255.255.255.0 --gateway 10.77.1.60|Invalid Gateway! the gateway is the recorder's own new address
ROWS
check "the recorder kept its settings" "10.77.1.21/255.255.255.0" "$(settings_of "$(mac 1)")"

# Recorders that swap addresses: a plan problem at check time, nothing sent.
printf 'mac,ip,netmask,gateway\n%s,10.77.1.22,255.255.255.0,\n%s,10.77.1.21,255.255.255.0,\n' "$(mac 1)" "$(mac 2)" \
  >"$work/swap.csv"
before=$(requests)
cli batch "$work/swap.csv" --dry-run --format json </dev/null >"$work/swap.json" 2>/dev/null
check "swap: exit 2" 2 $?
check "swap: both lines" "problem|lines 2 and 3 swap addresses: move one through a free address
problem|lines 2 and 3 swap addresses: move one through a free address" \
  "$(jq -r '.[] | "\(.result)|\(.reason)"' "$work/swap.json")"
check "swap: nothing sent" "$before" "$(requests)"

# A recorder switched on while the change settled turns up at the new address: not verified.
# (The first change on this LAN: the latecomer answers no search before it.)
cli set "$(mac 1)" --ip 10.77.1.40 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "two devices at one address: exit 8" 8 $?
check "two devices at one address: said plainly, with the other's MAC" 1 \
  "$(grep -c "2 devices answer at 10.77.1.40.*$(mac 3)" "$work/err")"
# A host address of a /23 that ends in .0 is an address like any other.
cli set "$(mac 2)" --ip 10.77.1.0 --netmask 255.255.254.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "/23 host ending in .0: exit 0" 0 $?
check "/23 host ending in .0: verified" "Door NVR now answers at 10.77.1.0" "$(cat "$work/out")"

# A link whose card gives up resolving an address later than the probe's usual wait (three
# tries 1.5 s apart): a free address is still told free, not left "not checked". The recorder
# now at 10.77.1.0 is reached there by unicast, as the others are at theirs.
ip netns exec "$NS_WS" sysctl -qw "net.ipv4.neigh.$own_device.retrans_time_ms=1500"
cli set "$(mac 2)" --ip 10.77.1.61 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "slow resolution: exit 0" 0 $?
check "slow resolution: the free address was checked" "" "$(grep 'not checked' "$work/err")"
ip netns exec "$NS_WS" sysctl -qw "net.ipv4.neigh.$own_device.retrans_time_ms=1000"

# Renumbering: a recorder moves away, another takes the address it left, while the workstation's
# neighbour table still names the first recorder there. That is memory, not an answer.
cli set "$(mac 4)" --ip 10.77.1.60 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "renumbering, the first move: verified" "0 Stair NVR now answers at 10.77.1.60" "$? $(cat "$work/out")"
check "renumbering: the system still remembers the first recorder at the address it left" "$(mac 4)" \
  "$(ws ip -j neigh show 10.77.1.24 dev "$own_device" | jq -r '.[0].lladdr')"
cli set "$(mac 5)" --ip 10.77.1.24 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "renumbering, into the address left: verified" "0 Hall NVR now answers at 10.77.1.24" "$? $(cat "$work/out")"
check "renumbering, into the address left: checked on the link" "" "$(grep 'not checked' "$work/err")"
# A host that takes an address a recorder left is found although the table still names the
# recorder there, once the system's entry went stale (as it does within a minute; here within
# about a second, for entries made from now on).
ip netns exec "$NS_WS" sysctl -qw "net.ipv4.neigh.$own_device.base_reachable_time_ms=1000"
ws ip neigh flush dev "$own_device"
cli set "$(mac 4)" --ip 10.77.1.63 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "a host at the address left, the move: verified" "0 Stair NVR now answers at 10.77.1.63" "$? $(cat "$work/out")"
sleep 2
ip -n "$NS_A" addr add 10.77.1.60/32 dev "vxa${TOPO_ID}l"
check "a host at the address left: the system still names the recorder there, unconfirmed" "$(mac 4) yes" \
  "$(ws ip -j neigh show 10.77.1.60 dev "$own_device" |
    jq -r '.[0] | "\(.lladdr) \(if .state[0] == "REACHABLE" then "no" else "yes" end)"')"
before=$(requests)
cli set "$(mac 5)" --ip 10.77.1.60 --netmask 255.255.255.0 --settle-ms 500 </dev/null >"$work/out" 2>"$work/err"
check "a host at the address left: refused with its MAC" \
  "2 vexor-cli: The new address is not free: 10.77.1.60 is held by $host_mac, not a listed recorder; nothing was sent" \
  "$? $(grep -v '^vexor-cli: note' "$work/err")"
check "a host at the address left: nothing sent" "$before" "$(requests)"
ip -n "$NS_A" addr del 10.77.1.60/32 dev "vxa${TOPO_ID}l"
ip netns exec "$NS_WS" sysctl -qw "net.ipv4.neigh.$own_device.base_reachable_time_ms=30000"

# A line that takes another line's address waits for it, and is not sent when it fails.
cat >"$work/moves.csv" <<CSV
mac,ip,netmask,gateway
$(mac 12),192.168.0.101,255.255.255.0,192.168.0.1
$(mac 11),192.168.0.151,255.255.255.0,192.168.0.1
$(mac 14),192.168.0.103,255.255.255.0,192.168.0.1
$(mac 13),192.168.0.153,255.255.255.0,192.168.0.1
CSV
cli batch "$work/moves.csv" --format json --settle-ms 500 </dev/null >"$work/moves.json" 2>"$work/moves.err"
check "moves: exit 9" 9 $?
check "moves: results" "verified|
verified|
not-sent|192.168.0.103 is still held by $(mac 13), whose change failed
settings-refused|Network Settings Failed" "$(jq -r '.[] | "\(.result)|\(.reason)"' "$work/moves.json")"
first_settings() { grep -n "^sim: $1 set-network" "$work/sim.log" | head -1 | cut -d: -f1; }
if [ "$(first_settings "$(mac 11)")" -lt "$(first_settings "$(mac 12)")" ]; then
  pass_order=yes
else
  pass_order=no
fi
check "moves: the address was freed before it was taken" yes "$pass_order"
check "moves: nothing sent to the recorder whose address stayed held" 0 \
  "$(grep -cE "^sim: $(mac 14) (login|set-network)" "$work/sim.log")"

check_summary
