#!/usr/bin/env bash
# Runs one benchmark program once in its short mode (one pair per figure,
# the least time per benchmark) to check that it still works: it fails when
# the program fails or a benchmark reports an error.
set -uo pipefail
out=$(KIV_BENCH_SHORT=1 "$@" --benchmark_min_time=0 2>&1)
rc=$?
printf '%s\n' "$out"
if [ $rc != 0 ]; then echo "benchmark exited with $rc"; exit 1; fi
if grep -q 'ERROR OCCURRED' <<<"$out"; then echo "a benchmark reported an error"; exit 1; fi
