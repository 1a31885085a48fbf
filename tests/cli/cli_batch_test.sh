#!/usr/bin/env bash
# vexor-cli batch against vexor-sim on loopback (nothing leaves the machine): --failed-plan is
# opened before anything is sent and keeps every line as the user wrote it; batch acts only on
# the recorders that search lists unless --all; a recorder that turns up at a new address makes
# that line a conflict.
#   cli_batch_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"
journal=$(journal_path)

mac() { printf '02:4e:7a:18:00:%02x' "$1"; }
cat >"$work/fleet.json" <<JSON
[
  {"name": "Gate NVR", "mac": "$(mac 1)", "ip": "10.62.0.21", "netmask": "255.255.255.0", "gateway": "10.62.0.1", "protocolVersion": 1},
  {"name": "Dock NVR", "mac": "$(mac 2)", "ip": "10.62.0.22", "netmask": "255.255.255.0", "gateway": "10.62.0.1", "protocolVersion": 3},
  {"name": "Late NVR", "mac": "$(mac 3)", "ip": "10.62.0.40", "netmask": "255.255.255.0", "gateway": "10.62.0.1", "behaviour": "latecomer"},
  {"name": "Camera", "model": "CAM-100", "mac": "$(mac 5)", "ip": "10.62.0.30", "netmask": "255.255.255.0", "gateway": "10.62.0.1"}
]
JSON
start_loopback_sim "$sim" "$work/fleet.json" "$work/sim.log" || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)
requests() { grep -cE " (login|set-network) v" "$work/sim.log"; }
probes() { grep -c " probe v" "$work/sim.log"; }

# Lines with problems, each written its own way: a MAC mistyped with blanks around the address,
# quoted fields, a broadcast address, a fifth field, a quote left open.
cat >"$work/plan.csv" <<CSV
mac,ip,netmask,gateway
$(mac 1),10.62.0.51,255.255.255.0,10.62.0.1
02:4e:7a:zz:00:02 , 10.62.0.52 ,255.255.255.0,10.62.0.1
"$(mac 2)","10.62.0.127",255.255.255.128,""
$(mac 2),10.62.0.52,255.255.255.0,10.62.0.1,"gate, north"
"$(mac 2),10.62.0.53,255.255.255.0,
CSV
problems="mac,ip,netmask,gateway
02:4e:7a:zz:00:02,10.62.0.52,255.255.255.0,10.62.0.1
$(mac 2),10.62.0.127,255.255.255.128,
$(mac 2),10.62.0.52,255.255.255.0,10.62.0.1,\"gate, north\"
\"$(mac 2),10.62.0.53,255.255.255.0,"

# A failed plan that cannot be written stops the command before it searches or sends.
mkdir "$work/folder"
before="$(probes) $(requests)"
for path in "$work/no/such/folder/failed.csv" "$work/folder"; do
  "$cli" "${loopback[@]}" batch "$work/plan.csv" --skip-bad --failed-plan "$path" </dev/null >"$work/out" 2>"$work/err"
  check "--failed-plan $path: exit 2" 2 $?
  check "--failed-plan $path: said" 1 "$(grep -c "^vexor-cli: cannot write the failed lines to $path: .*; nothing was sent$" "$work/err")"
  check "--failed-plan $path: nothing on standard output" "" "$(cat "$work/out")"
done
check "bad --failed-plan: nothing searched or sent" "$before" "$(probes) $(requests)"

# The dry run writes the lines with problems, the plan with problems every line, as written.
"$cli" "${loopback[@]}" batch "$work/plan.csv" --dry-run --failed-plan "$work/dry.csv" </dev/null >/dev/null 2>&1
check "dry run with problems: exit 2" 2 $?
check "dry run: the problem lines as written" "$problems" "$(cat "$work/dry.csv")"
"$cli" "${loopback[@]}" batch "$work/plan.csv" --failed-plan "$work/held.csv" </dev/null >/dev/null 2>&1
check "plan with problems: exit 2" 2 $?
check "plan with problems: every line, as written" "$(head -1 <<<"$problems")
$(mac 1),10.62.0.51,255.255.255.0,10.62.0.1
$(tail -n +2 <<<"$problems")" "$(cat "$work/held.csv")"
check "problems: nothing sent" "${before#* }" "$(requests)"

