#!/usr/bin/env bash
# What vexor-cli tells about each interface of the workstation and why a search lists
# nothing: a down link, a point-to-point link, a link without carrier, a labelled
# address, a silent LAN, a LAN where something else answers, a kernel that refuses to
# tie sockets to devices, a machine with loopback only. Then the watch: recorders
# appear as they answer, one changes its address, one goes, and Ctrl-C ends it.
#   discovery_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
source "$here/no_bind_to_device.sh"
topology_require_root

NS_C="vxlc$TOPO_ID"  # LAN C: something that is not a recorder answers on the port
NS_E="vxle$TOPO_ID"  # a machine with loopback only
at_exit 'ip netns del "$NS_C" 2>/dev/null; ip netns del "$NS_E" 2>/dev/null'
topology_up

LINK_A="vxa${TOPO_ID}w"
LINK_B="vxb${TOPO_ID}w"
LINK_C="vxc${TOPO_ID}w"
P2P="vxp${TOPO_ID}"
DOWN="vxd${TOPO_ID}x"
SILENT="vxs${TOPO_ID}x"
NO_CARRIER="vxn${TOPO_ID}x"
FACTORY=02:4e:7a:0b:00:01   # on LAN B, answers by broadcast only
NEWCOMER=02:4e:7a:0b:00:02  # joins LAN B during the watch
LOBBY=02:4e:7a:0a:00:01     # on LAN A at 10.77.1.10, re-addressed during the watch

ip -n "$NS_WS" addr add 10.77.6.1/24 broadcast + dev "$LINK_B" label "$LINK_B:1"
# A link whose other end is up and hears everything, but nothing answers there.
ip -n "$NS_WS" link add "$SILENT" type veth peer name "vxs${TOPO_ID}y"
ip -n "$NS_WS" addr add 10.77.7.1/24 broadcast + dev "$SILENT"
ip -n "$NS_WS" link set "$SILENT" up
ip -n "$NS_WS" link set "vxs${TOPO_ID}y" up
# Up, but its other end is down: no carrier.
ip -n "$NS_WS" link add "$NO_CARRIER" type veth peer name "vxn${TOPO_ID}y"
ip -n "$NS_WS" addr add 10.77.8.1/24 broadcast + dev "$NO_CARRIER"
ip -n "$NS_WS" link set "$NO_CARRIER" up
ip netns add "$NS_C"
ip -n "$NS_C" link set lo up
ip link add "$LINK_C" netns "$NS_WS" type veth peer name "vxc${TOPO_ID}l" netns "$NS_C"
ip -n "$NS_WS" addr add 10.77.9.1/24 broadcast + dev "$LINK_C"
ip -n "$NS_C" addr add 10.77.9.2/24 broadcast + dev "vxc${TOPO_ID}l"
ip -n "$NS_WS" link set "$LINK_C" up
ip -n "$NS_C" link set "vxc${TOPO_ID}l" up
ip netns add "$NS_E"
ip -n "$NS_E" link set lo up

# LAN C answers every datagram on the recorders' port with 100 bytes: no reply length.
ip netns exec "$NS_C" perl -MSocket -MIO::Handle -e '
  socket(my $s, PF_INET, SOCK_DGRAM, 0) or die "socket: $!\n";
  bind($s, pack_sockaddr_in(62976, INADDR_ANY)) or die "bind: $!\n";
  STDOUT->autoflush(1);
  print "listening\n";
  while (my $from = recv($s, my $probe, 2048, 0)) { send($s, "x" x 100, 0, $from); }' >"$work/junk.out" 2>&1 &
TOPO_PIDS+=($!)
# The settings change during the watch reaches Lobby A by unicast at its own address (topology_sim).
topology_sim "$NS_A" "$here/fleet_lan_a.json" "$work/sim-a.log" || exit 1
topology_sim "$NS_B" "$here/fleet_lan_b.json" "$work/sim-b.log" || exit 1
SIM_B=${TOPO_PIDS[-1]}
wait_listening "$work/junk.out"

