#!/usr/bin/env bash
# vexor-cli.exe of the Windows release, under Wine in the workstation namespace of the namespace
# test network, against the Linux simulator on two LANs: it searches both links (a recorder in
# a foreign subnet that answers only by broadcast, one reachable through both links), changes a
# version-1 and a version-3 recorder and verifies both, is stopped by Ctrl-C in a third change,
# and journals the changes.
#   cli_netns_test.sh VEXOR_CLI_EXE VEXOR_SIM
# VEXOR_CLI_EXE lies in the unpacked release folder, whose DLLs it must find by itself.
set -uo pipefail
VEXOR_CLI_EXE=$(realpath "$1")
VEXOR_SIM=$2
here=$(cd "$(dirname "$0")" && pwd)
netns="$here/../netns"
source "$netns/topology.sh"
topology_require_root
command -v wine >/dev/null || { echo "FAIL wine is missing: run scripts/setup.sh" >&2; exit 1; }
topology_up
work=$(mktemp -d)
# Wine opens sockets in its wineserver, so the program's prefix gets a server of its own, started
# inside the workstation namespace; the default prefix's server may run outside it.
export WINEPREFIX="$work/wine" WINEDEBUG=-all
stop_wine() { ws wineserver -k 2>/dev/null; }
trap 'stop_wine; topology_down; rm -rf "$work"' EXIT

topology_sim "$NS_A" "$netns/fleet_lan_a.json" "$work/sim-a.log" || exit 1
topology_sim "$NS_B" "$netns/fleet_lan_b.json" "$work/sim-b.log" || exit 1
source "$here/../support/check.sh"

ws wine wineboot -i >"$work/wineboot.log" 2>&1 || { echo "FAIL the Wine prefix could not be made:"; cat "$work/wineboot.log"; exit 1; }
cli() { ws wine "$VEXOR_CLI_EXE" "$@"; }

pairs() { jq -r '.[] | "\(.mac)=\(.ip)@\(.localAddress)"' "$1" | sort | tr '\n' ' '; }

cli interfaces >"$work/interfaces.txt" 2>&1
check "interfaces exits 0" 0 $?
check "both links are listed by their addresses" "10.77.1.1 10.77.2.1" \
  "$(grep -oE '10\.77\.[12]\.1\b' "$work/interfaces.txt" | sort -u | tr '\n' ' ' | sed 's/ $//')"

cli search --format json >"$work/all.json" 2>"$work/all.err"
check "search exits 0" 0 $?
check "search lists each recorder once, through its own link, the foreign subnet too" \
  "02:4e:7a:0a:00:01=10.77.1.10@10.77.1.1 02:4e:7a:0a:00:03=10.77.1.11@10.77.1.1 02:4e:7a:0a:00:04=10.77.1.12@10.77.1.1 02:4e:7a:0a:00:05=10.77.1.13@10.77.1.1 02:4e:7a:0a:00:06=10.77.1.14@10.77.1.1 02:4e:7a:0a:00:07=10.77.1.15@10.77.1.1 02:4e:7a:0a:00:ff=10.77.1.20@10.77.1.1 02:4e:7a:0b:00:01=192.168.77.5@10.77.2.1 " \
  "$(pairs "$work/all.json")"
check "protocol versions" "1 3" "$(jq -r '[.[].protocolVersion] | unique | map(tostring) | join(" ")' "$work/all.json")"

# A version-1 and a version-3 recorder, each waited for and seen again at its new address. The
# wait is shortened; the Linux tests keep the recorders' full 20 s.
cli set 10.77.1.10 --ip 10.77.1.50 --netmask 255.255.255.0 --gateway 10.77.1.1 --settle-ms 3000 \
  </dev/null >"$work/v1.out" 2>"$work/v1.err"
check "v1 recorder changed and verified" 0 $?
check "its report" "Lobby A now answers at 10.77.1.50" "$(tr -d '\r' <"$work/v1.out")"
cli set 02:4E:7A:0A:00:03 --ip 10.77.1.51 --netmask 255.255.0.0 --settle-ms 3000 \
  </dev/null >"$work/v3.out" 2>"$work/v3.err"
check "v3 recorder changed and verified" 0 $?
check "its report" "Office A now answers at 10.77.1.51" "$(tr -d '\r' <"$work/v3.out")"
grep -q "02:4e:7a:0a:00:01 set-network .*accepted, now 10.77.1.50 " "$work/sim-a.log"
check "the simulator took the v1 change" 0 $?
grep -q "02:4e:7a:0a:00:03 set-network .*accepted, now 10.77.1.51 " "$work/sim-a.log"
check "the simulator took the v3 change" 0 $?

# Ctrl-C while the change settles (Wine hands SIGINT to the console program as Ctrl-C): the
# report, exit 130 as on Linux, and the journal says the change was interrupted.
cli set 10.77.1.20 --ip 10.77.1.57 --netmask 255.255.255.0 --settle-ms 20000 \
  </dev/null >"$work/int.out" 2>"$work/int.err" &
setter=$!
for _ in $(seq 100); do
  grep -q "02:4e:7a:0a:00:ff set-network .*accepted" "$work/sim-a.log" "$work/sim-b.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5
pkill -INT -f 'vexor-cli\.exe set 10\.77\.1\.20 '
wait $setter
check "Ctrl-C during the wait ends with 130" 130 $?
check "its report" "vexor-cli: Interrupted: the recorder accepted the new settings, which were not verified.|vexor-cli: stopped by SIGINT" \
  "$(tr -d '\r' <"$work/int.err" | grep -v '^vexor-cli: note:' | paste -sd '|')"

cli search --format json >"$work/after.json" 2>/dev/null
check "a new search finds both at their new addresses" "10.77.1.50 10.77.1.51" \
  "$(jq -r '[.[] | select(.mac == "02:4e:7a:0a:00:01" or .mac == "02:4e:7a:0a:00:03") | .ip] | sort | join(" ")' "$work/after.json")"

# The journal lies in the user's application data of the Wine prefix, as on Windows.
cli journal --format jsonl >"$work/journal.jsonl" 2>"$work/journal.err"
check "journal exits 0" 0 $?
check "the journal holds both changes, verified" "02:4e:7a:0a:00:01 02:4e:7a:0a:00:03" \
  "$(tr -d '\r' <"$work/journal.jsonl" | jq -r 'select(.event == "verified") | .mac' | sort | tr '\n' ' ' | sed 's/ $//')"
check "the journal says the interrupted change was not verified" interrupted \
  "$(tr -d '\r' <"$work/journal.jsonl" | jq -r 'select(.mac == "02:4e:7a:0a:00:ff") | .event' | tail -n 1)"
journal_file=$(find "$WINEPREFIX/drive_c/users" -name 'journal*.jsonl' -path '*AppData*' 2>/dev/null | head -1)
check "the journal file is in AppData" yes "$([ -n "$journal_file" ] && echo yes || echo "no (${journal_file:-none})")"

check_summary
