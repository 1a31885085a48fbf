# Counting assertions for the whole-program shell tests. Source it, call check/fail,
# and end the script with check_summary (its exit status is the test's result).
passed=0
failed=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1)); echo "ok   $1"
  else
    failed=$((failed + 1)); echo "FAIL $1: expected '$2', got '$3'"
  fi
}

fail() {  # fail MESSAGE
  failed=$((failed + 1)); echo "FAIL $1"
}

check_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