# A recorder switched on while the run settles answers at a line's new address: that line is a
# conflict (exit 9, in the failed plan); the other line is verified. (The latecomer answers no
# search before the first change: this one.)
cat >"$work/late.csv" <<CSV
mac,ip,netmask,gateway
$(mac 1),10.62.0.40,255.255.255.0,10.62.0.1
$(mac 2),10.62.0.42,255.255.255.0,10.62.0.1
CSV
"$cli" "${loopback[@]}" batch "$work/late.csv" --settle-ms 300 --format json --failed-plan "$work/late-failed.csv" \
  </dev/null >"$work/late.json" 2>"$work/late.err"
check "conflict: exit 9" 9 $?
check "conflict: the results" "conflict verified" "$(jq -r '[.[].result] | join(" ")' "$work/late.json")"
check "conflict: the other device named" 1 "$(jq -r '.[0].reason' "$work/late.json" | grep -c "devices answer at 10.62.0.40: .*$(mac 3)")"
check "conflict: in the failed plan" "mac,ip,netmask,gateway
$(mac 1),10.62.0.40,255.255.255.0,10.62.0.1" "$(cat "$work/late-failed.csv")"
check "conflict: summary" "vexor-cli: 1 of 2 lines did not end verified" "$(grep -v '^Whether' "$work/late.err")"
check "conflict: journaled" "conflict verified" \
  "$(jq -r 'select(.event == "conflict" or .event == "verified") | .event' "$journal" | tr '\n' ' ' | sed 's/ $//')"

# Only the recorders that search lists, unless --all.
printf 'mac,ip,netmask,gateway\n%s,10.62.0.35,255.255.255.0,10.62.0.1\n' "$(mac 5)" >"$work/camera.csv"
"$cli" "${loopback[@]}" batch "$work/camera.csv" --dry-run --format json </dev/null >"$work/camera.json" 2>/dev/null
check "a camera in the plan: exit 2" 2 $?
check "a camera in the plan: not listed" "problem|not a listed recorder: its model 'CAM-100' is not of the VXR range; add --all to use it anyway" \
  "$(jq -r '.[0] | "\(.result)|\(.reason)"' "$work/camera.json")"
"$cli" "${loopback[@]}" batch "$work/camera.csv" --all --settle-ms 300 --format json </dev/null >"$work/camera.json" 2>/dev/null
check "a camera with --all: exit 0" 0 $?
check "a camera with --all: verified" verified "$(jq -r '.[0].result' "$work/camera.json")"

# Comments may stand before the header; a header of another shape is quoted beside the one expected.
printf '# site B\n\n# second floor\nmac,ip,netmask,gateway\n%s,10.62.0.51,255.255.255.0,10.62.0.1\n' "$(mac 1)" \
  >"$work/commented.csv"
"$cli" "${loopback[@]}" batch "$work/commented.csv" --dry-run --format json </dev/null >"$work/commented.json" 2>/dev/null
check "comments before the header: the dry run reads the plan" "0 5 ready" \
  "$? $(jq -r '.[0] | "\(.line) \(.result)"' "$work/commented.json")"
printf '# site B\nmac;ip;netmask;gateway\n' >"$work/semicolons.csv"
"$cli" "${loopback[@]}" batch "$work/semicolons.csv" --dry-run </dev/null >/dev/null 2>"$work/err"
check "a header of another shape: exit 2" 2 $?
check "a header of another shape: what was read and what was expected" \
  "vexor-cli: $work/semicolons.csv: line 2 must be the header mac,ip,netmask,gateway, not 'mac;ip;netmask;gateway'" \
  "$(cat "$work/err")"

check_summary
