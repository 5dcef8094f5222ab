#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (clang 14) and runs them under it. Not part of CI.
# Debian's Qt is not built with ThreadSanitizer: sanitizers/TsanQtAnnotations.cpp tells the
# sanitizer about Qt's hand-offs and sanitizers/tsan.supp names the uninstrumented libraries. The
# two-thread sample runs first and must report nothing: it shows that Qt's hand-offs are covered.
# Then each of the sample's deliberate races must be reported, proving that the settings and the
# suppressions hide no race of ours of that kind. Every report in a suite fails that suite.
#
#   scripts/run-tsan.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_TSAN_BUILD_DIR:-$root/build-tsan}
mkdir -p "$build"
# Two runs at a time on one build folder configure and build one after the other; each test run
# has a home of its own (tests/support/own-home.sh), so the runs share nothing else that a test
# writes.
(
    flock 9
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIRALO_TSAN=ON >/dev/null
    cmake --build "$build" -j "$(nproc)"
) 9>"$build/.run-tsan.lock"

# The suppressions name the uninstrumented libraries whose intercepted calls the sanitizer is to
# ignore (see the file for why not ignore_noninstrumented_modules).
export TSAN_OPTIONS="suppressions=$root/sanitizers/tsan.supp"
TSAN_OPTIONS+=" halt_on_error=0 second_deadlock_stack=1 history_size=4 exitcode=66"
sample="$build/sanitizers/tiralo-tsan-sample"

echo "== Two-thread sample"
# It has no race of its own: a report here is a hand-off of Qt's that the annotations miss (or a
# fault of the annotations), and would show up in the suites as a race that is not there.
if ! QT_QPA_PLATFORM=offscreen "$sample"; then
    echo "The sample reports races: Qt's hand-offs are not all covered (see above)" >&2
    exit 1
fi

echo "== Deliberate races"
# A race of ours whose reading side is our copy constructor run by Qt's copy of a queued
# argument, one in the body of a QThread::create thread, one that only the sanitizer's check of an
# intercepted call (memcpy) sees, and one whose reading thread destroys a value of a type of ours
# in between (the mark of a value's destruction is that value's, not the queue's). Then two whose
# writing thread emits after its write, read in a timer's slot of the reading thread: a signal
# that nobody is connected to, and one queued to a third thread (a thread's queue learns only of
# the posts made to it).
for kind in queued-copy created-thread copy destroyed-value unheard-emit third-thread; do
    status=0
    QT_QPA_PLATFORM=offscreen "$sample" --race "$kind" || status=$?
    if [ "$status" -ne 66 ]; then
        echo "The deliberate race '$kind' was not reported (exit $status): the sanitizer's" \
            "settings or sanitizers/tsan.supp hide races of ours" >&2
        exit 1
    fi
    echo "'$kind' reported, as it must be."
done

echo "== Suites"
# Every suite: besides those whose objects live in threads of ours by design (handlers, twins,
# sessions, the web client, the console tools, the program and its roads through the screens),
# nearly all start threads through Qt (QML's loader, Qt Quick's render thread, the network's, the
# program's OpenGL probe), and a list would miss the next one.
# The reports go to files, so that those of the programs a suite runs (the program itself, the
# console tools) count too, whatever exit status the suite expects of them.
# Each test's own time limit is longer in this build (TIRALO_TEST_TIMEOUT_FACTOR in
# CMakeLists.txt): a limit given to ctest here would reach only the tests that set none.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
TSAN_OPTIONS+=" log_path=$reports/report"
cd "$build"
status=0
ctest -j "$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))" --output-on-failure "$@" || status=$?
if compgen -G "$reports/report.*" >/dev/null; then
    cat "$reports"/report.*
    echo "ThreadSanitizer reported the races above, in a suite or in a program that a suite ran" >&2
    exit 1
fi
exit "$status"
