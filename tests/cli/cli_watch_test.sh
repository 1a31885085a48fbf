#!/usr/bin/env bash
# vexor-cli watch and open as scripts meet them, against vexor-sim on loopback (nothing
# leaves the machine): a reader that goes away, changes with what they changed from, a
# recorder without a web port.
#   cli_watch_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"

version=$("$sim" --version)
check "vexor-sim --version, exit 0" "2.4.1 0" "$version $?"

cat >"$work/fleet.json" <<'JSON'
[
  {"name": "Gate", "model": "VXR-404K", "mac": "02:4e:7a:0f:00:01", "ip": "192.168.3.10",
   "netmask": "255.255.255.0", "gateway": "192.168.3.1", "protocolVersion": 3},
  {"name": "No web", "model": "VXR-808K", "mac": "02:4e:7a:0f:00:02", "ip": "192.168.3.11",
   "netmask": "255.255.255.0", "gateway": "192.168.3.1", "protocolVersion": 1, "webPort": 0}
]
JSON
start_loopback_sim "$sim" "$work/fleet.json" "$work/sim.log" || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)
# Nothing listens on port 9 of loopback: a LAN where nothing ever happens.
quiet=(--interface 127.0.0.1 --target 127.0.0.1 --port 9 --search-ms 1000)

# A reader that goes away ends the watch at once, whether events keep coming or not.
# timeout's 124 would be a watch that went on writing into nothing, or waiting for an event.
while IFS='|' read -r name reader; do
  [ -z "$name" ] && continue
  start=$(date +%s%N)
  case $name in
    quiet*) timeout 20 "$cli" "${quiet[@]}" watch --interval 60 2>"$work/err" | $reader >/dev/null ;;
    *) timeout 20 "$cli" "${loopback[@]}" watch --interval 60 2>"$work/err" | $reader >/dev/null ;;
  esac
  status=("${PIPESTATUS[@]}")
  elapsed=$((($(date +%s%N) - start) / 1000000))
  check "$name: the watch ends with 1 (its output is lost)" 1 "${status[0]}"
  check "$name: within 3 s of the reader's end" yes "$([ "$elapsed" -lt 3000 ] && echo yes || echo "no ($elapsed ms)")"
  check "$name: says why" "vexor-cli: cannot write the output: Broken pipe" "$(cat "$work/err")"
done <<'ROWS'
head -1|head -1
quiet LAN, a reader that reads nothing|true
quiet LAN, a reader that stops after a second|sleep 1
ROWS

# A change carries what it changed from.
set -m
"$cli" "${loopback[@]}" watch --interval 3 --format jsonl >"$work/watch.jsonl" 2>"$work/watch.err" &
watcher=$!
set +m
for _ in $(seq 50); do [ "$(grep -c appeared "$work/watch.jsonl")" -ge 2 ] && break; sleep 0.1; done
"$cli" "${loopback[@]}" set 02:4e:7a:0f:00:01 --ip 192.168.3.60 --netmask 255.255.255.0 --no-wait </dev/null \
  >/dev/null 2>"$work/set.err"
check "a change during the watch" 0 $?
for _ in $(seq 100); do grep -q '"changed"' "$work/watch.jsonl" && break; sleep 0.1; done
kill -INT "$watcher"
wait "$watcher"
check "the watch ends with 0" 0 $?
check "the change: new and old address, same recorder" "02:4e:7a:0f:00:01 192.168.3.60 192.168.3.10 02:4e:7a:0f:00:01" \
  "$(jq -r 'select(.event == "changed") | "\(.device.mac) \(.device.ip) \(.before.ip) \(.before.mac)"' "$work/watch.jsonl")"
check "before has the keys of device" true \
  "$(jq 'select(.event == "changed") | (.before | keys) == (.device | keys)' "$work/watch.jsonl")"
check "only a change has before" 0 "$(jq -c 'select(.event != "changed" and has("before"))' "$work/watch.jsonl" | wc -l)"

# A recorder that reports web port 0 has no address to open.
BROWSER=true "$cli" "${loopback[@]}" open 02:4e:7a:0f:00:02 >"$work/out" 2>"$work/err"
check "open of a recorder without a web port: exit 2" 2 $?
check "and why" "vexor-cli: 02:4e:7a:0f:00:02 reported no web port (0): it has no web pages to open, or serves them on a port it does not tell" \
  "$(cat "$work/err")"
check "and no address" "" "$(cat "$work/out")"

check_summary
