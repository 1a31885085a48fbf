#!/usr/bin/env bash
# SIGINT and SIGTERM during vexor-cli batch and set, against vexor-sim on loopback (nothing leaves
# the machine): the run stops sending, reports every line, writes the failed plan and journals
# every recorder it left unverified; Ctrl-C at the hidden password prompt leaves the terminal
# echoing.
#   cli_interrupt_test.sh VEXOR_CLI VEXOR_SIM
cli=$1
sim=$2
source "$(dirname "$0")/../support/preamble.sh"
started=()  # what the test runs in the background, ended on the way out whatever happened
at_exit 'exec 3>&- 2>/dev/null; [ "${#started[@]}" -gt 0 ] && kill "${started[@]}" 2>/dev/null'

# A script's background job starts with SIGINT ignored, and a program keeps what it was given;
# the commands here are started as a terminal would start them (env, not a function: $! must be
# the program itself).
as_from_terminal=(env --default-signal=INT)
# journal_count FILE EVENT: whole lines of that event (a line being written is not counted).
journal_count() { [ -f "$1" ] && jq -R "fromjson? | select(.event == \"$2\")" "$1" | jq -s length || echo 0; }
# wait_for_count FILE EVENT N: up to 30 s.
wait_for_count() {
  local _
  for _ in $(seq 300); do
    [ "$(journal_count "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
# wait_bounded PID: waits up to 15 s for a process the test started; rc is its exit status, or
# "hung" (it is then ended).
wait_bounded() {
  local _
  for _ in $(seq 150); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      rc=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$1"
  rc=hung
}

# 30 recorders in a foreign subnet, every one told to move; the settle time is long, so that
# the signal lands while every recorder has accepted and none is verified yet.
{
  echo "mac,ip,netmask,gateway"
  for k in $(seq 30); do printf '02:4e:7a:00:00:%02x,192.168.1.%d,255.255.255.0,192.168.1.1\n' "$k" $((99 + k)); done
} >"$work/plan.csv"
"$sim" --devices 30 --print-fleet >"$work/fleet30.json"
while read -r signal code; do
  export XDG_DATA_HOME="$work/data-$signal"
  journal=$(journal_path)
  start_loopback_sim "$sim" "$work/fleet30.json" "$work/sim-$signal.log" || exit 1
  "${as_from_terminal[@]}" "$cli" --interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" --search-ms 1000 \
    batch "$work/plan.csv" --format json --settle-ms 120000 --failed-plan "$work/failed-$signal.csv" </dev/null \
    >"$work/out-$signal.json" 2>"$work/err-$signal" &
  run=$!
  started+=("$run")
  wait_for_count "$journal" accepted 30 || fail "$signal: 30 recorders accepted within 30 s"
  kill -s "$signal" "$run"
  wait_bounded "$run"
  check "batch $signal: exit $code, without waiting out the settle time" "$code" "$rc"
  check "batch $signal: a report of every line, each interrupted" "30 interrupted" \
    "$(jq -r 'length, ([.[].result] | unique | join(","))' "$work/out-$signal.json" | tr '\n' ' ' | sed 's/ $//')"
  check "batch $signal: the failed plan holds every line as written" "$(cat "$work/plan.csv")" \
    "$(cat "$work/failed-$signal.csv")"
  check "batch $signal: a journal line for every accepted recorder" 30 "$(journal_count "$journal" interrupted)"
  check "batch $signal: one run in the journal" 1 "$(jq -r .run "$journal" | sort -u | wc -l)"
  check "batch $signal: said on standard error" \
    "vexor-cli: stopped by SIG$signal: 30 of 30 lines did not end verified" "$(grep -v '^Whether' "$work/err-$signal")"
  stop_sims
done <<'SIGNALS'
INT 130
TERM 143
SIGNALS

# A signal before anything is sent: every line reported not sent, the plan kept whole.
export XDG_DATA_HOME="$work/data-early"
printf '[]\n' >"$work/nobody.json"
start_loopback_sim "$sim" "$work/nobody.json" "$work/nobody.log" || exit 1
"${as_from_terminal[@]}" "$cli" --interface 127.0.0.1 --target 127.0.0.1 --port "$sim_port" batch "$work/plan.csv" \
  --failed-plan "$work/failed-early.csv" </dev/null >"$work/out-early" 2>"$work/err-early" &
run=$!
started+=("$run")
sleep 1  # inside the check's search
kill -INT "$run"
wait_bounded "$run"
check "signal during the check: exit 130" 130 "$rc"
check "signal during the check: every line not sent" 30 "$(grep -c ' not-sent  stopped by SIGINT before anything was sent$' "$work/out-early")"
check "signal during the check: the whole plan to run again" "$(cat "$work/plan.csv")" "$(cat "$work/failed-early.csv")"
check "signal during the check: nothing journaled" 0 "$(journal_count "$(journal_path)" sent)"
stop_sims

start_loopback_sim "$sim" "$here/fleet_set.json" "$work/set.log" || exit 1
# The simulator on loopback answers at once: each search listens one second, not the protocol's three.
loopback="--interface 127.0.0.1 --target 127.0.0.1 --port $sim_port --search-ms 1000"

# set: SIGTERM while the recorder takes over its new settings.
export XDG_DATA_HOME="$work/data-set"
journal=$(journal_path)
# shellcheck disable=SC2086
"${as_from_terminal[@]}" "$cli" $loopback set 02:4e:7a:0e:00:01 --ip 192.168.0.61 --netmask 255.255.255.0 --settle-ms 120000 \
  </dev/null >"$work/out-set" 2>"$work/err-set" &
run=$!
started+=("$run")
wait_for_count "$journal" accepted 1 || fail "set: accepted within 30 s"
kill -TERM "$run"
wait_bounded "$run"
check "set TERM: exit 143" 143 "$rc"
check "set TERM: what happened, then why it stopped" \
  "vexor-cli: Interrupted: the recorder accepted the new settings, which were not verified.
vexor-cli: stopped by SIGTERM" "$(grep -v '^vexor-cli: note: ' "$work/err-set")"
check "set TERM: journaled" "planned sent accepted interrupted" "$(jq -r .event "$journal" | tr '\n' ' ' | sed 's/ $//')"

# Ctrl-C and SIGTERM at the hidden password prompt: the terminal echoes again afterwards, and
# nothing but the refused login was sent. The shell in the terminal keeps running (its trap) to
# show the terminal's settings.
if command -v script >/dev/null; then
  export XDG_DATA_HOME="$work/data-prompt"
  for how in ctrl-c term; do
    rm -f "$work/in"
    mkfifo "$work/in"
    SHELL=/bin/bash "${as_from_terminal[@]}" script -qfec "trap : INT TERM; $cli $loopback set 02-4E-7A-0E-00-03 --user admin \
      --ip 192.168.0.63 --netmask 255.255.255.0 --settle-ms 200; echo \"rc=\$?\"; stty -a" /dev/null \
      <"$work/in" >"$work/tty-$how" 2>&1 &
    terminal=$!
    started+=("$terminal")
    exec 3>"$work/in"
    for _ in $(seq 150); do
      grep -q '^Password for admin: ' "$work/tty-$how" && break
      sleep 0.1
    done
    if [ "$how" = ctrl-c ]; then
      printf '\003' >&3
    else
      shell=$(pgrep -P "$terminal")
      kill -TERM "$(pgrep -P "$shell")"
    fi
    wait_bounded "$terminal"
    exec 3>&-
    tr -d '\r' <"$work/tty-$how" >"$work/tty-$how.txt"
    code=$([ "$how" = ctrl-c ] && echo 130 || echo 143)
    check "prompt, $how: asked for the password" 1 "$(grep -c '^Password for admin: ' "$work/tty-$how.txt")"
    check "prompt, $how: exit $code" "rc=$code" "$(grep '^rc=' "$work/tty-$how.txt")"
    check "prompt, $how: echo restored" 1 "$(grep -cE '(^| )echo( |$)' "$work/tty-$how.txt")"
    check "prompt, $how: no settings sent" 0 "$(grep -c '0e:00:03 set-network' "$work/set.log")"
  done
else
  echo "skip: no script(1) for a terminal"
fi

# At a terminal: every login question names the recorder that refused, the second one too; Ctrl-C
# at it leaves the lines never sent counted as not sent, not failed, on the progress line. Line 2's
# recorder takes the default login; the 39 others want another password. 32 lines are in flight
# at once, so the last 7 are never sent.
if command -v script >/dev/null; then
  export XDG_DATA_HOME="$work/data-questions"
  journal=$(journal_path)
  "$sim" --devices 40 --print-fleet | jq 'to_entries | map(if .key == 0 then .value else .value + {password: "right"} end)' \
    >"$work/fleet40.json"
  {
    echo "mac,ip,netmask,gateway"
    for k in $(seq 40); do printf '02:4e:7a:00:00:%02x,192.168.1.%d,255.255.255.0,192.168.1.1\n' "$k" $((99 + k)); done
  } >"$work/plan40.csv"
  start_loopback_sim "$sim" "$work/fleet40.json" "$work/sim40.log" || exit 1
  rm -f "$work/in"
  mkfifo "$work/in"
  SHELL=/bin/bash "${as_from_terminal[@]}" script -qfec "$cli --interface 127.0.0.1 --target 127.0.0.1 --port $sim_port \
    --search-ms 1000 batch $work/plan40.csv --settle-ms 120000 >$work/out40.txt" /dev/null <"$work/in" >"$work/tty40" 2>&1 &
  terminal=$!
  started+=("$terminal")
  exec 3>"$work/in"
  questions() { grep -c 'User name (empty to give up): ' "$work/tty40"; }
  wait_for_question() {
    local _
    for _ in $(seq 150); do
      [ "$(questions)" -ge "$1" ] && return 0
      sleep 0.1
    done
    return 1
  }
  wait_for_question 1 || fail "batch at a terminal: no login question"
  wait_for_count "$journal" accepted 1 || fail "batch at a terminal: line 2 accepted within 30 s"
  # The hidden prompt empties what was typed ahead of it: the password waits for its prompt.
  printf 'admin\n' >&3
  wait_until_said() {
    local _
    for _ in $(seq 150); do
      grep -q "$1" "$work/tty40" && return 0
      sleep 0.1
    done
    return 1
  }
  wait_until_said 'Password for admin: ' || fail "batch at a terminal: no password question"
  printf 'wrong\n' >&3
  wait_for_question 2 || fail "batch at a terminal: no second login question"
  printf '\003' >&3
  wait_bounded "$terminal"
  exec 3>&-
  tr '\r' '\n' <"$work/tty40" | sed 's/\x1b\[K//g' >"$work/tty40.txt"
  check "batch questions: the first names the recorder" 1 \
    "$(grep -cE '^The recorder on line [0-9]+ \(02:4e:7a:00:00:[0-9a-f]{2}\) refused the login; the answer is tried on every recorder that refuses it\.$' "$work/tty40.txt")"
  check "batch questions: the second names the recorder too" 1 \
    "$(grep -cE '^The recorder on line [0-9]+ \(02:4e:7a:00:00:[0-9a-f]{2}\) refused the login given last\.$' "$work/tty40.txt")"
  check "batch questions: the line named has a recorder that wants another password" 0 \
    "$(grep -cE '^The recorder on line 2 ' "$work/tty40.txt")"
  # The wrong answer is tried on every recorder in flight that refused the default login; those
  # that refused it too before the Ctrl-C did fail (refused-login: none or a few, by the machine's
  # speed). Every other line was never sent and is counted as such, never as failed.
  results=$(awk 'NR > 1 { print $6 }' "$work/out40.txt" | sort | uniq -c | awk '{ print $1, $2 }' | paste -sd' ')
  refused=$(awk 'NR > 1 && $6 == "refused-login"' "$work/out40.txt" | wc -l)
  check "Ctrl-C at the question: only lines in flight refused" yes "$([ "$refused" -le 31 ] && echo yes)"
  check "Ctrl-C at the question: the last progress line counts the lines not sent as such" \
    "Logins and settings: 1 accepted, $refused failed, $((39 - refused)) not sent, of 40" \
    "$(grep '^Logins and settings: ' "$work/tty40.txt" | tail -1)"
  check "Ctrl-C at the question: the report agrees" \
    "1 interrupted $((39 - refused)) not-sent$([ "$refused" -gt 0 ] && echo " $refused refused-login")" "$results"
  stop_sims
else
  echo "skip: no script(1) for a terminal"
fi

check_summary
