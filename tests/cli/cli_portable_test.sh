#!/usr/bin/env bash
# A portable copy of vexor-cli (vexor-portable.ini beside it, as on an installer's USB stick)
# reads its settings and writes its journal beside itself, never in the user's folders; the same
# copy without the file uses the user's folders. Against vexor-sim on loopback.
#   cli_portable_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"

start_loopback_sim "$sim" "$here/fleet_set.json" "$work/sim.log" || exit 1
loopback="--interface 127.0.0.1 --target 127.0.0.1 --port $sim_port --search-ms 1000"

# The user's settings hold a login the recorder refuses; the stick's the one it takes.
mkdir -p "$work/config/Vexor" "$work/stick/Vexor"
printf '[General]\nDefaultLoginPassword=wrong\n' >"$work/config/Vexor/Vexor Utility.conf"
printf '[General]\nDefaultLoginPassword=right\n' >"$work/stick/Vexor/Vexor Utility.ini"
cp "$cli" "$work/stick/vexor-cli"
user_journal=$(journal_path)
stick_journal="$work/stick/journal.jsonl"
change="set 02:4e:7a:0e:00:03 --ip 192.168.0.53 --netmask 255.255.255.0 --settle-ms 200"

# shellcheck disable=SC2086
"$work/stick/vexor-cli" $loopback $change </dev/null >"$work/out" 2>"$work/err"
check "not portable: the user's login is refused" 1 "$(grep -c 'refused' "$work/err")"
check "not portable: journal in the user's data folder" 1 "$(grep -c '"event":"planned"' "$user_journal")"
check "not portable: nothing beside the program" no "$([ -e "$stick_journal" ] && echo yes || echo no)"

: >"$work/stick/vexor-portable.ini"
before=$(wc -l <"$user_journal")
# shellcheck disable=SC2086
"$work/stick/vexor-cli" $loopback $change </dev/null >"$work/out" 2>"$work/err"
check "portable: the stick's login is taken" 0 $?
check "portable: verified" 1 "$(grep -c '^Both now answers at 192.168.0.53' "$work/out")"
check "portable: journal beside the program" 1 "$(grep -c '"event":"verified"' "$stick_journal")"
check "portable: nothing more in the user's journal" "$before" "$(wc -l <"$user_journal")"
"$work/stick/vexor-cli" journal >"$work/journal" 2>&1
check "portable: journal command reads the stick's" 1 "$(grep -c 'verified' "$work/journal")"

check_summary
