# Test network: a workstation namespace with two links to two LAN namespaces.
# Source this file, then call topology_up; everything is removed on exit, also when
# a test fails. Needs root (ip netns).
#
#   LAN A  ws 10.77.1.1/24 (vxa<id>w) <-> 10.77.1.2/24 (vxa<id>l) in namespace $NS_A
#   LAN B  ws 10.77.2.1/24 (vxb<id>w) <-> 10.77.2.2/24 (vxb<id>l) in namespace $NS_B
#   plus, in the workstation: a point-to-point interface (up, no broadcast) and a
#   veth pair that stays down; the search must skip both.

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
  trap topology_down EXIT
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
  done

  ip -n "$NS_WS" tuntap add dev "vxp${TOPO_ID}" mode tun
  ip -n "$NS_WS" addr add 10.77.4.1 peer 10.77.4.2 dev "vxp${TOPO_ID}"
  ip -n "$NS_WS" link set "vxp${TOPO_ID}" up
  ip -n "$NS_WS" link add "vxd${TOPO_ID}x" type veth peer name "vxd${TOPO_ID}y"
  ip -n "$NS_WS" addr add 10.77.5.1/24 dev "vxd${TOPO_ID}x"
}

# topology_sim NAMESPACE FLEET_JSON LOGFILE: runs vexor-sim on port 62976 in the LAN.
topology_sim() {
  ip netns exec "$1" "$VEXOR_SIM" --bind 0.0.0.0 --port 62976 --fleet "$2" >"$3.out" 2>"$3" &
  TOPO_PIDS+=($!)
  wait_listening "$3.out" && return 0
  echo "vexor-sim did not start in $1:" >&2
  cat "$3" >&2
  return 1
}

# ws COMMAND...: runs a command in the workstation namespace.
ws() { ip netns exec "$NS_WS" "$@"; }