# --- interfaces, without a search: nothing is sent
ws "$VEXOR_CLI" interfaces --format json >"$work/interfaces.json" 2>"$work/interfaces.err"
check "interfaces exits 0" 0 $?
check "interfaces json keys" "address,listen,name,netmask,reason,state" \
  "$(jq -r '[.[] | keys | join(",")] | unique | join(" ")' "$work/interfaces.json")"
check "every interface, by its device (not its label), with what a search does with it" \
  "10.77.1.1 $LINK_A 255.255.255.0 searched - device
10.77.2.1 $LINK_B 255.255.255.0 searched - device
10.77.4.1 $P2P 255.255.255.255 skipped point-to-point device
10.77.5.1 $DOWN 255.255.255.0 skipped down device
10.77.6.1 $LINK_B 255.255.255.0 searched - device
10.77.7.1 $SILENT 255.255.255.0 searched - device
10.77.8.1 $NO_CARRIER 255.255.255.0 skipped no carrier device
10.77.9.1 $LINK_C 255.255.255.0 searched - device
127.0.0.1 lo 255.0.0.0 skipped loopback device" \
  "$(jq -r '.[] | "\(.address) \(.name) \(.netmask) \(.state) \(if .reason == "" then "-" else .reason end) \(.listen)"' \
    "$work/interfaces.json" | sort)"

# --- searches side by side, each with sockets of its own
ws "$VEXOR_CLI" interfaces --probe --format json >"$work/probe.json" 2>"$work/probe.err" &
probe=$!
ws "$VEXOR_CLI" search --verbose >"$work/verbose.out" 2>"$work/verbose.err" &
verbose=$!
ws "$VEXOR_CLI" --interface 10.77.7.1 search >"$work/silent.out" 2>"$work/silent.err" &
silent=$!
ws "$VEXOR_CLI" --interface 10.77.9.1 search --format json >"$work/junk.json" 2>"$work/junk.err" &
junk=$!
ws "$VEXOR_CLI" --port 9 search --format csv >"$work/port9.csv" 2>"$work/port9.err" &
port9=$!
ip netns exec "$NS_E" "$VEXOR_CLI" search >"$work/none.out" 2>"$work/none.err" &
none=$!
ip netns exec "$NS_E" "$VEXOR_CLI" watch >"$work/none-watch.out" 2>"$work/none-watch.err" &
noneWatch=$!
ws "$VEXOR_CLI" interfaces --probe >"$work/probe.txt" 2>/dev/null &
probeText=$!
# Cards named on purpose that cannot carry anything: each command says so before it acts.
ws "$VEXOR_CLI" --interface 10.77.8.1 search >/dev/null 2>"$work/named-nocarrier.err" &
namedNoCarrier=$!
ws "$VEXOR_CLI" --interface 10.77.5.1 interfaces >/dev/null 2>"$work/named-down.err" &
namedDown=$!
ws "$VEXOR_CLI" --interface 10.77.5.1 open 10.77.5.9 >/dev/null 2>"$work/named-open.err" &
namedOpen=$!
ws "$VEXOR_CLI" --interface 10.77.8.1 set 10.77.8.9 --dhcp </dev/null >/dev/null 2>"$work/named-set.err" &
namedSet=$!
if no_bind_to_device_works; then
  no_bind_to_device ip netns exec "$NS_WS" "$VEXOR_CLI" --interface 10.77.7.1 search \
    >"$work/refused.out" 2>"$work/refused.err" &
  refused=$!
  no_bind_to_device ip netns exec "$NS_WS" "$VEXOR_CLI" --interface 10.77.6.1 --interface 10.77.2.1 \
    interfaces --probe --format json >"$work/refused.json" 2>/dev/null &
  refusedProbe=$!
fi

