#!/usr/bin/env bash
# Times what CI does: `bash .ci/run` in a fresh clone of the committed main,
#  1. cold: limited to two cores (taskset -c 0,1), with an empty ccache;
#  2. warm: a second fresh clone in another folder, with the cache the cold
#     run left, to show that objects are shared between folders.
# Usage: ci-time.sh [cold|warm|both]  (default both). Prints the times and
# ccache's statistics of each run.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WHAT="${1:-both}"
WORK="$(mktemp -d /tmp/p9k-ci-time.XXXXXX)"
export CCACHE_DIR="$WORK/ccache"
mkdir -p "$CCACHE_DIR"
ccache -M 30G >/dev/null

run_clone() { # <name> <taskset cpus or empty>
    local name="$1" cpus="$2" dir="$WORK/$1" start end rc
    git clone -q "$ROOT" "$dir" || return 1
    ccache -z >/dev/null
    start=$(date +%s)
    if [ -n "$cpus" ]; then
        (cd "$dir" && CI=true taskset -c "$cpus" bash .ci/run </dev/null >"$WORK/$name.log" 2>&1)
    else
        (cd "$dir" && CI=true bash .ci/run </dev/null >"$WORK/$name.log" 2>&1)
    fi
    rc=$?
    end=$(date +%s)
    echo "== $name: exit $rc, $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s ($dir)"
    tail -n 3 "$WORK/$name.log"
    ccache -s | grep -E "Hits|Misses|Cacheable"
}

case "$WHAT" in
    cold) run_clone cold 0,1 ;;
    warm) run_clone cold 0,1 >/dev/null; run_clone warm "" ;;
    both) run_clone cold 0,1; run_clone warm 0,1 ;;
    *) echo "usage: $0 [cold|warm|both]" >&2; exit 2 ;;
esac
echo "logs and clones in $WORK"
