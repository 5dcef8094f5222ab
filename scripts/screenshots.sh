#!/usr/bin/env bash
# Every screen of the program, one PNG each: builds the screenshot suite (tiralo-screenshots),
# which runs the real interface on an X display of its own (Xvfb) against the fake game servers
# and the fake web service and walks it through every screen, and writes the pictures with an
# index naming each into build-shots/LOCALE/ (emptied first). Exits non-zero when a screen could
# not be reached.
#
#     scripts/screenshots.sh [--locale en_US|ru_RU]
#
# Installs the Debian packages it needs when they are missing. Environment:
# TIRALO_RUN_BUILD_DIR, the build folder (default build-run, shared with scripts/run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

locale=en_US
while [ $# -gt 0 ]; do
    case $1 in
    --locale)
        [ $# -ge 2 ] || { echo "usage: $0 [--locale en_US|ru_RU]" >&2; exit 64; }
        locale=$2
        shift 2
        ;;
    *)
        echo "usage: $0 [--locale en_US|ru_RU]" >&2
        exit 64
        ;;
    esac
done

. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"
build=${TIRALO_RUN_BUILD_DIR:-$root/build-run}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tiralo-screenshots

out=$root/build-shots/$locale
rm -rf "$out"
mkdir -p "$out"
log=$root/build-shots/$locale.log
# Settings, logs and temporary files of the suite's own: the user's are not touched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime"
status=0
env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS=disabled: no_proxy=127.0.0.1,localhost LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    "$root/tests/support/with-display.sh" "$build/tests/tiralo-screenshots" --locale "$locale" \
    --out "$out" >"$log" 2>&1 || status=$?
cat "$out/index.txt" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
    grep -h '^screens not reached' "$log" >&2 || true
    echo "The program's log: $log" >&2
    exit "$status"
fi
echo "Pictures in $out"
