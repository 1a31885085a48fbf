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

schema_valid() {  # schema_valid SCHEMA FILE: prints "valid", or why the JSON schema refuses FILE
  /usr/bin/python3 -c '
import json, sys, jsonschema
jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])),
                    cls=jsonschema.Draft202012Validator)' "$1" "$2" 2>&1 && echo valid
}

check_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
