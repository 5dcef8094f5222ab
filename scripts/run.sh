#!/usr/bin/env bash
# Runs the client until the graphical program exists: builds the project, starts the fake realm
# and world servers, and lets the console client sign in to them, enter the world and chat (say,
# whisper, channel) for the build given (default: both). Installs the Debian packages it needs
# when they are missing.
#
#     scripts/run.sh [8606|12340]
#
# Environment: TIRALO_RUN_BUILD_DIR, the build folder (default build-run); TIRALO_RUN_HOST, the
# address the fakes listen on (default: the first loopback address whose port 3724 is free).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_RUN_BUILD_DIR:-$root/build-run}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tiralo-fakeserver tiralo-probe

# The fakes find a free loopback address themselves unless one is given; the world takes any
# free port there (the realm list tells the client where).
fakeserver_args=(--world-port 0)
[ -n "${TIRALO_RUN_HOST:-}" ] && fakeserver_args+=(--host "$TIRALO_RUN_HOST")
events=$(mktemp)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$events"' EXIT
"$build/tools/tiralo-fakeserver" "${fakeserver_args[@]}" >"$events" &
server=$!
for _ in $(seq 1 100); do
    grep -q '^listening:' "$events" && break
    kill -0 "$server" 2>/dev/null || { echo "tiralo-fakeserver could not start" >&2; exit 2; }
    sleep 0.1
done
listening=$(head -n 1 "$events")
[[ $listening == listening:* ]] || { echo "tiralo-fakeserver did not start listening" >&2; exit 2; }
echo "$listening"
# "listening: realm HOST:3724 world HOST:PORT"
host=${listening#listening: realm }
host=${host%%:3724 *}

status=0
for protocol in ${1:-12340 8606}; do
    echo "--- build $protocol"
    TIRALO_PASSWORD=TEST "$build/tools/tiralo-probe" --realmlist "$host" --account TEST \
        --build "$protocol" --input "hello there" --input "/w Bob hi" --input "/1 hello" \
        --seconds 3 2>/dev/null || status=$?
done
exit "$status"
