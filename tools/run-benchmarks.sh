#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark of a build folder once and prints its results, then one summary line per
# figure. The benchmarks are the ones CMake lists in BUILD/bench/benchmarks.txt (`make bench`
# builds them in Release in build-bench); helper programs beside them are not run. A benchmark
# runs five times and reports its median unless it sets its own repetitions: the long
# process-level ones run once, or once per sample.
# Exit status: 0 when every benchmark ran, 1 when one was missing, failed or reported an error.
# A benchmark that fails (a crash, a non-zero exit, a report it could not finish) is marked in the
# table, and the figures of the others are still shown.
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
    echo "not built" >"$results/$name.failed"
    status=1
    continue
  fi
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json
  code=$?
  if [ "$code" -ne 0 ]; then
    how="exit status $code"
    if [ "$code" -gt 128 ]; then
      how="killed by SIG$(kill -l $((code - 128)) 2>/dev/null || echo $((code - 128)))"
    fi
    echo "run-benchmarks: $name failed: $how" >&2
    echo "$how" >"$results/$name.failed"
    status=1
  elif grep -q '"error_occurred": true' "$results/$name.json"; then
    echo "run-benchmarks: $name reported an error (see ERROR OCCURRED above)" >&2
    status=1
  fi
done <"$list"

# One table at the end: each figure (a benchmark's time and each of its counters), its median
# over the repetitions (or the single run's value), the goal where there is one, and "MISS" where
# the figure misses it. A goal whose benchmark did not report shows as not measured. Misses are
# reported, not failures: the exit status only says whether every benchmark ran.
if command -v python3 >/dev/null; then
  echo "== summary"
  python3 - "$results" <<'EOF'
import json, pathlib, re, sys

# (benchmark name pattern, figure: "time" or a counter, "<" or "<=", bound, the bound's unit).
# A pattern matches the whole name before its arguments; a time bound is in milliseconds
# whatever unit the benchmark reports in.
GOALS = [
    (r"BM_LoadSettings(Cold)?", "time", "<", 1.0, "ms"),
    (r"BM_(First)?SaveSettings(Cold)?", "time", "<", 5.0, "ms"),
    # Offscreen and into a window of a private X server.
    (r"BM_PaintGridAt192Dpi(OnX)?", "median_us", "<", 2000, "us"),
    (r"BM_ExecToFirstPaintOfTheGrid", "time", "<", 300.0, "ms"),
    # The user's start over 30 starts beside whatever the machine runs: quick, and quick every time.
    (r"BM_ExecToFirstDrawnWithAWindowManager", "median_ms", "<=", 100.0, "ms"),
    (r"BM_ExecToFirstDrawnWithAWindowManager", "slowest_to_median", "<=", 2.0, ""),
    # The register role paired with a do-nothing QCoreApplication program in one run.
    (r"BM_RegisterRoleAgainstQtCoreProgram", "ratio", "<=", 2.0, ""),
    (r"BM_\w*SoundDialog\w*", "time", "<", 300.0, "ms"),
    # A folder of 20,000 sounds opens as quickly as the user notices nothing, every time, and each
    # file costs what it costs in a small folder.
    (r"BM_OpenSoundDialog/20000", "median_ms", "<=", 100.0, "ms"),
    (r"BM_OpenSoundDialog/20000", "slowest_ms", "<=", 150.0, "ms"),
    (r"BM_SoundDialogGrowth", "growth", "<=", 1.25, ""),
    # The idle service: no periodic wake-ups over the watched minute, a few megabytes at most.
    (r"BM_IdleService", "wakeups", "<=", 1, ""),
    (r"BM_IdleService", "VmRSS_kB", "<=", 4096, "kB"),
    # The alert's first sample: a disk whose syncs come 500 ms late delays it by 50 ms at most.
    (r"BM_DueToFirstSampleWithSlowSyncs", "slow_minus_plain_median_ms", "<=", 50, "ms"),
    (r"BM_DueToFirstSampleWithSlowSyncs", "slow_minus_plain_slowest_ms", "<=", 50, "ms"),
    # Due -> first sample on a paced device beside aplay of the same sound in the same run.
    (r"BM_DueToFirstSampleOnAPacedDevice", "to_aplay_median_ratio", "<=", 1.3, ""),
    (r"BM_DueToFirstSampleOnAPacedDevice", "to_aplay_slowest_ratio", "<=", 1.3, ""),
]
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
skip = {"name", "run_name", "run_type", "family_index", "per_family_instance_index",
        "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
        "time_unit", "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}

rows = []  # (figure, value text, goal text, missed)
met = set()


def goal_for(name, figure):
    for index, (pattern, what, _, _, _) in enumerate(GOALS):
        if what == figure and re.match(pattern + r"(/|$)", name):
            return index
    return None


def judge(name, figure, value, shown):
    index = goal_for(name, figure)
    if index is None:
        rows.append((f"{name} {figure}", shown, "", False))
        return
    met.add(index)
    _, _, op, bound, unit = GOALS[index]
    ok = value < bound if op == "<" else value <= bound
    rows.append((f"{name} {figure}", shown, f"{op} {bound:g} {unit}".strip(), not ok))


results = pathlib.Path(sys.argv[1])
# A benchmark that failed is one row, marked, whatever it wrote before it failed (a crash leaves
# its report cut short); the others' figures follow as always.
failures = {path.stem: path.read_text().strip() for path in results.glob("*.failed")}
for name, how in sorted(failures.items()):
    rows.append((name, "FAILED", how, True))

for path in sorted(results.glob("*.json")):
    if path.stem in failures:
        continue
    try:
        runs = json.loads(path.read_text()).get("benchmarks", [])
    except (ValueError, OSError) as error:
        rows.append((path.stem, "FAILED", f"unreadable report: {error}", True))
        continue
    names = {r["run_name"] for r in runs if r.get("run_type") == "aggregate"}
    failed = set()
    for r in runs:
        # The run options Google Benchmark appends say nothing about the figure.
        name = re.sub(r"/(repeats|iterations|min_time|threads):[^/]*|/(manual|real)_time", "",
                      r["run_name"])
        if r.get("error_occurred"):
            if name not in failed:
                rows.append((name, "ERROR", r.get("error_message", ""), True))
            failed.add(name)
            continue
        median = r.get("aggregate_name") == "median"
        if not median and (r.get("run_type") == "aggregate" or r["run_name"] in names):
            continue
        unit = r["time_unit"]
        shown = f"{r['real_time']:.4g} {unit}" + ("" if median else " (1 run)")
        judge(name, "time", r["real_time"] * TO_MS[unit], shown)
        for k, v in r.items():
            if k not in skip and isinstance(v, (int, float)):
                judge(name, k, v, f"{v:.4g}")

for index, (pattern, what, op, bound, unit) in enumerate(GOALS):
    if index not in met:
        shown = re.sub(r"\\w\*|[()?*\\]", "", pattern)
        rows.append((f"{shown} {what}", "not measured", f"{op} {bound:g} {unit}".strip(), True))

width = max([len(r[0]) for r in rows] + [6])
print(f"{'figure':<{width}}  {'median':>16}  {'goal':<12}")
for figure, value, goal, missed in rows:
    print(f"{figure:<{width}}  {value:>16}  {goal:<12}{'  MISS' if missed else ''}")
misses = sum(1 for r in rows if r[3])
print(f"{misses} of {len(rows)} figures miss their goal or were not measured" if misses
      else f"every figure with a goal meets it ({len(rows)} figures)")
EOF
fi
exit $status
