#!/usr/bin/env bash
# Searches through a link that loses one datagram in ten each way, as a busy switch, Wi-Fi or
# a cheap PoE injector does: each search lists every recorder, once.
#   lossy_netns_test.sh VEXOR_CLI VEXOR_SIM
# The link drops every tenth datagram of the protocol in each direction (nftables' counter,
# not its random numbers): random loss would make this test fail by chance now and then (at 10 %
# each way, 0.19^5 per recorder and search with five rounds, about one run in twenty for 24
# recorders in 8 searches). The benchmark measures random loss (bench/discovery_bench --lossy).
# With one round a search misses a few recorders here every time.
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_require_root
if ! command -v nft >/dev/null; then
  echo "SKIP: nft is missing (the nftables package, which scripts/setup.sh installs); it makes the loss" >&2
  exit 77
fi

RECORDERS=24
SEARCHES=8
topology_up

# Alternating versions on LAN A, each at an address of its own there.
jq -n --argjson n "$RECORDERS" '[range($n) | . as $i
  | ([($i / 16 | floor), $i % 16] | map("0123456789abcdef"[.:. + 1]) | join("")) as $hex
  | {name: "Aisle \($i)", model: "VXR-404K", mac: "02:4e:7a:1d:00:\($hex)", ip: "10.77.1.\(100 + $i)",
     netmask: "255.255.255.0", gateway: "10.77.1.1", protocolVersion: (if $i % 2 == 0 then 1 else 3 end)}]' \
  >"$work/fleet.json"
topology_sim "$NS_A" "$work/fleet.json" "$work/sim-a.log" || exit 1

# Each receiver loses every tenth datagram of the protocol's: the LAN the probes, the
# workstation the recorders' replies. (A rule on the sender's output would fail its send
# instead, which no lossy link does.) A broadcast probe lost is lost to every recorder at once.
lossy() {  # lossy NAMESPACE MATCH: drops every tenth datagram that MATCH names coming into NAMESPACE
  ip netns exec "$1" nft -f - <<EOF
table inet lossy {
  chain in {
    type filter hook input priority 0; policy accept;
    $2 numgen inc mod 10 == 9 counter drop
  }
}
EOF
}
lossy "$NS_A" "udp dport 62976" || { fail "nft takes the LAN's rule"; check_summary; exit; }
lossy "$NS_WS" "udp sport 62976" || { fail "nft takes the workstation's rule"; check_summary; exit; }

expected=$(jq -r '.[].mac' "$work/fleet.json" | sort)
for n in $(seq "$SEARCHES"); do
  ws "$VEXOR_CLI" --interface "$WS_A_ADDR" search --search-ms 1500 --format json >"$work/search-$n.json" \
    2>"$work/search-$n.err"
  status=$?
  check "search $n exits 0" 0 "$status"
  [ "$status" -eq 0 ] || cat "$work/search-$n.err"
  check "search $n lists each of the $RECORDERS recorders once" "$expected" \
    "$(jq -r '.[].mac' "$work/search-$n.json" 2>/dev/null | sort)"
done

# A watch through the same link over several searches: every recorder appears, none is called
# gone, since nothing moved (a search that misses one is not a departure).
ws timeout --preserve-status -s INT 16 "$VEXOR_CLI" --interface "$WS_A_ADDR" --search-ms 1500 watch --interval 3 --format jsonl \
  >"$work/watch.jsonl" 2>"$work/watch.err"
check "the watch ends with 0 on Ctrl-C" 0 $?
check "the watch: each recorder appeared once" "$expected" \
  "$(jq -r 'select(.event == "appeared") | .device.mac' "$work/watch.jsonl" | sort)"
check "the watch: nothing gone or changed" "" "$(jq -c 'select(.event != "appeared")' "$work/watch.jsonl")"

# The loss was real in both directions (a test on a lossless link would prove nothing).
dropped() { ip netns exec "$1" nft -j list chain inet lossy in | jq '[.nftables[].rule.expr[]?.counter.packets // empty] | add'; }
probesDropped=$(dropped "$NS_A")
repliesDropped=$(dropped "$NS_WS")
echo "dropped: $probesDropped probes, $repliesDropped replies"
check "some probes were lost" true "$([ "${probesDropped:-0}" -gt 0 ] && echo true || echo false)"
check "some replies were lost" true "$([ "${repliesDropped:-0}" -gt 0 ] && echo true || echo false)"
check_summary
