#!/usr/bin/env bash
# vexor-cli against simulated recorders on two LANs in network namespaces: devices of
# both versions on the workstation's subnet, one in a foreign subnet that can only
# answer by broadcast, one reachable through both links, and two workstation
# interfaces (point-to-point, down) that the search must skip.
#   cli_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up

# The recorders of LAN A's own subnet answer at their addresses (topology_sim), so that requests
# can reach them by unicast; the simulator listens on every address of its namespace.
topology_sim "$NS_A" "$here/fleet_lan_a.json" "$work/sim-a.log" || exit 1
topology_sim "$NS_B" "$here/fleet_lan_b.json" "$work/sim-b.log" || exit 1

# mac=localAddress pairs, sorted, from a JSON search result.
pairs() { jq -r '.[] | "\(.mac)=\(.ip)@\(.localAddress)"' "$1" | sort | tr '\n' ' '; }

ws "$VEXOR_CLI" search --format json >"$work/all.json" 2>"$work/all.err"
check "search exits 0" 0 $?
check "search lists the recorders once each, each through its own link" \
  "02:4e:7a:0a:00:01=10.77.1.10@10.77.1.1 02:4e:7a:0a:00:03=10.77.1.11@10.77.1.1 02:4e:7a:0a:00:04=10.77.1.12@10.77.1.1 02:4e:7a:0a:00:05=10.77.1.13@10.77.1.1 02:4e:7a:0a:00:06=10.77.1.14@10.77.1.1 02:4e:7a:0a:00:07=10.77.1.15@10.77.1.1 02:4e:7a:0a:00:ff=10.77.1.20@10.77.1.1 02:4e:7a:0b:00:01=192.168.77.5@10.77.2.1 " \
  "$(pairs "$work/all.json")"
check "json keys" "gateway,ip,localAddress,mac,mode,model,name,nameHex,netmask,protocolVersion,webPort" \
  "$(jq -r '.[0] | keys | join(",")' "$work/all.json")"
check "protocol versions" "1 3" "$(jq -r '[.[].protocolVersion] | unique | map(tostring) | join(" ")' "$work/all.json")"

ws "$VEXOR_CLI" search --all --format csv >"$work/all.csv" 2>/dev/null
check "--all adds the camera" "1" "$(grep -c '^Camera,CAM-100,10.77.1.30' "$work/all.csv")"

ws "$VEXOR_CLI" --interface "$WS_B_ADDR" search --format json >"$work/b.json" 2>/dev/null
check "through LAN B only the devices on LAN B answer" \
  "02:4e:7a:0a:00:ff=10.77.1.20@10.77.2.1 02:4e:7a:0b:00:01=192.168.77.5@10.77.2.1 " "$(pairs "$work/b.json")"

