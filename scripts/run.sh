#!/usr/bin/env bash
# Builds the system and starts it against the built-in simulated generator.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
BUILD="${P9K_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh" "$BUILD" -DP9K_TESTS=OFF -DP9K_BENCH=OFF -DP9K_FUZZ=OFF
BIN="$BUILD/bin"
# The simulator prints its port on its first line.
coproc SIM { exec "$BIN/p9k-sim" --port 0; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
read -r PORT <&"${SIM[0]}"
PORT="${PORT##* }"
echo "Simulated generator on 127.0.0.1:$PORT"
if [ -x "$BIN/Launcher" ] && [ -z "${P9K_DIRECT:-}" ]; then
    "$BIN/Launcher" -a "127.0.0.1:$PORT" "$@"
    # The launcher ends after starting the control program; wait for it.
    while pgrep -f "$BIN/Kest.dat" >/dev/null; do sleep 1; done
else
    "$BIN/Kest.dat" -a "127.0.0.1:$PORT" "$@"
fi
