#!/usr/bin/env bash
# The README's exit-code table and the program's table of exit codes list the same codes: a code
# added, dropped or renumbered in one is a test failure until the other says the same.
# Usage: cli_exit_codes_test.sh README.md tools/cli/exit_codes.h
set -u
readme=$1
header=$2
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# The README's table: rows "| 0 | ..." or "| 130, 143 | ...", after its "| Exit | Meaning |" header.
documented=$(awk '/^\| Exit \| Meaning \|/ {table = 1; next}
                  table && !/^\|/ {exit}
                  table && /^\| *[0-9]/ {split($0, cells, "|"); print cells[2]}' "$readme" |
             tr ',' '\n' | tr -d ' ' | grep -v '^$' | sort -n | uniq | tr '\n' ' ')
# The program's: every "kName = N," of its enum.
programmed=$(grep -oE '^ *k[A-Za-z]+ = [0-9]+,' "$header" | grep -oE '[0-9]+' | sort -n | uniq | tr '\n' ' ')

check "the README has an exit-code table" 1 "$([ -n "$documented" ] && echo 1 || echo 0)"
check "the program names its exit codes" 1 "$([ -n "$programmed" ] && echo 1 || echo 0)"
check "the README lists exactly the program's exit codes" "$programmed" "$documented"

[ "$failures" -eq 0 ] && echo "all exit-code checks passed"
exit $((failures > 0))