# Settings changes run side by side; each waits the 20 s the device needs.
run_set() {  # run_set NAME ARGS...: exit code in $work/NAME.rc
  local name=$1; shift
  ws "$VEXOR_CLI" set "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}
setters=()
run_set v1 10.77.1.10 --ip 10.77.1.50 --netmask 255.255.255.0 --gateway 10.77.1.1 & setters+=($!)
run_set v3 02:4E:7A:0A:00:03 --ip 10.77.1.51 --netmask 255.255.0.0 & setters+=($!)
run_set foreign 192.168.77.5 --ip 192.168.77.50 --netmask 255.255.255.0 --gateway 192.168.77.1 & setters+=($!)
run_set wrongpw 10.77.1.12 --ip 10.77.1.52 --netmask 255.255.255.0 & setters+=($!)
run_set silent 10.77.1.13 --ip 10.77.1.53 --netmask 255.255.255.0 & setters+=($!)
run_set refuse 10.77.1.14 --ip 10.77.1.54 --netmask 255.255.255.0 & setters+=($!)
run_set slow 10.77.1.15 --ip 10.77.1.56 --netmask 255.255.255.0 & setters+=($!)
printf 'Zy9-typed\n' | ws "$VEXOR_CLI" set 10.77.1.20 --user admin --password-stdin --ip 10.77.1.55 \
  --netmask 255.255.255.0 >/dev/null 2>"$work/stdinpw.err"
check "wrong password from stdin ends with 5" 5 $?
check "its message" "vexor-cli: The recorder refused the user name or password." "$(cat "$work/stdinpw.err")"
wait "${setters[@]}"

check "v1 device changed" 0 "$(cat "$work/v1.rc")"
check "v3 device changed (found by upper-case MAC)" 0 "$(cat "$work/v3.rc")"
check "foreign-subnet device changed" 0 "$(cat "$work/foreign.rc")"
check "wrong password ends with 5" 5 "$(cat "$work/wrongpw.rc")"
check "silent device is not answering, not a wrong password: 7" 7 "$(cat "$work/silent.rc")"
check "not-answering message" "vexor-cli: The recorder did not answer." "$(cat "$work/silent.err")"
check "refusing device ends with 6" 6 "$(cat "$work/refuse.rc")"
check "refusal message" "vexor-cli: Network Settings Failed" "$(cat "$work/refuse.err")"
check "device silent on settings ends with 7" 7 "$(cat "$work/slow.rc")"
check "time-out message" "vexor-cli: Time out!" "$(cat "$work/slow.err")"
check "a verified change names the recorder" "Lobby A now answers at 10.77.1.50" "$(cat "$work/v1.out")"

# Credentials go by unicast to a recorder of the interface's own subnet, and by broadcast only
# to the one in a foreign subnet.
requests_to() {  # requests_to LOG DESTINATION: how many logins and settings went there
  grep -cE "(login|set-network) v[13] from [0-9.:]+ to $2 " "$1"
}
check "LAN A: no credentials broadcast" 0 "$(requests_to "$work/sim-a.log" 255.255.255.255)"
check "LAN A: v1 login and settings to the recorder's own address" 2 "$(requests_to "$work/sim-a.log" 10.77.1.10)"
check "LAN B: the foreign-subnet recorder by broadcast" 2 "$(requests_to "$work/sim-b.log" 255.255.255.255)"

ws "$VEXOR_CLI" search --format json >"$work/after.json" 2>/dev/null
check "new addresses are listed" \
  "02:4e:7a:0a:00:01=10.77.1.50@10.77.1.1 02:4e:7a:0a:00:03=10.77.1.51@10.77.1.1 02:4e:7a:0b:00:01=192.168.77.50@10.77.2.1 " \
  "$(jq -r '.[] | select(.mac|test("0a:00:0[13]|0b:00:01")) | "\(.mac)=\(.ip)@\(.localAddress)"' "$work/after.json" | sort | tr '\n' ' ')"
check "v3 netmask taken over" "255.255.0.0" "$(jq -r '.[] | select(.mac=="02:4e:7a:0a:00:03") | .netmask' "$work/after.json")"

# watch: every card of the workstation goes (links down), then comes back. The watch says once
# that no interface is left to search, calls no recorder gone for that, and keeps waiting.
events() { jq -r "select(.event == \"$1\") | .device.mac" "$work/watch.jsonl" 2>/dev/null | wc -l; }
all_appeared() { [ "$(events appeared)" -ge 8 ]; }
wait_until() {  # wait_until SECONDS COMMAND...: until COMMAND succeeds
  local _
  for _ in $(seq $(($1 * 10))); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}
set -m
# With job control on, a background job keeps SIGINT, and $! is vexor-cli itself (not a function's
# subshell): ip netns exec runs it in its own place.
ip netns exec "$NS_WS" "$VEXOR_CLI" watch --interval 3 --format jsonl >"$work/watch.jsonl" 2>"$work/watch.err" &
watcher=$!
set +m
TOPO_PIDS+=("$watcher")
wait_until 10 all_appeared || fail "watch: the recorders never appeared"
for link in "vxa${TOPO_ID}w" "vxb${TOPO_ID}w"; do ip -n "$NS_WS" link set "$link" down; done
wait_until 10 grep -q 'no interface is left to search' "$work/watch.err" || fail "watch: the lost cards were not said"
sleep 12  # four intervals: a watch that counted these searches would call every recorder gone after three
check "watch without cards: no recorder called gone" 0 "$(events gone)"
check "watch without cards: said once, and that it waits" 1 \
  "$(grep -c '^vexor-cli: no interface is left to search; the recorders are not called gone, and the watch waits for an interface to come back (Ctrl-C ends it)$' "$work/watch.err")"
for link in "vxa${TOPO_ID}w" "vxb${TOPO_ID}w"; do ip -n "$NS_WS" link set "$link" up; done
wait_until 15 grep -q '^vexor-cli: an interface is back; searching again$' "$work/watch.err" ||
  fail "watch: the cards coming back were not said"
kill -INT "$watcher"
wait "$watcher"
check "watch after the cards came back: Ctrl-C ends it with 0, still nobody gone" "0 0" "$? $(events gone)"

if grep -q -e Qx7-secret -e Zy9-typed "$work"/sim-*.log; then
  fail "a password reached the simulator's log"
fi

check_summary
