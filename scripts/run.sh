#!/usr/bin/env bash
# Runs the client against fakes on this machine: builds the graphical program and the fakes,
# starts the fake realm and world servers and the fake web service on loopback, and opens the
# program on them; closing its window stops the fakes. The program and the fakes keep their
# settings and logs in a folder of the demo's own (demo/ in the build folder), whose Tiralo.conf
# holds the key the program signs its web requests with and the fake web service checks them
# with; the user's own settings and logs are not touched. Arguments are the program's options
# (such as -locale ru_RU or -log).
#
# Without a display it runs the console client instead: it signs in to the fakes, enters the
# world and chats (say, whisper, channel) for the build given (default: both).
#
#     scripts/run.sh [-locale NAME] [-log]      (on a desktop)
#     scripts/run.sh [8606|12340]               (without a display)
#
# Installs the Debian packages it needs when they are missing. Environment: TIRALO_RUN_BUILD_DIR,
# the build folder (default build-run); TIRALO_RUN_HOST, the address the fakes listen on
# (default: the first loopback address whose port 3724 is free).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Said before the packages and the build, which take minutes either way.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    graphical=1
    targets=(tiralo tiralo-fakeserver tiralo-fakeweb)
else
    graphical=0
    targets=(tiralo-fakeserver tiralo-probe)
    echo "No display: once built, the console client signs in to the fakes instead of the program."
fi

. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_RUN_BUILD_DIR:-$root/build-run}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Settings and logs of the demo's own, for the program and the fakes alike.
demo=$build/demo
export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data
# The settings hold the signing key: the folders and the file are the user's alone, as the log
# files are, also where an earlier run made them open to others.
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
chmod 700 "$demo" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
settings=$XDG_CONFIG_HOME/Tiralo.conf
(umask 077 && : >>"$settings")
chmod 600 "$settings"
if ! grep -q '^SigningKey=' "$settings" 2>/dev/null; then
    printf '\n[Api]\nSigningKey=%s\n' "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" \
        >>"$settings"
fi

pids=()
stop_fakes() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_fakes EXIT

# Starts a fake in the background, its output in a file, and waits for its first line, which
# says where it listens: that line becomes $listening.
start_fake() {
    local output=$1
    shift
    "$@" >"$output" &
    pids+=($!)
    local _
    for _ in $(seq 1 100); do
        grep -q '^listening:' "$output" && break
        kill -0 "${pids[-1]}" 2>/dev/null || { echo "$1 could not start" >&2; exit 2; }
        sleep 0.1
    done
    listening=$(head -n 1 "$output")
    [[ $listening == listening:* ]] || { echo "$1 did not start listening" >&2; exit 2; }
    echo "$listening"
}

# The fakes find a free loopback address themselves unless one is given; the world takes any
# free port there (the realm list tells the client where).
fakeserver_args=(--world-port 0)
[ -n "${TIRALO_RUN_HOST:-}" ] && fakeserver_args+=(--host "$TIRALO_RUN_HOST")
start_fake "$demo/fakeserver.log" "$build/tools/tiralo-fakeserver" "${fakeserver_args[@]}"
# "listening: realm HOST:3724 world HOST:PORT"
host=${listening#listening: realm }
host=${host%%:3724 *}
# Qt sends even loopback requests through a proxy named in http_proxy.
export no_proxy="$host,127.0.0.1,localhost${no_proxy:+,$no_proxy}"
export NO_PROXY=$no_proxy

if [ "$graphical" = 0 ]; then
    status=0
    for protocol in ${1:-12340 8606}; do
        echo "--- build $protocol"
        TIRALO_PASSWORD=TEST "$build/tools/tiralo-probe" --realmlist "$host" --account TEST \
            --build "$protocol" --input "hello there" --input "/w Bob hi" --input "/1 hello" \
            --seconds 3 2>/dev/null || status=$?
    done
    exit "$status"
fi

# Its partners' realm list is the fake game servers' address; it checks signatures with the
# demo's key.
start_fake "$demo/fakeweb.log" "$build/tools/tiralo-fakeweb" --host "$host" --port 0 \
    --realmlist "$host"
web=${listening#listening: web }

cat <<EOF

Tiralo opens on the fakes. Pick a partner (its realm list is the fake servers') or choose
"Have not found my server" and type the realm list $host; then sign in with account TEST,
password TEST, choose "Fake Realm" and a character, and chat.
Closing the window stops the fakes. Settings and logs of this demo: $demo
(the fakes' events: fakeserver.log and fakeweb.log there).

EOF
"$build/src/Orvane/cpp/Program/tiralo" -api-server "$web" "$@" &
program=$!
# A stop for this script (Ctrl+C, SIGTERM) ends the program in order; its end ends the script.
trap 'kill -TERM "$program" 2>/dev/null || true' INT TERM
status=0
while kill -0 "$program" 2>/dev/null; do
    wait "$program" && status=0 || status=$?
done
exit "$status"
