#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build with warnings
# as errors, once under AddressSanitizer and UBSan (clang, with fuzz targets).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh" || exit 1
JOBS="$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
# Layout first: it takes seconds, and a drift fails the run as a build error would.
bash "$ROOT/scripts/format-check.sh" clang-format-14 || status=1

# The folders of each deliverable stand in the layers docs/ARCHITECTURE.md
# draws: every include between them goes down a layer.
echo "== folder layers"
python3 "$ROOT/scripts/folder_cycles.py" "$ROOT" || status=1

run_tree() {
    local dir="$1" check="$2"; shift 2
    echo "== build $dir"
    if ! bash "$ROOT/scripts/build.sh" "$dir" "$@"; then
        echo "BUILD FAILED: $dir"; return 1
    fi
    if [ "$check" = include-check ]; then
        echo "== include check $dir"
        python3 "$ROOT/scripts/include-check.py" "$dir" --jobs "$JOBS" || return 1
    fi
    echo "== test $dir"
    local log="$dir/ctest.log" rc
    # Each program runs as a few processes (P9K_TEST_SHARDS below), as many at
    # once as there are cores: the tests are CPU-bound, and at twice as many the
    # sanitizer tree's start-up test waited past its 30 s for the program.
    (cd "$dir" && ctest -j "$JOBS" --output-on-failure --timeout 600) >"$log" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then
        tail -n 400 "$log" | cut -c1-1000
    else
        grep -E "tests passed|Total Test time" "$log"
    fi
    return $rc
}

# CI may have two cores. The -Werror tree carries no debug information (about
# 40 % less compile time) and is optimised at -O1, which keeps the warnings
# that need the optimiser's data flow (uninitialised use) for about three
# quarters of -O2's compile time; the sanitizer tree has debug information for
# its reports. Both trees link with lld (a third to a half of the time of the
# default linker) and build the libraries in batches. The fuzz targets' replay
# programs are built and run in the sanitizer tree only: that is where a
# regression input's fault shows. Headers are compiled on their own once, in the -Werror tree:
# a second compiler adds nothing to that check but time; the sanitizer tree
# builds no benchmarks either, as no test runs them, and of the developer
# tools only the control gallery, which its test runs. The -Werror tree
# compiles the benchmarks as one program that runs none of them
# (P9K_BENCH_BATCHED): their compile and link check at a tenth of the cost.
# The sanitizer tree replays the fuzz corpora through one program built in a
# few batches (P9K_FUZZ_REPLAY_BATCHED) rather than sixty.
# The -Werror tree also compiles the batched sources a change since the last
# whole check can have broken on their own (scripts/include-check.py), so a
# missing include fails here and not only in a build without batches. The
# same script compiles the headers such a change can have broken, each alone
# (P9K_HEADER_CHECK_BY_SCRIPT keeps the header compiles out of the build);
# `include-check.py <dir> --all` checks every source and header.
# Both trees are the configure presets of CMakePresets.json ("ci", "asan"),
# which a developer configures the same way (cmake --preset ci).
run_tree "${P9K_BUILD_DIR:-$ROOT/build}" include-check --preset ci || status=1
if [ -z "${P9K_SKIP_SANITIZE:-}" ]; then
    # The leak checker is on for the test folders tests/CMakeLists.txt names
    # (P9K_LEAK_CHECKED_FOLDERS) and for the fuzz corpus replays; what the
    # libraries below ours keep is suppressed.
    # intercept_tls_get_addr=0: the runtime's interceptor of dynamic TLS takes
    # a block that happens to start 16 bytes into a page for an old glibc's
    # header and reads a bogus range from it; the leak check at exit then
    # crashed ("Tracer caught signal 11") in test programs that had passed.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_tree "${P9K_ASAN_DIR:-$ROOT/build-asan}" no-check --preset asan || status=1
fi
if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "TESTS FAILED"; fi
exit $status
