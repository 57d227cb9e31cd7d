#!/usr/bin/env bash
# Runs every benchmark of a build folder once and prints its results, then one summary line per
# figure. The benchmarks are the ones CMake lists in BUILD/bench/benchmarks.txt (`make bench`
# builds them in Release in build-bench); helper programs beside them are not run. A benchmark
# runs five times and reports its median unless it sets its own repetitions: the long
# process-level ones run once, or once per sample.
# Exit status: 0 when every benchmark ran, 1 when one was missing, failed or reported an error.
set -uo pipefail
build=${1:-build-bench}
list="$build/bench/benchmarks.txt"
if [ ! -f "$list" ]; then
  echo "run-benchmarks: $list is missing; build the alvora_benchmarks target first" >&2
  exit 1
fi
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
status=0
while IFS= read -r bench; do
  [ -n "$bench" ] || continue
  name=$(basename "$bench")
  echo "== $name"
  if [ ! -x "$bench" ]; then
    echo "run-benchmarks: $bench was not built" >&2
    status=1
    continue
  fi
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "run-benchmarks: $name exited with status $code" >&2
    status=1
  elif grep -q '"error_occurred": true' "$results/$name.json"; then
    echo "run-benchmarks: $name reported an error (see ERROR OCCURRED above)" >&2
    status=1
  fi
done <"$list"

# One line per figure: the median where there were repetitions, else the single run.
if command -v python3 >/dev/null; then
  echo "== summary"
  python3 - "$results" <<'EOF'
import json, pathlib, sys

skip = {"name", "run_name", "run_type", "family_index", "per_family_instance_index",
        "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
        "time_unit", "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    runs = json.loads(path.read_text()).get("benchmarks", [])
    names = {r["run_name"] for r in runs if r.get("run_type") == "aggregate"}
    failed = set()
    for r in runs:
        if r.get("error_occurred"):
            if r["run_name"] not in failed:
                print(f"{r['run_name']:<64} ERROR {r.get('error_message', '')}")
            failed.add(r["run_name"])
            continue
        median = r.get("aggregate_name") == "median"
        if not median and (r.get("run_type") == "aggregate" or r["run_name"] in names):
            continue
        counters = " ".join(f"{k}={v:.4g}" for k, v in r.items()
                            if k not in skip and isinstance(v, (int, float)))
        print(f"{r['run_name']:<64} {r['real_time']:>10.6g} {r['time_unit']:<2}"
              f"{' median' if median else ''} {counters}")
EOF
fi
exit $status
