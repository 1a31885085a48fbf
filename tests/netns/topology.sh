# Test network: a workstation namespace with two links to two LAN namespaces.
# Source this file, then call topology_up; everything is removed on exit, also when
# a test fails. Needs root (ip netns).
#
#   LAN A  ws 10.77.1.1/24 (vxa<id>w) <-> 10.77.1.2/24 (vxa<id>l) in namespace $NS_A
#   LAN B  ws 10.77.2.1/24 (vxb<id>w) <-> 10.77.2.2/24 (vxb<id>l) in namespace $NS_B
#   plus, in the workstation: a point-to-point interface (up, no broadcast) and a
#   veth pair that stays down; the search must skip both.
#   Each simulated recorder whose address lies in its LAN's subnet is a macvlan of that LAN's
#   link with the recorder's MAC and address (topology_sim), and follows the recorder when it
#   takes a new address: ARP is answered by each recorder with its own MAC, as on a real LAN.
#   Other hosts of a test are addresses of the LAN's own link, answered with its MAC.

TOPO_ID="${TOPO_ID:-$$}"
NS_WS="vxws$TOPO_ID"
NS_A="vxla$TOPO_ID"
NS_B="vxlb$TOPO_ID"
WS_A_ADDR=10.77.1.1
WS_B_ADDR=10.77.2.1
TOPO_PIDS=()
source "$(dirname "${BASH_SOURCE[0]}")/../support/sim.sh"

topology_require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: network-namespace tests need root (ip netns); run them as root" >&2
    exit 77
  fi
  command -v ip >/dev/null || { echo "SKIP: iproute2 is missing" >&2; exit 77; }
}

topology_down() {
  [ -n "${TOPO_DATA:-}" ] && rm -rf "$TOPO_DATA"
  for pid in "${TOPO_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${TOPO_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "$NS_WS" "$NS_A" "$NS_B"; do ip netns del "$ns" 2>/dev/null || true; done
}

topology_up() {
  topology_require_root
  # A test that opened with the shared preamble takes the links down among its own steps.
  if declare -F at_exit >/dev/null; then at_exit topology_down; else trap topology_down EXIT; fi
  # The journal of every change the test makes goes to a folder of its own, never the user's.
  TOPO_DATA=$(mktemp -d)
  export XDG_DATA_HOME="$TOPO_DATA"
  ip netns add "$NS_WS"
  ip netns add "$NS_A"
  ip netns add "$NS_B"
  for ns in "$NS_WS" "$NS_A" "$NS_B"; do ip -n "$ns" link set lo up; done

  local side
  for side in a b; do
    local lan="$NS_A" net=1
    [ "$side" = b ] && lan="$NS_B" && net=2
    ip link add "vx${side}${TOPO_ID}w" netns "$NS_WS" type veth peer name "vx${side}${TOPO_ID}l" netns "$lan"
    ip -n "$NS_WS" addr add "10.77.$net.1/24" broadcast + dev "vx${side}${TOPO_ID}w"
    ip -n "$lan" addr add "10.77.$net.2/24" broadcast + dev "vx${side}${TOPO_ID}l"
    ip -n "$NS_WS" link set "vx${side}${TOPO_ID}w" up
    ip -n "$lan" link set "vx${side}${TOPO_ID}l" up
    # Devices with a foreign address answer to the limited broadcast address; give
    # the LAN a route for it.
    ip -n "$lan" route add default dev "vx${side}${TOPO_ID}l"
    # Each address is answered only by the interface that has it, as each host of a real LAN
    # answers only for itself; otherwise the link would answer for every recorder too. Its own
    # questions name the link's own address, never a recorder's.
    ip netns exec "$lan" sysctl -qw net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.all.arp_announce=2
  done

  ip -n "$NS_WS" tuntap add dev "vxp${TOPO_ID}" mode tun
  ip -n "$NS_WS" addr add 10.77.4.1 peer 10.77.4.2 dev "vxp${TOPO_ID}"
  ip -n "$NS_WS" link set "vxp${TOPO_ID}" up
  ip -n "$NS_WS" link add "vxd${TOPO_ID}x" type veth peer name "vxd${TOPO_ID}y"
  ip -n "$NS_WS" addr add 10.77.5.1/24 dev "vxd${TOPO_ID}x"
}