wait "$probe"
check "interfaces --probe exits 0" 0 $?
check "interfaces --probe adds the counts" \
  "address,error,ignored,listen,name,netmask,overflows,probesSent,reason,repliesV1,repliesV3,state" \
  "$(jq -r '[.[] | keys | join(",")] | unique | join(" ")' "$work/probe.json")"
# Five rounds of both probes, each answered alike: every count is five times one round's.
check "probes and replies of each version per searched address; the labelled one hears the broadcast answer" \
  "10.77.1.1 10 25 15 0 0 -
10.77.2.1 10 5 5 0 0 -
10.77.6.1 10 5 5 0 0 -
10.77.7.1 10 0 0 0 0 -
10.77.9.1 10 0 0 10 0 -" \
  "$(jq -r '.[] | select(.state == "searched")
    | "\(.address) \(.probesSent) \(.repliesV1) \(.repliesV3) \(.ignored) \(.overflows) \(if .error == "" then "-" else .error end)"' \
    "$work/probe.json" | sort)"
check "nothing sent through skipped interfaces" "0" \
  "$(jq -r '[.[] | select(.state == "skipped") | .probesSent] | unique | join(" ")' "$work/probe.json")"

wait "$verbose"
check "search --verbose exits 0" 0 $?
check "search --verbose lists the recorders" 1 "$(grep -c "^Factory .*$FACTORY" "$work/verbose.out")"
check "and then, on stderr, the interfaces with their counts" "searched device 10 0 0 10 0" \
  "$(awk '$2 == "10.77.9.1" { print $4, $5, $6, $7, $8, $9, $10 }' "$work/verbose.err")"
check "a search that lists recorders explains nothing" 0 "$(grep -c 'No recorder found' "$work/verbose.err")"
wait "$probeText"
listen_column() { awk 'NR > 1 && $2 ~ /^[0-9.]+$/ { print $1, $2, $5 }' "$1" | sort; }
check "search --verbose shows how every interface would listen, as interfaces --probe does" \
  "$(listen_column "$work/probe.txt")" "$(listen_column "$work/verbose.err")"
check "skipped interfaces too" "$DOWN 10.77.5.1 device" "$(listen_column "$work/verbose.err" | grep -F " 10.77.5.1 ")"

wait "$silent"
check "a silent LAN is no error" 0 $?
check "only the header is printed" 1 "$(wc -l <"$work/silent.out")"
check "why the silent LAN gave nothing" \
  "No recorder found.
  $SILENT 10.77.7.1: 10 probes sent, no reply: no recorder on this link, or a firewall drops the replies
    (UDP from port 62976)" "$(cat "$work/silent.err")"

wait "$junk"
check "a LAN of wrong answers exits 0" 0 $?
check "and lists nothing" "[]" "$(cat "$work/junk.json")"
check "why the answers were of no use" \
  "No recorder found.
  $LINK_C 10.77.9.1: 10 probes sent, no reply but 10 datagrams ignored (neither reply length, or longer than 1024 bytes):
    something that is not a recorder answers on port 62976" "$(cat "$work/junk.err")"

wait "$port9"
check "a search that nothing answers exits 0" 0 $?
for line in \
  "  lo 127.0.0.1: not searched: loopback" \
  "  $P2P 10.77.4.1: not searched: a point-to-point link carries no broadcast" \
  "  $DOWN 10.77.5.1: not searched: the link is down" \
  "  $NO_CARRIER 10.77.8.1: not searched: no carrier (cable unplugged, or the other end is off)" \
  "  $LINK_A 10.77.1.1: 10 probes sent, no reply: no recorder on this link, or a firewall drops the replies"; do
  check "said: $line" 1 "$(grep -cxF -- "$line" "$work/port9.err")"
done
check "the firewall hint names the port, once per silent interface" 5 "$(grep -cxF "    (UDP from port 9)" "$work/port9.err")"
check "one or two lines per interface" 15 "$(wc -l <"$work/port9.err")"

wait "$none"
check "no interface to search is no error" 0 $?
down="vexor-cli: --interface 10.77.5.1: $DOWN is down; no recorder can answer through it"
nocarrier="vexor-cli: --interface 10.77.8.1: $NO_CARRIER has no carrier (cable unplugged, or the other end is off); no recorder can answer through it"
while IFS='|' read -r job code file said; do
  [ -z "$job" ] && continue
  wait "${!job}"
  check "$file: exit $code" "$code" $?
  check "$file: the card's state is said first" "${!said}" "$(head -1 "$work/$file.err")"
done <<'ROWS'
namedNoCarrier|0|named-nocarrier|nocarrier
namedDown|0|named-down|down
namedOpen|4|named-open|down
namedSet|3|named-set|nocarrier
ROWS
wait "$noneWatch"
check "a watch with no interface to search: exit 4" 4 $?
check "and says so" \
  "vexor-cli: Check network Failed! Nothing can be watched:
  No interface was searched: none is up, connected and broadcast-capable.
  lo 127.0.0.1: not searched: loopback" "$(cat "$work/none-watch.err")"
check "and writes nothing" "" "$(cat "$work/none-watch.out")"
check "and says so" \
  "No recorder found.
  No interface was searched: none is up, connected and broadcast-capable.
  lo 127.0.0.1: not searched: loopback" "$(cat "$work/none.err")"

if no_bind_to_device_works; then
  wait "$refused"
  check "bound to the address only: exits 0" 0 $?
  check "why recorders of other subnets cannot answer" \
    "vexor-cli: $SILENT (10.77.7.1) cannot hear recorders of other subnets: the system refuses to bind a socket to the device
No recorder found.
  $SILENT 10.77.7.1: 10 probes sent, no reply; listening on the address only (the system refuses to bind
    to the device), so recorders of other subnets cannot answer" "$(cat "$work/refused.err")"
  wait "$refusedProbe"
  check "listening on the address only, the broadcast answer is missing (one reply in each of five rounds)" \
    "10.77.6.1 address 5 0
10.77.2.1 address 5 0" \
    "$(jq -r '.[] | "\(.address) \(.listen) \(.repliesV1) \(.repliesV3)"' "$work/refused.json")"
else
  echo "skip: the seccomp filter that refuses device binding is written for x86_64"
fi

# --- watch: events as they happen
watch_has() {  # watch_has SECONDS JQ_CONDITION: waits until a line of the watch matches
  local i
  for i in $(seq $(($1 * 10))); do
    [ -n "$(jq -c "select($2)" "$work/watch.jsonl" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
launched=$(date +%s.%N)
# With job control on, a background job keeps SIGINT (a script's jobs ignore it
# otherwise), and $! is vexor-cli itself: ip netns exec runs it in its own place.
set -m
ip netns exec "$NS_WS" "$VEXOR_CLI" watch --interval 3 --format jsonl >"$work/watch.jsonl" 2>"$work/watch.err" &
watcher=$!
set +m
TOPO_PIDS+=("$watcher")
watch_has 10 ".event == \"appeared\" and .device.mac == \"$FACTORY\"" || fail "the factory recorder never appeared"
first=$(jq -r 'select(.event == "appeared") | .at' "$work/watch.jsonl" | head -1)
appeared_within() {  # appeared_within SECONDS: the first appeared event is that soon after the launch
  [ -n "$first" ] || { echo never; return; }
  awk -v at="$(date -d "$first" +%s.%N)" -v launched="$launched" -v limit="$1" \
    'BEGIN { print ((at >= launched && at - launched < limit) ? "yes" : "no") }'
}
check "recorders appear as they answer, before the 3 s of the search are over" yes "$(appeared_within 2.5)"

# LAN B's simulator comes back with a smaller fleet and a newcomer; Lobby A is re-addressed.
kill "$SIM_B"
wait "$SIM_B" 2>/dev/null
topology_sim "$NS_B" "$here/fleet_lan_b_later.json" "$work/sim-b2.log" || fail "LAN B's simulator did not restart"
ws "$VEXOR_CLI" set 10.77.1.10 --ip 10.77.1.60 --netmask 255.255.255.0 --no-wait </dev/null >/dev/null 2>"$work/set.err"
check "a settings change during the watch" 0 $?
watch_has 10 ".event == \"appeared\" and .device.mac == \"$NEWCOMER\"" || fail "the newcomer never appeared"
watch_has 10 ".event == \"changed\" and .device.mac == \"$LOBBY\"" || fail "Lobby A's change was not seen"
watch_has 20 ".event == \"gone\" and .device.mac == \"$FACTORY\"" || fail "the factory recorder never went"
kill -INT "$watcher"
wait "$watcher"
check "Ctrl-C ends the watch with 0" 0 $?
check "nothing on stderr" "" "$(cat "$work/watch.err")"
check "watch json lines; a change has what it was before" "at,before,device,event at,device,event" \
  "$(jq -r 'keys | join(",")' "$work/watch.jsonl" | sort -u | tr '\n' ' ' | xargs)"
check "the change: old and new address" "10.77.1.10 10.77.1.60" \
  "$(jq -r "select(.event == \"changed\") | \"\\(.before.ip) \\(.device.ip)\"" "$work/watch.jsonl")"
check "ISO 8601 times" 0 \
  "$(jq -r '.at' "$work/watch.jsonl" | grep -cvE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z$')"
# Which reply stands for a recorder heard through two addresses or two links (Factory and
# the newcomer through LAN B's two addresses, one recorder through both links) is settled
# without an event; only Lobby A's new address is a change.
check "every recorder once, one change, one gone" \
  "appeared 02:4e:7a:0a:00:01 10.77.1.10
appeared 02:4e:7a:0a:00:03 10.77.1.11
appeared 02:4e:7a:0a:00:04 10.77.1.12
appeared 02:4e:7a:0a:00:05 10.77.1.13
appeared 02:4e:7a:0a:00:06 10.77.1.14
appeared 02:4e:7a:0a:00:07 10.77.1.15
appeared 02:4e:7a:0a:00:ff 10.77.1.20
appeared 02:4e:7a:0b:00:01 192.168.77.5
appeared 02:4e:7a:0b:00:02 10.77.2.30
changed 02:4e:7a:0a:00:01 10.77.1.60
gone 02:4e:7a:0b:00:01 192.168.77.5" \
  "$(jq -r '"\(.event) \(.device.mac) \(.device.ip)"' "$work/watch.jsonl" | sort)"
check "the change is the new address alone" true \
  "$(jq -s "map(select(.device.mac == \"$LOBBY\") | .device) | (first | del(.ip)) == (last | del(.ip))" "$work/watch.jsonl")"

# --- the demo: loopback is the searched interface
"$VEXOR_CLI" --demo interfaces --format json >"$work/demo.json"
check "demo: loopback is searched" "lo 127.0.0.1 searched device" \
  "$(jq -r '.[] | "\(.name) \(.address) \(.state) \(.listen)"' "$work/demo.json")"
"$VEXOR_CLI" --demo watch --format jsonl >"$work/demo.jsonl" 2>"$work/demo.err" &
demo=$!
for _ in $(seq 50); do [ "$(grep -c appeared "$work/demo.jsonl")" -ge 5 ] && break; sleep 0.1; done
kill -TERM "$demo"
wait "$demo"
check "demo watch ends on TERM with 0" 0 $?
check "demo watch: the five recorders appeared, and nothing else" "appeared 5" \
  "$(jq -r '.event' "$work/demo.jsonl" | sort | uniq -c | awk '{ print $2, $1 }' | tr '\n' ' ' | xargs)"
"$VEXOR_CLI" --demo watch >/dev/full 2>"$work/full.err"
check "a watch that cannot write exits 1" 1 $?
check "and says why" "vexor-cli: cannot write the output: No space left on device" "$(cat "$work/full.err")"

check_summary
