#!/usr/bin/env bash
# vexor-cli batch on a LAN of 54 simulated recorders of both versions: 40 at one factory
# address in a foreign subnet (reached by broadcast and their MAC), 14 in the workstation's
# subnet (by unicast), among them a silent one, one that refuses new settings, three behind a
# password that only a person knows, one behind a password nobody gives, and plan lines that
# collide with a recorder that keeps its address, a host on the link, the workstation itself,
# each other, swap addresses, or name no recorder. Every line's result is checked against what the simulator
# received and what a search shows afterwards; the failed lines are then run again alone at a
# terminal, where one question answers every recorder that refused the same login.
#   batch_netns_test.sh VEXOR_CLI VEXOR_SIM
VEXOR_CLI=$1
VEXOR_SIM=$2
source "$(dirname "$0")/../support/preamble.sh"
source "$here/topology.sh"
topology_up
at_exit 'exec 7>&- 2>/dev/null'
# The simulated recorders answer at once: each search listens one second, not the protocol's three.
cli() { ip netns exec "$NS_WS" "$VEXOR_CLI" --interface "$WS_A_ADDR" --search-ms 1000 "$@"; }

twin() { printf '02:4e:7a:1f:00:%02x' "$1"; }  # factory twin k, 1..40, all at 192.168.0.100
own() { printf '02:4e:7a:1a:00:%02x' "$1"; }   # recorder k of the subnet, 1..14, at 10.77.1.(9+k)

# The fleet: every device of the file format's defaults but these keys.
{
  for k in $(seq 40); do
    extra=
    case $k in
      5) extra=', "behaviour": "silent"' ;;
      6 | 7 | 8) extra=', "password": "Zz-typed"' ;;
      9) extra=', "password": "Other-9"' ;;
    esac
    version=$((k % 2 == 0 ? 3 : 1))
    [ "$k" = 10 ] && version=0
    printf '{"name": "Twin %d", "mac": "%s", "ip": "192.168.0.100", "gateway": "192.168.0.1", "broadcast": true, "protocolVersion": %d%s}\n' \
      "$k" "$(twin "$k")" "$version" "$extra"
  done
  for k in $(seq 14); do
    extra=
    [ "$k" = 3 ] && extra=', "behaviour": "refuse"'
    printf '{"name": "Own %d", "mac": "%s", "ip": "10.77.1.%d", "netmask": "255.255.255.0", "gateway": "10.77.1.1", "protocolVersion": %d%s}\n' \
      "$k" "$(own "$k")" $((9 + k)) $((k % 2 == 0 ? 3 : 1)) "$extra"
  done
} | jq -s . >"$work/fleet.json"

# The recorders of the workstation's subnet answer at their own addresses, each with its MAC
# (topology_sim); 10.77.1.200 is a host on the link that is no recorder.
ip -n "$NS_A" addr add 10.77.1.200/32 dev "vxa${TOPO_ID}l"
topology_sim "$NS_A" "$work/fleet.json" "$work/sim.log" || exit 1

