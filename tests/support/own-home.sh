#!/bin/sh
# Runs a test in a home of its own: new folders for its settings, data and runtime files, made
# for this run and removed when it ends. Two runs of one test at a time (parallel CTest runs on
# one build folder) then never read or write each other's Tiralo.conf, and a developer's own
# settings never leak in. What the tests read besides (their data, the fakes' files) is found by
# path, not through the home.
home=$(mktemp -d "${TMPDIR:-/tmp}/tiralo-test-home.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
# A stop asked for by CTest (its time limit) still removes the folder.
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir "$home/config" "$home/data" "$home/runtime" || exit 1
HOME=$home
XDG_CONFIG_HOME=$home/config
XDG_DATA_HOME=$home/data
# Qt takes a runtime folder only when it is the user's own and closed to others.
XDG_RUNTIME_DIR=$home/runtime
chmod 700 "$XDG_RUNTIME_DIR"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
"$@"
