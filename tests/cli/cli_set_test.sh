#!/usr/bin/env bash
# vexor-cli set and open against vexor-sim on loopback (nothing leaves the machine): the
# recorder named exactly, by MAC in any of its forms; an address that two recorders share
# named by neither; input refused before any search; a recorder that does not answer; the
# prompt of a terminal user who gave --user.
#   cli_set_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"

start_loopback_sim "$sim" "$here/fleet_set.json" "$work/sim.log" || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback="--interface 127.0.0.1 --target 127.0.0.1 --port $sim_port --search-ms 1000"

requests() { grep -cE " (login|set-network) v" "$work/sim.log"; }
probes() { grep -c " probe v" "$work/sim.log"; }

# Each row: expected exit code, expected stderr (exact), arguments; the rows that must send
# nothing are checked against the simulator's log.
while IFS='|' read -r code message args; do
  [ -z "$code" ] && continue
  before=$(requests)
  # shellcheck disable=SC2086
  "$cli" $loopback $args </dev/null >"$work/out" 2>"$work/err"
  check "exit $code: $args" "$code" "$?"
  check "message: $args" "$message" "$(tr '\r' '\n' <"$work/err" | grep -v '^ *$')"
  check "nothing sent: $args" "$before" "$(requests)"
done <<'ROWS'
2|vexor-cli: 2 recorders answer at 192.168.0.100: 02:4e:7a:0e:00:01 02:4e:7a:0e:00:02; name one by its hardware address|set 192.168.0.100 --ip 192.168.0.50 --netmask 255.255.255.0
2|vexor-cli: 2 recorders answer at 192.168.0.100: 02:4e:7a:0e:00:01 02:4e:7a:0e:00:02; name one by its hardware address|open 192.168.0.100
3|vexor-cli: Device not found: 192.168.0.105 (it is not a recorder of the VXR range; add --all to use it anyway)|set 192.168.0.105 --ip 192.168.0.55 --netmask 255.255.255.0
3|vexor-cli: Device not found: 02:4e:7a:0e:00:99|set 02:4e:7a:0e:00:99 --dhcp
2|vexor-cli: Invalid Gateway! 192.168.0.1 is outside 10.1.2.0/24 (the recorder's current gateway, kept without --gateway; give --gateway)|set 02:4e:7a:0e:00:04 --ip 10.1.2.3 --netmask 255.255.255.0
ROWS

# A link where nothing answers: set and open first explain the empty search on each
# interface exactly as search does, then keep their "not found" and its exit code.
printf '[]\n' >"$work/nobody.json"
start_loopback_sim "$sim" "$work/nobody.json" "$work/nobody.log" || exit 1
silent="--interface 127.0.0.1 --target 127.0.0.1 --port $sim_port --search-ms 1000"
# shellcheck disable=SC2086
"$cli" $silent search </dev/null >/dev/null 2>"$work/search.err"
check "empty search: explained" "No recorder found.
  lo 127.0.0.1: 10 probes sent, no reply: no recorder on this link, or a firewall drops the replies
    (UDP from port $sim_port)" "$(cat "$work/search.err")"
for command in "set 02:4e:7a:0e:00:01 --dhcp" "open 02:4e:7a:0e:00:01"; do
  # shellcheck disable=SC2086
  "$cli" $silent $command </dev/null >/dev/null 2>"$work/err"
  check "$command, empty search: exit 3" 3 $?
  check "$command, empty search: the search's explanation, then not found" \
    "$(cat "$work/search.err")
vexor-cli: Device not found: 02:4e:7a:0e:00:01" "$(tr '\r' '\n' <"$work/err" | grep -v '^ *$')"
done

# The recorder's own settings again: nothing to change, nothing sent, exit 0, with or without
# the gateway it keeps.
for gateway in "--gateway 192.168.0.1" ""; do
  before=$(requests)
  # shellcheck disable=SC2086
  "$cli" $loopback set 02:4e:7a:0e:00:03 --ip 192.168.0.103 --netmask 255.255.255.0 $gateway </dev/null \
    >"$work/out" 2>"$work/err"
  check "same settings ${gateway:-(gateway kept)}: exit 0, said, nothing sent" \
    "0 Both already answers at 192.168.0.103 with netmask 255.255.255.0 and gateway 192.168.0.1: nothing to change, nothing was sent  $before" \
    "$? $(cat "$work/out") $(cat "$work/err") $(requests)"
done

# Refused before any search: nothing is even probed.
before=$(probes)
"$cli" $loopback set 02:4e:7a:0e:00:01 --dhcp --user "$(printf 'u%.0s' $(seq 49))" </dev/null 2>"$work/err"
check "too-long user name: exit 2" 2 $?
check "too-long user name: message" "vexor-cli: The user name is too long (at most 48 bytes)." "$(cat "$work/err")"
printf '' | "$cli" $loopback set 02:4e:7a:0e:00:01 --dhcp --password-stdin 2>"$work/err"
check "empty --password-stdin: exit 2" 2 $?
check "empty --password-stdin: message" "vexor-cli: --password-stdin read no password" "$(cat "$work/err")"
check "neither searched" "$before" "$(probes)"

# The factory twins, each named by its MAC in another form: the one named is the one changed.
"$cli" $loopback set 024E7A0E0002 --ip 192.168.0.52 --netmask 255.255.255.0 --settle-ms 200 </dev/null \
  >"$work/out" 2>"$work/err"
check "twin by bare MAC: exit 0" 0 $?
check "twin by bare MAC: verified" "Factory two now answers at 192.168.0.52" "$(cat "$work/out")"
"$cli" $loopback search --all --format json >"$work/after.json" 2>/dev/null
check "only the named twin moved" "02:4e:7a:0e:00:01=192.168.0.100 02:4e:7a:0e:00:02=192.168.0.52" \
  "$(jq -r '.[] | select(.mac|test("0e:00:0[12]")) | "\(.mac)=\(.ip)"' "$work/after.json" | sort | tr '\n' ' ' | sed 's/ $//')"

# --all reaches the camera; a recorder that does not answer is reported as such (7), not as
# a refused login.
"$cli" $loopback set 02:4e:7a:0e:00:05 --all --dhcp --no-wait </dev/null >/dev/null 2>&1
check "--all: the camera takes DHCP" 0 $?
"$cli" $loopback set 02:4e:7a:0e:00:04 --dhcp --no-wait </dev/null >/dev/null 2>"$work/err"
check "silent recorder: exit 7" 7 $?
check "silent recorder: message" "vexor-cli: The recorder did not answer." "$(cat "$work/err")"

# At a terminal with --user, the prompt asks for the password only; the recorder that answers
# both probes is driven with version 3.
if command -v script >/dev/null; then
  (sleep 5; printf 'right\n'; sleep 2) |
    timeout 30 script -qec "$cli $loopback set 02-4E-7A-0E-00-03 --user admin --ip 192.168.0.53 \
      --netmask 255.255.255.0 --settle-ms 200" /dev/null >"$work/tty" 2>&1
  check "prompted change: exit 0" 0 $?
  tr '\r' '\n' <"$work/tty" >"$work/tty.txt"
  check "asks for the password of the given user" 1 "$(grep -c '^Password for admin: ' "$work/tty.txt")"
  check "never asks for a user name" 0 "$(grep -c 'User name' "$work/tty.txt")"
  check "verified" 1 "$(grep -c '^Both now answers at 192.168.0.53' "$work/tty.txt")"
  check "both versions: driven with v3 only" "0 3" \
    "$(grep '0e:00:03 ' "$work/sim.log" | grep -cE '(login|set-network) v1') $(grep '0e:00:03 ' "$work/sim.log" | grep -cE '(login|set-network) v3')"
else
  echo "skip: no script(1) for a terminal"
fi

# What the address check could not check is said before anything is sent, not after the wait.
# (Loopback has no subnet the new address lies in.)
env --default-signal=TERM "$cli" $loopback set 02:4e:7a:0e:00:05 --all --ip 192.168.0.65 --netmask 255.255.255.0 \
  --settle-ms 600000 </dev/null >/dev/null 2>"$work/note.err" &
setter=$!
for _ in $(seq 100); do
  grep -q '^vexor-cli: note: ' "$work/note.err" && break
  sleep 0.1
done
kill -0 "$setter" 2>/dev/null && running=running || running=ended
check "the note, said while the change still runs" \
  "running vexor-cli: note: not checked on the link: no interface of this machine is in its subnet" \
  "$running $(head -1 "$work/note.err")"
kill -TERM "$setter"
wait "$setter"
check "the note, said once" 1 "$(grep -c 'note: ' "$work/note.err")"

# A journal that takes no more lines (a full disk) once it is open: the change stops before
# anything is sent, with the input-refused code, as a journal that cannot be opened does.
journal=$(journal_path)
mkdir -p "$(dirname "$journal")"
mv "$journal" "$work/journal.kept" 2>/dev/null
ln -s /dev/full "$journal"
before=$(requests)
# shellcheck disable=SC2086
"$cli" $loopback set 02:4e:7a:0e:00:04 --ip 192.168.0.54 --netmask 255.255.255.0 </dev/null >/dev/null 2>"$work/full.err"
check "journal full: exit 2" 2 $?
check "journal full: said" 1 "$(grep -c '^vexor-cli: Nothing was sent: cannot write the journal .*No space left on device\.$' "$work/full.err")"
check "journal full: nothing sent" "$before" "$(requests)"
rm -f "$journal"
mv "$work/journal.kept" "$journal" 2>/dev/null

grep -q right "$work/sim.log" && fail "a password reached the simulator's log"
check_summary
