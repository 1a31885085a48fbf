# shellcheck shell=bash
# The opening of every whole-program shell test. Source it first, from the test's own file:
#   source "$(dirname "$0")/../support/preamble.sh"
# It gives the test:
#   here       the test's folder
#   work       a temporary folder, removed on the way out
#   check, fail, check_summary, schema_valid (check.sh); start_loopback_sim, stop_sims (sim.sh)
#   at_exit    at_exit COMMAND: run COMMAND on the way out, the latest first, before the
#              simulators stop and the temporary folder goes
#   journal_path [DATA_HOME]: the journal of changes that both programs write under DATA_HOME
#              (the XDG data folder; by default the test's own)
# The settings and the journal live in the temporary folder, never in the user's folders: a test
# that ran on the user's settings could log in with the user's default login, and one that wrote
# the user's journal would leave changes there that were never made.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/sim.sh"
work=$(mktemp -d)

exit_steps=()
at_exit() {
  exit_steps+=("$1")
}
run_exit_steps() {
  local i
  for ((i = ${#exit_steps[@]} - 1; i >= 0; i--)); do eval "${exit_steps[i]}"; done
  stop_sims
  rm -rf "$work"
}
trap run_exit_steps EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none" XDG_DATA_HOME="$work/data"

journal_path() {
  printf '%s/Vexor/Vexor Utility/journal.jsonl' "${1:-$XDG_DATA_HOME}"
}