# The plan, and what each line must end with (verified unless listed).
declare -A want reason
{
  echo "mac,ip,netmask,gateway"
  for k in $(seq 40); do
    case $k in
      11) echo "$(twin $k),dhcp,," ;;
      12) echo "$(twin $k),10.77.1.$((100 + k)),255.255.255.0," ;;
      13) echo "$(twin $k),10.77.1.$((100 + k)),255.255.0.0,10.77.0.1" ;;
      20) echo "$(twin $k),10.77.1.23,255.255.255.0,10.77.1.1" ;;
      21) echo "$(twin $k),10.77.1.200,255.255.255.0,10.77.1.1" ;;
      22 | 23) echo "$(twin $k),10.77.1.222,255.255.255.0,10.77.1.1" ;;
      24) echo "$(twin $k),10.77.1.1,255.255.255.0," ;;
      25) echo "$(twin $k),10.77.1.125,255.255.255.0,10.77.2.1" ;;
      *) echo "$(twin $k),10.77.1.$((100 + k)),255.255.255.0,10.77.1.1" ;;
    esac
  done
  # Two recorders swap their addresses, which no order of sending can do; recorder 14 keeps its own
  # and is not in the plan.
  echo "$(own 1),10.77.1.11,255.255.255.0,10.77.1.1"
  echo "$(own 2),10.77.1.10,255.255.255.0,10.77.1.1"
  for k in $(seq 3 13); do echo "$(own "$k"),10.77.1.$((150 + k)),255.255.255.0,10.77.1.1"; done
  echo "02:4e:7a:1f:00:ff,10.77.1.99,255.255.255.0,10.77.1.1"
} >"$work/plan.csv"
want[$(twin 5)]=not-answered
for k in 6 7 8 9; do want[$(twin $k)]=refused-login; done
want[$(own 3)]=settings-refused
# On DHCP without a server the recorder stays at the factory address that the twins not sent
# still share: two devices at one address.
want[$(twin 11)]=conflict
host_mac=$(ip -n "$NS_A" -j link show "vxa${TOPO_ID}l" | jq -r '.[0].address')
reason[$(twin 20)]="10.77.1.23 is held by $(own 14), which is not in the plan"
reason[$(twin 21)]="10.77.1.200 is held by $host_mac, not a listed recorder"
reason[$(twin 22)]="the address 10.77.1.222 is also on line 24"
reason[$(twin 23)]="the address 10.77.1.222 is also on line 23"
reason[$(twin 24)]="10.77.1.1 is an address of this machine (vxa${TOPO_ID}w)"
reason[$(twin 25)]="Invalid Gateway! 10.77.2.1 is outside 10.77.1.0/24"
reason[$(own 1)]="lines 42 and 43 swap addresses: move one through a free address"
reason[$(own 2)]="lines 42 and 43 swap addresses: move one through a free address"
reason[02:4e:7a:1f:00:ff]="unknown MAC: no recorder with this hardware address answered the search"
for mac in "${!reason[@]}"; do want[$mac]=skipped; done

requests() { grep -cE " (login|set-network) v" "$work/sim.log"; }
probes() { grep -c " probe v" "$work/sim.log"; }
result_of() { jq -r --arg mac "$2" '.[] | select(.mac == $mac) | .result' "$1"; }

# Plans that cannot be read: nothing is searched.
before=$(probes)
while IFS='|' read -r name content message; do
  [ -z "$name" ] && continue
  printf '%b' "$content" >"$work/$name.csv"
  cli batch "$work/$name.csv" </dev/null >/dev/null 2>"$work/err"
  check "$name: exit 2" 2 $?
  check "$name: message" "vexor-cli: $work/$name.csv: $message" "$(cat "$work/err")"
done <<'ROWS'
no-header|02:4e:7a:1f:00:01,10.77.1.101,255.255.255.0,\n|line 1 must be the header mac,ip,netmask,gateway, not '02:4e:7a:1f:00:01,10.77.1.101,255.255.255.0,'
no-lines|mac,ip,netmask,gateway\n# later\n|the plan lists no recorder
ROWS
cli batch "$work/missing.csv" </dev/null 2>"$work/err"
check "missing plan: exit 2" 2 $?
check "missing plan: message" "vexor-cli: cannot read the plan $work/missing.csv: No such file or directory" "$(cat "$work/err")"
check "no search for a plan that cannot be read" "$before" "$(probes)"

# The dry run names every problem on its line and sends nothing.
before=$(requests)
cli batch "$work/plan.csv" --dry-run --format json </dev/null >"$work/dry.json" 2>"$work/dry.err"
check "dry run with problems: exit 2" 2 $?
check "dry run: one row per plan line" 54 "$(jq length "$work/dry.json")"
check "dry run: keys" "line,mac,ip,netmask,gateway,result,reason" "$(jq -r '.[0] | keys_unsorted | join(",")' "$work/dry.json")"
check "dry run: line numbers from 2" "2 55" "$(jq -r '"\(.[0].line) \(.[-1].line)"' "$work/dry.json")"
for mac in "${!reason[@]}"; do
  check "dry run: problem of $mac" "problem|${reason[$mac]}" \
    "$(jq -r --arg mac "$mac" '.[] | select(.mac == $mac) | "\(.result)|\(.reason)"' "$work/dry.json")"
done
check "dry run: every other line ready, the free addresses without a note" 45 \
  "$(jq '[.[] | select(.result == "ready" and .reason == "")] | length' "$work/dry.json")"
check "dry run: sends nothing" "$before" "$(requests)"

