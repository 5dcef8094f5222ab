#!/bin/sh
# Runs a command on an X display of its own (Xvfb through xvfb-run), for tests that render.
# CTest runs tests in parallel and xvfb-run's automatic display number is not safe against two
# servers starting on one number at once: each try starts its search at a random number, and a
# try whose server never reached the command is made again. A command that was reached is never
# run again: its status is the test's, whatever failed (a sanitizer's leak check that died too).
tries=5
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
while [ "$tries" -gt 0 ]; do
    tries=$((tries - 1))
    rm -f "$marker"
    start=$(( $(od -An -N2 -tu2 /dev/urandom) % 4000 + 100 ))
    xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -nolisten tcp" \
        sh -c 'touch "$0" && exec "$@"' "$marker" "$@"
    status=$?
    [ -e "$marker" ] && exit "$status"
done
echo "with-display.sh: no X server could be started" >&2
exit 1
