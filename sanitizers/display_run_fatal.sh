#!/bin/sh
# A display test whose leak check dies must fail, even where a second run of it would pass:
# tests/support/with-display.sh must run nothing twice. It runs, through with-display.sh, a
# command whose first run is the dynamic-tls sample with the sanitizer's bounds guess left on,
# which kills the leak check every time (sanitizers/dynamic_tls_sample.cpp), and whose later runs
# end clean at once. Passes when the display run failed and the command ran once.
# Usage: display_run_fatal.sh WITH_DISPLAY SAMPLE PROBE_LIBRARY
with_display=$1
sample=$2
probe=$3
runs=$(mktemp -d) || exit 2
trap 'rm -rf "$runs"' EXIT
"$with_display" sh -c '
    runs=$1
    shift
    if [ -e "$runs/first" ]; then
        touch "$runs/again"
        exit 0
    fi
    touch "$runs/first"
    ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=1" exec "$@"' sh "$runs" "$sample" "$probe" \
    > "$runs/output" 2>&1
status=$?
cat "$runs/output"
if ! grep -q 'LeakSanitizer has encountered a fatal error' "$runs/output"; then
    echo "display_run_fatal.sh: the leak check did not die; nothing was shown" >&2
    exit 1
fi
if [ -e "$runs/again" ]; then
    echo "display_run_fatal.sh: with-display.sh ran the command again (status $status)" >&2
    exit 1
fi
if [ "$status" -eq 0 ]; then
    echo "display_run_fatal.sh: the display run passed with its leak check dead" >&2
    exit 1
fi
echo "display_run_fatal.sh: the display run failed (status $status), after one run"