# topology_place NAMESPACE MAC IP: the recorder MAC answers at IP on the LAN of NAMESPACE with a
# macvlan of its own; at no address there when IP lies outside the LAN's subnet.
topology_place() {
  local ns=$1 mac=$2 ip=$3 link=vxa${TOPO_ID}l net=10.77.1.
  [ "$ns" = "$NS_B" ] && link=vxb${TOPO_ID}l net=10.77.2.
  # The last four bytes: the fleets of the tests differ in the fourth.
  local name=vr${mac//:/}
  name=vr${name:6}
  if ! ip -n "$ns" link show "$name" >/dev/null 2>&1; then
    [[ $ip == "$net"* ]] || return 0
    ip -n "$ns" link add "$name" link "$link" address "$mac" type macvlan mode bridge
    # All recorders share one namespace, which would take a datagram for any of them at any of
    # their MACs, and each broadcast once per recorder. A recorder takes only what comes for its
    # own address: the reverse path of a datagram to its address leads through its macvlan (a
    # table of its own, for its address), that of anything else through another link, and the
    # strict reverse-path filter drops those. What the recorder's address sends leaves there too.
    ip netns exec "$ns" sysctl -qw "net.ipv4.conf.$name.rp_filter=1"
    ip -n "$ns" link set "$name" up
  fi
  local table
  table=$(topology_table "$ns" "$name")
  ip -n "$ns" addr flush dev "$name"
  while ip -n "$ns" rule del lookup "$table" 2>/dev/null; do :; done
  if [[ $ip == "$net"* ]]; then
    ip -n "$ns" addr add "$ip/32" dev "$name"
    # After the address: a link that loses its last address loses its routes.
    ip -n "$ns" route replace default dev "$name" table "$table"
    ip -n "$ns" rule add pref 100 from "$ip" lookup "$table"
  fi
}

# topology_table NAMESPACE LINK: the routing table of a recorder's own addresses.
topology_table() { echo $((1000 + $(ip -n "$1" -j link show "$2" | jq '.[0].ifindex'))); }

# topology_recorders NAMESPACE FLEET_JSON: a macvlan for each recorder of the fleet in the LAN's
# subnet, in place of those of an earlier fleet. A latecomer is switched off until a change
# settles: it answers nothing, ARP included, until then (topology_follow switches it on).
topology_recorders() {
  local name mac ip
  for name in $(ip -n "$1" -o link show type macvlan | sed -n 's/^[0-9]*: \(vr[0-9a-f]*\)@.*/\1/p'); do
    local table
    table=$(topology_table "$1" "$name")
    while ip -n "$1" rule del lookup "$table" 2>/dev/null; do :; done
    ip -n "$1" link del "$name"
  done
  while read -r mac ip; do
    topology_place "$1" "$mac" "$ip"
  done < <(jq -r 'to_entries[] | select(.value.behaviour != "latecomer")
      | ((.key + 1) | [(. / 16 | floor), . % 16] | map("0123456789abcdef"[.:. + 1]) | join("")) as $n
      | "\(.value.mac // "02:4e:7a:00:00:\($n)" | ascii_downcase) \(.value.ip // "")"' "$2")
}

# topology_follow NAMESPACE LOGFILE SIM_PID FLEET_JSON: moves each recorder's macvlan to the address that the
# simulator's log says it took, until the simulator ends. The log line follows the answer at
# once, well inside the settle of every change.
topology_follow() {
  local pattern='^sim: ([0-9a-f:]{17}) set-network .*accepted, now ([0-9.]+) '
  (
    latecomers=$(jq -r '.[] | select(.behaviour == "latecomer") | "\(.mac | ascii_downcase) \(.ip)"' "$4")
    tail -n +1 -s 0.2 -F --pid="$3" "$2" 2>/dev/null | while read -r line; do
      [[ $line =~ $pattern ]] || continue
      topology_place "$1" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
      # The first change taken switches the latecomers on.
      while read -r mac ip; do [ -n "$mac" ] && topology_place "$1" "$mac" "$ip"; done <<<"$latecomers"
      latecomers=
    done
  ) >/dev/null 2>&1 &
  TOPO_PIDS+=($!)
}

# topology_sim NAMESPACE FLEET_JSON LOGFILE: runs vexor-sim on port 62976 in the LAN, each of
# its recorders in the LAN's subnet at a macvlan of its own. The simulator's process id is the
# last of TOPO_PIDS.
topology_sim() {
  topology_recorders "$1" "$2"
  ip netns exec "$1" "$VEXOR_SIM" --bind 0.0.0.0 --port 62976 --fleet "$2" >"$3.out" 2>"$3" &
  local sim=$!
  topology_follow "$1" "$3" "$sim" "$2"
  TOPO_PIDS+=("$sim")
  wait_listening "$3.out" && return 0
  echo "vexor-sim did not start in $1:" >&2
  cat "$3" >&2
  return 1
}

# ws COMMAND...: runs a command in the workstation namespace.
ws() { ip netns exec "$NS_WS" "$@"; }