# Without --skip-bad a plan with problems sends nothing either.
cli batch "$work/plan.csv" --format json </dev/null >"$work/held.json" 2>"$work/held.err"
check "problems without --skip-bad: exit 2" 2 $?
check "every line not sent" "not-sent" "$(jq -r '[.[].result] | unique | join(",")' "$work/held.json")"
check "why" "vexor-cli: the plan has problems on lines 21, 22, 23, 24, 25, 26, 42, 43, 55; nothing was sent (--skip-bad sends the other lines)" \
  "$(cat "$work/held.err")"
check "nothing sent" "$before" "$(requests)"

# The run: the other lines at once, one settle, one verifying search.
before=$(probes)
cli batch "$work/plan.csv" --skip-bad --format json --settle-ms 1000 --failed-plan "$work/failed.csv" </dev/null \
  >"$work/run.json" 2>"$work/run.err"
check "run with failed lines: exit 9" 9 $?
check "run: the summary" "vexor-cli: 16 of 54 lines did not end verified" "$(cat "$work/run.err")"
check "run: one search to check and one to verify, both protocol versions in each of five rounds" 20 \
  $(($(probes) - before))
cli search --all --format json >"$work/after.json" 2>/dev/null

# Each line against the simulator's log and the search afterwards.
settings_seen() {  # settings_seen MAC: what the search shows
  jq -r --arg mac "$1" '.[] | select(.mac == $mac) | "\(.ip) \(.netmask) \(.gateway) \(.mode)"' "$work/after.json"
}
while IFS='|' read -r mac ip netmask gateway result why; do
  expected=${want[$mac]:-verified}
  check "$mac: $expected" "$expected" "$result"
  [ -n "${reason[$mac]:-}" ] && check "$mac: reason" "${reason[$mac]}" "$why"
  log=$(grep -E "^sim: $mac (login|set-network) " "$work/sim.log")
  original=$(jq -r --arg mac "$mac" '.[] | select(.mac == $mac) | "\(.ip) \(.netmask // "255.255.255.0") \(.gateway) Static IP"' "$work/fleet.json")
  case $expected in
    verified)
      if [ "$ip" = dhcp ]; then
        check "$mac: on DHCP" "192.168.0.100 DHCP" "$(settings_seen "$mac" | cut -d' ' -f1,4)"
      else
        check "$mac: seen with the plan's settings" "$ip $netmask ${gateway:-0.0.0.0} Static IP" "$(settings_seen "$mac")"
      fi
      check "$mac: took one settings change" 1 "$(grep -c 'set-network v[13] .* -> accepted, now' <<<"$log")" ;;
    skipped)
      check "$mac: nothing sent" 0 "$(grep -c . <<<"$log")"
      [ "$mac" != 02:4e:7a:1f:00:ff ] && check "$mac: unchanged" "$original" "$(settings_seen "$mac")" ;;
    refused-login)
      check "$mac: login refused, no settings" "1 0" \
        "$(grep -c 'login v[13] .* -> refused' <<<"$log") $(grep -c 'set-network' <<<"$log")"
      check "$mac: unchanged" "$original" "$(settings_seen "$mac")" ;;
    not-answered)
      check "$mac: login unanswered, no settings" "1 0" \
        "$(grep -c 'login v[13] .*silent: no answer' <<<"$log") $(grep -c 'set-network' <<<"$log")"
      check "$mac: unchanged" "$original" "$(settings_seen "$mac")" ;;
    conflict)
      check "$mac: took one settings change" 1 "$(grep -c 'set-network v[13] .* -> accepted, now' <<<"$log")"
      check "$mac: why" "devices answer at" "$(grep -o 'devices answer at' <<<"$why")" ;;
    settings-refused)
      check "$mac: settings refused" 1 "$(grep -c 'set-network v[13] .* -> refused' <<<"$log")"
      check "$mac: unchanged" "$original" "$(settings_seen "$mac")" ;;
  esac
done < <(jq -r '.[] | "\(.mac)|\(.ip)|\(.netmask)|\(.gateway)|\(.result)|\(.reason)"' "$work/run.json")
check "the recorder that answers both versions was driven with v3" "0" \
  "$(grep -c "$(twin 10) \(login\|set-network\) v1" "$work/sim.log")"
