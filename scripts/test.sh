#!/usr/bin/env bash
# Installs what the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (program, tests and benchmarks), and runs every
# test; each benchmark program runs once in its short mode as a test of its
# own (label "bench"). Extra arguments go to ctest (e.g. -R Studio, -LE bench).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

BUILD="$ROOT/build/asan"
# -g1: line tables and function names, all the sanitizers' reports need; a
# fifth less compile time and half the object size of full debug information.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DKIV_SANITIZE=ON -DKIV_TESTS=ON -DKIV_BENCH=ON \
      -DKIV_WERROR="${KIV_WERROR:-OFF}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# The allocator keeps the memory a test freed for its next allocations
# instead of handing it back to the system every few seconds: each handback
# flushes every core's address cache and the pages fault back in at once,
# about a fifth of a window test's CPU time. What is checked stays the same.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:allocator_release_to_os_interval_ms=-1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

# The tests' files go to a RAM file system where there is one: the
# simulator and the databases sync what they write, which on a disk costs
# the run time and gains a test nothing.
if [ -z "${KIV_TEST_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] \
   && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 2097152 ]; then
  KIV_TEST_TMPDIR=$(mktemp -d /dev/shm/kivtest.XXXXXX)
  trap 'rm -rf "$KIV_TEST_TMPDIR"' EXIT
fi
if [ -n "${KIV_TEST_TMPDIR:-}" ]; then export TMPDIR="$KIV_TEST_TMPDIR"; fi

cd "$BUILD"
# Each entry runs up to a dozen tests of one suite in one process (see
# cmake/KivTestGroups.cmake); a failing entry's output names the tests
# that failed, and the skipped ones are listed below.
rc=0
ctest -j "${TEST_JOBS:-$JOBS}" --output-on-failure --timeout 600 "$@" || rc=$?
if [ -f Testing/Temporary/LastTest.log ]; then
  skipped=$(grep -aoE '^\[  SKIPPED \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+ \(' Testing/Temporary/LastTest.log \
            | sed -E 's/^\[  SKIPPED \] //; s/ \($//' | sort -u || true)
  if [ -n "$skipped" ]; then
    echo "Skipped tests:"
    printf '  %s\n' $skipped
  fi
fi
exit "$rc"
