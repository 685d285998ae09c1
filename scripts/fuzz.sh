#!/usr/bin/env bash
# Builds the libFuzzer programs in their own clang tree (AddressSanitizer and
# UBSan, no batches, warnings as errors) and runs every target for a given
# time from a copy of its regression folder, a few at a time. Prints one
# line per target: runs, corpus growth and findings. What a target finds is
# kept in <build dir>/findings/<target>/; nothing else stays behind (each
# run gets a private temporary folder, removed at the end).
#
# Usage: scripts/fuzz.sh [-t seconds per target] [-j targets at once]
#                        [-d build dir] [--no-build] [target ...]
# Defaults: 60 s, 2 at once, build-fuzz in the checkout, every target.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_PER_TARGET=60
JOBS=2
DIR="$ROOT/build-fuzz"
BUILD=1
TARGETS=()
while [ $# -gt 0 ]; do
    case "$1" in
    -t) SECONDS_PER_TARGET="$2"; shift 2 ;;
    -j) JOBS="$2"; shift 2 ;;
    -d) DIR="$2"; shift 2 ;;
    --no-build) BUILD=0; shift ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) TARGETS+=("$1"); shift ;;
    esac
done
case "$SECONDS_PER_TARGET$JOBS" in
*[!0-9]*) echo "fuzz.sh: -t and -j take whole numbers" >&2; exit 2 ;;
esac
[ "$JOBS" -ge 1 ] || JOBS=1
if [ ${#TARGETS[@]} -eq 0 ]; then
    for src in "$ROOT"/fuzz/*.cpp; do
        name="$(basename "$src" .cpp)"
        case "$name" in replay_main | ReplayCorpus) ;; *) TARGETS+=("$name") ;; esac
    done
fi

if [ "$BUILD" -eq 1 ]; then
    mkdir -p "$DIR"
    # Optimised with debug information and with assertions kept.
    if ! cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" -DP9K_SANITIZE=ON -DP9K_FUZZ=ON -DP9K_FUZZ_ENGINE=ON \
        -DP9K_UNITY=OFF -DP9K_WERROR=ON -DP9K_TESTS=OFF -DP9K_BENCH=OFF -DP9K_TOOLS=OFF \
        -DP9K_HEADER_CHECK=OFF >"$DIR/configure.log" 2>&1; then
        cat "$DIR/configure.log"
        exit 1
    fi
    programs=()
    for name in "${TARGETS[@]}"; do programs+=("fuzz_$name"); done
    cmake --build "$DIR" --target "${programs[@]}" 2>&1 | grep -v -E '^\[[0-9]+/[0-9]+\] '
    [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz.sh: the build failed" >&2; exit 1; }
fi

# Targets whose inputs leave Qt's caches fuller than they found them: the
# leak search libFuzzer starts after every such input costs several times
# the input itself (a minute tried 5 to 11 times fewer inputs). They are
# searched once, when the run ends: a leak any input made is still
# unreachable then, and the run fails with the leak's stacks in its log.
LEAKS_AT_END=" mru_settings numedit_text device_reply_settings "

# Several targets write a file for every input: in memory where possible.
BASE="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && BASE=/dev/shm
WORK="$(mktemp -d "$BASE/p9k-fuzz-run.XXXXXX")" || exit 1
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

# One target: fuzzes a copy of its corpus; the result line goes to a file.
run_one() {
    local name="$1" work="$WORK/$1"
    local program="$DIR/bin/fuzz_$name"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    rm -rf "$DIR/findings/$name"
    if [ ! -x "$program" ]; then
        printf '%-24s not built\n' "$name" >"$work/line"
        return
    fi
    [ -d "$ROOT/fuzz/corpus/$name" ] && cp -r "$ROOT/fuzz/corpus/$name/." "$work/corpus/"
    local before rc leaks=1
    before="$(find "$work/corpus" -type f | wc -l)"
    [[ "$LEAKS_AT_END" == *" $name "* ]] && leaks=0
    # The targets' own files go to their private folder, whatever they leave.
    (cd "$work" && TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$program" -max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -detect_leaks="$leaks" -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1)
    rc=$?
    local runs after findings
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
    after="$(find "$work/corpus" -type f | wc -l)"
    findings="$(find "$work/artifacts" -type f | wc -l)"
    if [ "$findings" -gt 0 ] || [ $rc -ne 0 ]; then
        local keep="$DIR/findings/$name"
        mkdir -p "$keep"
        cp "$work/artifacts/." "$keep/" -r 2>/dev/null
        cp "$work/log" "$keep/log"
        printf '%-24s runs %9s  corpus %4d -> %-5d FINDINGS %d (exit %d): %s\n' "$name" "${runs:-?}" \
            "$before" "$after" "$findings" "$rc" "$keep" >"$work/line"
    else
        printf '%-24s runs %9s  corpus %4d -> %-5d clean\n' "$name" "${runs:-?}" "$before" "$after" \
            >"$work/line"
    fi
}

echo "fuzzing ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET} s each, $JOBS at a time"
running=0
for name in "${TARGETS[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_one "$name" &
    running=$((running + 1))
done
wait
status=0
for name in "${TARGETS[@]}"; do
    cat "$WORK/$name/line"
    grep -q -E 'FINDINGS|not built' "$WORK/$name/line" && status=1
done
exit $status
