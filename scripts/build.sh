#!/usr/bin/env bash
# Configures and builds one tree. Usage: build.sh <build-dir> [extra cmake args...]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIR="$1"; shift
mkdir -p "$DIR"
cmake -S "$ROOT" -B "$DIR" -G Ninja "$@" >"$DIR/configure.log" 2>&1 || { cat "$DIR/configure.log"; exit 1; }
# Progress lines are dropped; warnings and errors stay visible.
cmake --build "$DIR" 2>&1 | grep -v -E '^\[[0-9]+/[0-9]+\] '
exit "${PIPESTATUS[0]}"
