#!/usr/bin/env bash
# Runs the client until the graphical program exists: builds the project, starts the fake realm
# and world servers, and lets the console client sign in to them, enter the world and chat (say,
# whisper, channel) for the build given (default: both). Installs the Debian packages it needs
# when they are missing.
#
#     scripts/run.sh [8606|12340]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_RUN_BUILD_DIR:-$root/build-run}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tiralo-fakeserver tiralo-probe

host=${TIRALO_RUN_HOST:-127.0.0.1}
events=$(mktemp)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$events"' EXIT
"$build/tools/tiralo-fakeserver" --host "$host" >"$events" &
server=$!
for _ in $(seq 1 100); do
    grep -q '^listening:' "$events" && break
    kill -0 "$server" 2>/dev/null || { echo "tiralo-fakeserver could not start" >&2; exit 2; }
    sleep 0.1
done
head -n 1 "$events"

status=0
for protocol in ${1:-12340 8606}; do
    echo "--- build $protocol"
    TIRALO_PASSWORD=TEST "$build/tools/tiralo-probe" --realmlist "$host" --account TEST \
        --build "$protocol" --input "hello there" --input "/w Bob hi" --input "/1 hello" \
        --seconds 3 2>/dev/null || status=$?
done
exit "$status"
