# shellcheck shell=bash
# Starting vexor-sim for the whole-program shell tests. Source it.

# wait_listening FILE: waits up to 5 s for a server started in the background to print its
# "listening" line into FILE; fails when it never does.
wait_listening() {
  local _
  for _ in $(seq 50); do
    grep -q listening "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

sim_pids=()

# stop_sims: ends every simulator start_loopback_sim started; call it on exit.
stop_sims() {
  [ "${#sim_pids[@]}" -gt 0 ] && kill "${sim_pids[@]}" 2>/dev/null
  return 0
}

# start_loopback_sim VEXOR_SIM FLEET_JSON LOGFILE [SIM_OPTION...]: runs vexor-sim on
# 127.0.0.1 at a port the system picks (so parallel tests never collide), its log in
# LOGFILE and its standard output in LOGFILE.out. Sets sim_port.
start_loopback_sim() {
  "$1" --bind 127.0.0.1 --port 0 --fleet "$2" "${@:4}" >"$3.out" 2>"$3" &
  sim_pids+=($!)
  wait_listening "$3.out"
  sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$3.out")
  [ -n "$sim_port" ] && return 0
  echo "vexor-sim did not start:" >&2
  cat "$3" >&2
  return 1
}
