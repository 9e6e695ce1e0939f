#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in their own build folder, runs each over
# its seed corpus, then fuzzes each for a short while from a copy of it,
# as many at a time as JOBS.
#   bash scripts/fuzz.sh            (FUZZ_SECONDS=30 by default, 0 for seeds only)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${RUN_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

BUILD="$ROOT/build/fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKIV_FUZZ=ON -DKIV_SANITIZE=ON -DKIV_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_rtf fuzz_intelhex fuzz_tsq fuzz_step_parameters fuzz_script_parse \
      fuzz_script_run fuzz_wave_generic fuzz_wave_ambrel fuzz_wave_tessor

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# Each target first runs over its seed corpus, one after the other; then
# the timed fuzzing runs JOBS targets at a time (each is one process on one
# core), each into a log of its own, shown when it ends.
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
TIMED=()

# target, dictionary, seed folders
run_target() {
  local exe=$1 dict=$2; shift 2
  local dictArg=()
  [ -n "$dict" ] && dictArg=(-dict="$dict")
  echo "== $(basename "$exe"): seed corpus"
  # -runs=0: every seed once, then stop.
  "$exe" "${dictArg[@]}" -max_len=65536 -rss_limit_mb=2048 -runs=0 "$@"
  if [ "$SECONDS_EACH" -gt 0 ]; then
    local n=${#TIMED[@]}
    printf '%s\0' "$exe" "${dictArg[@]}" "$@" >"$LOGS/$n.args"
    TIMED+=("$(basename "$exe")")
  fi
}

# Fuzzes the target whose arguments file $1.args names for SECONDS_EACH,
# from a copy of its seeds; the log goes to $1.log, the exit code to $1.rc.
fuzz_timed() {
  local base=$1 args=() work rc=0
  mapfile -d '' args <"$base.args"
  work=$(mktemp -d)
  # The first folder takes what the fuzzer finds: the copy, never the seeds.
  "${args[0]}" -max_len=65536 -rss_limit_mb=2048 -max_total_time="$SECONDS_EACH" \
         -print_final_stats=1 "$work" "${args[@]:1}" >"$base.log" 2>&1 || rc=$?
  rm -rf "$work"
  echo "$rc" >"$base.rc"
}

run_target "$BUILD/KivManager/platform/rtf/fuzz/fuzz_rtf" "$ROOT/KivManager/platform/rtf/fuzz/rtf.dict" \
           "$ROOT/KivManager/platform/rtf/tests/data"
run_target "$BUILD/KivManager/session/fuzz/fuzz_intelhex" "$ROOT/KivManager/session/fuzz/intelhex.dict" \
           "$ROOT/KivManager/session/fuzz/seeds"
run_target "$BUILD/KivManager/test-document/fuzz/fuzz_tsq" "" "$ROOT/KivManager/test-document/fuzz/seeds"
run_target "$BUILD/KivManager/test-document/fuzz/fuzz_step_parameters" "" "$ROOT/KivManager/test-document/fuzz/parameter-seeds"
run_target "$BUILD/KivManager/platform/script/fuzz/fuzz_script_parse" "$ROOT/KivManager/platform/script/fuzz/script.dict" \
           "$ROOT/KivManager/platform/script/tests/data"
run_target "$BUILD/KivManager/platform/script/fuzz/fuzz_script_run" "$ROOT/KivManager/platform/script/fuzz/script.dict" \
           "$ROOT/KivManager/platform/script/tests/data"
for format in generic ambrel tessor; do
  run_target "$BUILD/plugins/common/fuzz/fuzz_wave_$format" "$ROOT/plugins/common/fuzz/$format.dict" \
             "$ROOT/plugins/common/fuzz/seeds/$format"
done

failed=0
running=()
show() {
  local i=$1
  echo "== ${TIMED[$i]}: ${SECONDS_EACH} s of fuzzing"
  cat "$LOGS/$i.log"
  if [ "$(cat "$LOGS/$i.rc")" != 0 ]; then
    echo "== ${TIMED[$i]}: FAILED"
    failed=1
  fi
}
for i in "${!TIMED[@]}"; do
  fuzz_timed "$LOGS/$i" &
  running+=("$!:$i")
  if [ "${#running[@]}" -ge "$JOBS" ]; then
    wait "${running[0]%%:*}" || true
    show "${running[0]##*:}"
    running=("${running[@]:1}")
  fi
done
for r in "${running[@]}"; do
  wait "${r%%:*}" || true
  show "${r##*:}"
done
if [ "$failed" != 0 ]; then
  echo "fuzz targets: a timed run failed (above)"
  exit 1
fi
echo "fuzz targets: seeds and ${SECONDS_EACH} s each passed"