check "the factory twins by broadcast, the recorders of the subnet by unicast" "0 0" \
  "$(grep -cE "sim: 02:4e:7a:1f:.* to 10\.[0-9.]+ ->" "$work/sim.log") $(grep -cE "sim: 02:4e:7a:1a:.* to 255\.[0-9.]+ ->" "$work/sim.log")"
check "the recorder not in the plan is untouched" "10.77.1.23 255.255.255.0 10.77.1.1 Static IP" "$(settings_seen "$(own 14)")"
check "the failed lines, as a plan" 17 "$(wc -l <"$work/failed.csv")"

# Addresses that recorders of the run just left are free, although the system's table still
# names those recorders there: a plan that moves recorders into them is ready, checked on the link.
printf 'mac,ip,netmask,gateway\n%s,10.77.1.14,255.255.255.0,10.77.1.1\n%s,10.77.1.15,255.255.255.0,10.77.1.1\n%s,10.77.1.13,255.255.255.0,10.77.1.1\n' \
  "$(own 4)" "$(own 5)" "$(own 6)" >"$work/vacated.csv"
check "vacated: the system still names the recorder that left" "$(own 5)" \
  "$(ip netns exec "$NS_WS" ip -j neigh show 10.77.1.14 | jq -r '.[0].lladdr')"
before=$(requests)
cli batch "$work/vacated.csv" --dry-run --format json </dev/null >"$work/vacated.json" 2>"$work/vacated.err"
check "vacated: exit 0" 0 $?
check "vacated: every line ready, without a note" "ready| ready| ready|" \
  "$(jq -r '[.[] | "\(.result)|\(.reason)"] | join(" ")' "$work/vacated.json")"
check "vacated: sends nothing" "$before" "$(requests)"

# The failed lines again, at a terminal: one question for the three recorders that refuse the
# default login; a second for the one that refuses that answer too, which the user gives up.
if command -v script >/dev/null; then
  mkfifo "$work/keys"
  (
    exec script -qec "ip netns exec $NS_WS $VEXOR_CLI --interface $WS_A_ADDR --search-ms 1000 batch $work/failed.csv --skip-bad \
      --format json --settle-ms 1000 >$work/again.json" /dev/null <"$work/keys" >"$work/tty" 2>&1
  ) &
  terminal=$!
  exec 7>"$work/keys"
  type_after() {  # type_after PROMPT COUNT TEXT: types TEXT once PROMPT was shown COUNT times
    local _
    for _ in $(seq 300); do
      if [ "$(tr '\r' '\n' <"$work/tty" | grep -c "$1")" -ge "$2" ]; then
        sleep 0.3  # the password prompt discards what was typed before it
        printf '%s\n' "$3" >&7
        return 0
      fi
      sleep 0.1
    done
    fail "no prompt '$1' #$2"
  }
  type_after 'User name (empty to give up): ' 1 admin
  type_after 'Password for admin: ' 1 Zz-typed
  type_after 'User name (empty to give up): ' 2 ''
  wait "$terminal"
  terminal_rc=$?
  exec 7>&-
  tr '\r' '\n' <"$work/tty" >"$work/tty.txt"
  check "again: exit 9" 9 "$terminal_rc"
  check "again: one question, one more after its answer was refused" "1 1" \
    "$(grep -c 'Please input your username and password.' "$work/tty.txt") $(grep -c 'Invalid Username/Password Combination.' "$work/tty.txt")"
  for k in 6 7 8; do check "again: $(twin $k) verified" verified "$(result_of "$work/again.json" "$(twin $k)")"; done
  check "again: the password nobody gave" refused-login "$(result_of "$work/again.json" "$(twin 9)")"
  check "again: the silent recorder" not-answered "$(result_of "$work/again.json" "$(twin 5)")"
  check "again: the refusing recorder" settings-refused "$(result_of "$work/again.json" "$(own 3)")"
  check "again: the problems stay" 9 "$(jq '[.[] | select(.result == "skipped")] | length' "$work/again.json")"
  check "again: still two devices at the factory address" conflict "$(result_of "$work/again.json" "$(twin 11)")"
  check "again: 16 lines" 16 "$(jq length "$work/again.json")"
else
  echo "skip: no script(1) for a terminal"
fi

if grep -q -e Zz-typed -e Other-9 "$work/sim.log" "$work/run.json" "$work/run.err"; then
  fail "a password reached the simulator's log or the output"
fi
check_summary
