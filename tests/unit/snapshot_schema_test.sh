#!/usr/bin/env bash
# The snapshot writer's output is valid against docs/site-snapshot.schema.json, and the schema
# is strict enough to refuse a snapshot with a wrong field.
#   snapshot_schema_test.sh SAMPLE_PROGRAM SCHEMA
set -euo pipefail
sample=$1
schema=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sample" >"$work/site.json"
# Debian's Python, where python3-jsonschema is installed (scripts/setup.sh).
/usr/bin/python3 - "$schema" "$work/site.json" <<'PY'
import copy, json, sys
import jsonschema

schema = json.load(open(sys.argv[1]))
document = json.load(open(sys.argv[2]))
validator = jsonschema.Draft202012Validator(schema)
jsonschema.Draft202012Validator.check_schema(schema)
errors = [f"{list(e.path)}: {e.message}" for e in validator.iter_errors(document)]
if errors:
    sys.exit("the writer's snapshot breaks the schema:\n" + "\n".join(errors))
if not document["recorders"] or not document["changes"] or not document["machine"]["interfaces"]:
    sys.exit("the sample leaves a part of the snapshot empty, so the schema check proves little")

broken = {
    "unknown mode": lambda d: d["recorders"][0].update(mode="bogus"),
    "port out of range": lambda d: d["recorders"][0].update(webPort=70000),
    "newer schema": lambda d: d.update(schema=2),
    "no mac": lambda d: d["recorders"][0].pop("mac"),
    "unknown field": lambda d: d.update(extra=1),
    "bad address": lambda d: d["recorders"][0].update(ip="192.168.1.256"),
    "unknown journal event": lambda d: d["changes"][0].update(event="done"),
}
for name, breaking in broken.items():
    changed = copy.deepcopy(document)
    breaking(changed)
    if validator.is_valid(changed):
        sys.exit(f"the schema accepts a snapshot with {name}")
print(f"valid: {len(document['recorders'])} recorders; {len(broken)} broken variants refused")
PY
