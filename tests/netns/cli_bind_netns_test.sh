#!/usr/bin/env bash
# How vexor-cli ties its sockets to the workstation's interfaces: through a labelled
# address (eth0:1) it still hears a recorder of a foreign subnet, which can only
# answer by broadcast; where the kernel refuses to tie a socket to its device, it says
# so once per address; an --interface address that takes no socket is a usage error.
#   cli_bind_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up

topology_sim "$NS_B" "$here/fleet_lan_b.json" "$work/sim-b.log" || exit 1

source "$here/no_bind_to_device.sh"

LINK_B="vxb${TOPO_ID}w"
LABELLED=10.77.6.1
FACTORY=02:4e:7a:0b:00:01  # 192.168.77.5 on LAN B, answers by broadcast only
ip -n "$NS_WS" addr add "$LABELLED/24" broadcast + dev "$LINK_B" label "$LINK_B:1"

ws "$VEXOR_CLI" --interface "$LABELLED" search --format json >"$work/labelled.json" 2>"$work/labelled.err"
check "search through a labelled address exits 0" 0 $?
check "a recorder of a foreign subnet answers through the labelled address" "192.168.77.5@$LABELLED" \
  "$(jq -r ".[] | select(.mac == \"$FACTORY\") | \"\(.ip)@\(.localAddress)\"" "$work/labelled.json")"
check "no warning when the socket is tied to its device" "" "$(cat "$work/labelled.err")"

if no_bind_to_device_works; then
  no_bind_to_device ip netns exec "$NS_WS" "$VEXOR_CLI" --interface "$WS_B_ADDR" --interface "$LABELLED" --interface "$WS_B_ADDR" \
    search --format json >"$work/refused.json" 2>"$work/refused.err"
  check "search without device binding exits 0" 0 $?
  check "a warning once per address, naming device and address" \
    "vexor-cli: $LINK_B ($WS_B_ADDR) cannot hear recorders of other subnets: the system refuses to bind a socket to the device
vexor-cli: $LINK_B ($LABELLED) cannot hear recorders of other subnets: the system refuses to bind a socket to the device" \
    "$(cat "$work/refused.err")"
  check "and indeed the foreign recorder is not heard" 0 \
    "$(jq "[.[] | select(.mac == \"$FACTORY\")] | length" "$work/refused.json")"
else
  echo "skip: the seccomp filter that refuses device binding is written for x86_64"
fi

# With one ephemeral port, held by the process itself, no socket of the search can
# be bound.
ip netns exec "$NS_WS" sysctl -qw net.ipv4.ip_local_port_range="40000 40000"
ws perl -MSocket -e '
  $^F = 255;  # keep the holding socket open across exec
  socket(my $s, PF_INET, SOCK_DGRAM, 0) or die "socket: $!\n";
  bind($s, pack_sockaddr_in(40000, INADDR_ANY)) or die "bind: $!\n";
  exec @ARGV or die "exec: $!\n";' "$VEXOR_CLI" --interface "$WS_A_ADDR" search >/dev/null 2>"$work/unbound.err"
check "an --interface that cannot be bound is a usage error" 2 $?
check "its message names it" "vexor-cli: --interface $WS_A_ADDR cannot be bound: Address already in use" \
  "$(cat "$work/unbound.err")"

check_summary
