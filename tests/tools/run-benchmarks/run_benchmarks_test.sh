#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A benchmark that crashes after it began its report, one that exits non-zero without any, and one
# that reports: the runner prints the whole table, the failed ones marked with how they failed
# beside the good one's figure, and exits non-zero.
set -uo pipefail
runner=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/bench"

# Each fake takes the runner's --benchmark_out=PATH like a Google Benchmark program.
cat >"$build/bench/good_bench" <<'FAKE'
#!/usr/bin/env bash
for arg; do case $arg in --benchmark_out=*) out=${arg#*=} ;; esac; done
cat >"$out" <<'JSON'
{"context": {}, "benchmarks": [
 {"name": "BM_Good_median", "run_name": "BM_Good", "run_type": "aggregate",
  "aggregate_name": "median", "real_time": 2.5, "cpu_time": 2.5, "time_unit": "ms",
  "median_ms": 2.5}
]}
JSON
FAKE
cat >"$build/bench/crashing_bench" <<'FAKE'
#!/usr/bin/env bash
for arg; do case $arg in --benchmark_out=*) out=${arg#*=} ;; esac; done
printf '{"context": {}, "benchmarks": [\n {"name": "BM_Crash", "run_na' >"$out"
kill -SEGV $$
FAKE
cat >"$build/bench/failing_bench" <<'FAKE'
#!/usr/bin/env bash
exit 3
FAKE
chmod +x "$build/bench/"*_bench
printf '%s\n' "$build/bench/crashing_bench" "$build/bench/good_bench" "$build/bench/failing_bench" \
  >"$build/bench/benchmarks.txt"

output=$("$runner" "$build" 2>&1)
code=$?
failed=0
expect() {
  if ! grep -qE "$1" <<<"$output"; then
    echo "FAIL: no line matching: $1" >&2
    failed=1
  fi
}
expect '^== summary'
expect '^crashing_bench +FAILED +killed by SIGSEGV +MISS'
expect '^failing_bench +FAILED +exit status 3 +MISS'
expect '^BM_Good time +2\.5 ms'
expect '^BM_Good median_ms +2\.5'
if grep -q Traceback <<<"$output"; then
  echo "FAIL: the table broke off" >&2
  failed=1
fi
if [ "$code" -eq 0 ]; then
  echo "FAIL: the runner exited 0 with two benchmarks failed" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- runner output (exit status $code):" >&2
  echo "$output" >&2
  exit 1
fi
echo "the table is whole and the failed benchmarks are marked (exit status $code)"
