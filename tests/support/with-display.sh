#!/bin/sh
# Runs a command on an X display of its own (Xvfb through xvfb-run), for tests that render.
# CTest runs tests in parallel and xvfb-run's automatic display number is not safe against two
# servers starting on one number at once: each try starts its search at a random number, and a
# try whose server never reached the command is made again.
#
# A test that failed only because LeakSanitizer's own thread tracer crashed ("Tracer caught
# signal", then "LeakSanitizer has encountered a fatal error") is run once more: the sanitizer
# runtime of clang 14 does that now and then at the exit of a process that still has the X and
# Qt Quick threads, in this test or in a program it started, and it is no finding about our
# code. A run with any sanitizer report, or a second such crash, fails as it is.
tries=5
marker=$(mktemp)
output=$(mktemp)
status_file=$(mktemp)
reruns=1
trap 'rm -f "$marker" "$output" "$status_file"' EXIT
while [ "$tries" -gt 0 ]; do
    tries=$((tries - 1))
    rm -f "$marker"
    start=$(( $(od -An -N2 -tu2 /dev/urandom) % 4000 + 100 ))
    {
        xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -nolisten tcp" \
            sh -c 'touch "$0" && exec "$@"' "$marker" "$@"
        echo $? > "$status_file"
    } 2>&1 | tee "$output"
    status=$(cat "$status_file")
    [ -e "$marker" ] || continue
    if [ "$status" -ne 0 ] && [ "$reruns" -gt 0 ] \
        && grep -q 'LeakSanitizer has encountered a fatal error' "$output" \
        && ! grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:' "$output"; then
        reruns=$((reruns - 1))
        tries=5
        echo "with-display.sh: LeakSanitizer's tracer crashed (a fault of the sanitizer runtime, no finding); running the test once more" >&2
        continue
    fi
    exit "$status"
done
echo "with-display.sh: no X server could be started" >&2
exit 1
