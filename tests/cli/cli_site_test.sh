#!/usr/bin/env bash
# vexor-cli inventory and diff against vexor-sim on loopback (nothing leaves the machine): a
# record of the site before and after a change that went through and one that was refused,
# the difference of the two, and what is no record.
#   cli_site_test.sh VEXOR_CLI VEXOR_SIM SCHEMA
cli=$1
sim=$2
schema=$3
source "$(dirname "$0")/../support/preamble.sh"

start_loopback_sim "$sim" "$here/fleet_site.json" "$work/sim.log" --quiet || exit 1
loopback=(--interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000)

start=$(date -u +%Y-%m-%dT%H:%M:%SZ)
"$cli" "${loopback[@]}" inventory --site "North hall" --note "Rack 2" --output "$work/before.json" </dev/null \
  2>"$work/err"
check "inventory: exit 0" 0 $?
check "inventory: the record is valid" valid "$(schema_valid "$schema" "$work/before.json")"
check "inventory: every device, recorders listed" "4 3 North hall" \
  "$(jq -r '"\(.recorders | length) \([.recorders[] | select(.listed)] | length) \(.site.name)"' "$work/before.json")"
check "inventory: no change in its own period" 0 "$(jq '.changes | length' "$work/before.json")"

# One change goes through, one is refused (wrong login, no terminal to ask on).
"$cli" "${loopback[@]}" set 02:4e:7a:0f:00:01 --ip 192.168.0.151 --netmask 255.255.255.0 --settle-ms 200 \
  </dev/null >/dev/null 2>&1
check "set: verified" 0 $?
"$cli" "${loopback[@]}" set 02:4e:7a:0f:00:03 --ip 192.168.0.153 --netmask 255.255.255.0 --settle-ms 200 \
  </dev/null >/dev/null 2>&1
check "set: refused login" 5 $?

"$cli" "${loopback[@]}" inventory --since "$start" --output "$work/after.json" </dev/null 2>/dev/null
check "second inventory: valid" valid "$(schema_valid "$schema" "$work/after.json")"
check "second inventory: the changes of the period, by recorder" \
  "02:4e:7a:0f:00:01 verified|02:4e:7a:0f:00:03 refused" \
  "$(jq -r '[.changes | group_by(.mac)[] | "\(.[0].mac) \(.[-1].event)"] | join("|")' "$work/after.json")"

"$cli" diff "$work/before.json" "$work/after.json" --format json >"$work/diff.json" 2>"$work/err"
check "diff: exit 1 when something differs" 1 $?
check "diff: exactly the changed recorder and field" \
  '[{"mac":"02:4e:7a:0f:00:01","change":"changed","name":"Front door","fields":{"ip":["192.168.0.101","192.168.0.151"]}}]' \
  "$(jq -c . "$work/diff.json")"
"$cli" diff "$work/before.json" "$work/after.json" >"$work/diff.txt"
check "diff table: the field line and the count" "2" \
  "$(grep -c -e '^changed  02:4e:7a:0f:00:01  Front door  ip     192.168.0.101  192.168.0.151$' \
    -e '^1 difference, 3 unchanged$' "$work/diff.txt")"
# A comparison that cannot be written has its own exit code: 1 would read as "they differ".
for pair in "before.json after.json" "after.json after.json"; do
  read -r older newer <<<"$pair"
  "$cli" diff "$work/$older" "$work/$newer" >/dev/full 2>"$work/err"
  check "diff $pair to a full device: exit 10, said" \
    "10 vexor-cli: cannot write the output: No space left on device" "$? $(cat "$work/err")"
done
"$cli" diff "$work/after.json" "$work/after.json" >"$work/same.txt"
check "diff of a record with itself: exit 0" "0 0 differences, 4 unchanged" "$? $(cat "$work/same.txt")"
# Without NEW, a fresh search is the newer side.
"$cli" "${loopback[@]}" diff "$work/before.json" --format json >"$work/fresh.json" </dev/null 2>/dev/null
check "diff against a fresh search" "1 02:4e:7a:0f:00:01" "$? $(jq -r '.[].mac' "$work/fresh.json")"

# Added and missing: a record edited as if a recorder left and another came.
jq '.recorders |= map(select(.mac != "02:4e:7a:0f:00:02"))' "$work/after.json" >"$work/gone.json"
"$cli" diff "$work/gone.json" "$work/after.json" --format json >"$work/added.json"
check "diff: added" "1 added 02:4e:7a:0f:00:02" "$? $(jq -r '.[] | "\(.change) \(.mac)"' "$work/added.json")"
"$cli" diff "$work/after.json" "$work/gone.json" --format json >"$work/missing.json"
check "diff: missing" "1 missing 02:4e:7a:0f:00:02" "$? $(jq -r '.[] | "\(.change) \(.mac)"' "$work/missing.json")"

# What is no record: the reason named, exit 2.
echo '{"schema": 7, "recorders": []}' >"$work/newer.json"
echo 'mac,ip' >"$work/plan.csv"
: >"$work/empty.json"
jq '.recorders += [.recorders[0]]' "$work/after.json" >"$work/twice.json"
while IFS='|' read -r name file reason; do
  "$cli" diff "$file" "$work/after.json" >/dev/null 2>"$work/err"
  check "diff refuses $name" "2 1" "$? $(grep -c -F "$reason" "$work/err")"
done <<EOF2
a newer schema|$work/newer.json|written in schema 7, newer than this program reads (1)
a CSV file|$work/plan.csv|not JSON
a missing file|$work/nothing.json|cannot read $work/nothing.json
an empty file|$work/empty.json|$work/empty.json: empty: not a site snapshot
a recorder listed twice|$work/twice.json|recorder 5 repeats the hardware address $(jq -r '.recorders[0].mac' "$work/after.json") of recorder 1
EOF2

# The handover report: self-contained, the hostile name as text.
"$cli" "${loopback[@]}" inventory --format html --site "<b>North</b>" --output "$work/report.html" </dev/null 2>/dev/null
check "html: no script, the name escaped, every recorder" "0 1 3" \
  "$(grep -c '<script' "$work/report.html") $(grep -c '&lt;script&gt;alert(1)&lt;/script&gt;' "$work/report.html") \
$(grep -o '>02:4e:7a:0f:00:0[0-9]<' "$work/report.html" | sort -u | wc -l)"
"$cli" "${loopback[@]}" inventory --format csv </dev/null >"$work/site.csv" 2>/dev/null
check "csv: a header and every device" 5 "$(wc -l <"$work/site.csv")"
# An output that cannot be written is an error, and no cut file is left.
"$cli" "${loopback[@]}" inventory --output "$work/no/such/folder/site.json" </dev/null >/dev/null 2>"$work/err"
check "unwritable output: exit 2, the file named" "2 1" "$? $(grep -c "cannot write $work/no/such/folder/site.json" "$work/err")"

check_summary
