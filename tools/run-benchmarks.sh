#!/usr/bin/env bash
# Runs every benchmark under BUILD/bench and prints their results (medians over repetitions).
set -uo pipefail
build=${1:-build}
status=0
for bench in "$build"/bench/*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || status=1
done
exit $status
