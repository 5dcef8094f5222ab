#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (clang 14) and runs the threaded suites under it. Not part
# of CI. Debian's Qt is not built with ThreadSanitizer, so the two-thread sample runs first: its
# reports can only come from Qt's own hand-offs, and they are what sanitizers/tsan.supp
# suppresses. Then the sample's deliberate race must be reported, proving that the suppressions
# hide no race of ours. Every report that survives in a suite is a race of ours and fails that
# suite.
#
#   scripts/run-tsan.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

# The suites whose objects live in more than one thread: handlers and notifiers, twins, the
# threaded event loop and the name cache, sockets, the realm login against the fakes, the chat
# input and the game data that the chat thread reads, sessions and the end-to-end runs (the
# console client under test is built with ThreadSanitizer too), the core service with its
# statistics driver, the web client and the services on it (their backends in threads of their
# own, the fake web service in the test's), the graphical program's start and end, the console
# tools' stop signals, and the tests' wait for backends.
suites='tst_(twinobject|twinproperties|threadedeventloop|signalbinder|handlerlifecycle'
suites+='|notifierhistory|serverdata|sharedsessionobjects|transport|realmsocket|worldsocket'
suites+='|worldsocketloopback|realmauthhandler|realmrealmlisthandler|fake.*|logger'
suites+='|.*session.*|.*endtoend.*|worldlogin|worldauthhandler|worldcharlisthandler'
suites+='|worldingamehandler|worldresolvehandler|worldchathandler|chatchannelshandler'
suites+='|chatinworld|chatunderload|chatprocessor|dbcmanager|dbcmodels|programlifecycle|probe'
suites+='|core|statistic|probeclient|consoletool|backendsgone|internalapi|internalapiaccessmanager'
suites+='|syncnetworkaccessmanager|partnerserversmodel|program)$'

build=${TIRALO_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIRALO_TSAN=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# Interceptor calls made inside uninstrumented libraries (Qt's and glib's allocations, copies and
# wake-ups) are not accesses of ours: ignoring them is the sanitizer's own setting for this case.
export TSAN_OPTIONS="suppressions=$root/sanitizers/tsan.supp ignore_noninstrumented_modules=1"
TSAN_OPTIONS+=" halt_on_error=0 second_deadlock_stack=1 history_size=4 exitcode=66"

echo "== Two-thread queued-signal sample"
# It has no race of its own: what it reports shows what Qt's hand-offs look like to the
# sanitizer, so a report of the same shape in a suite can be told apart.
if ! QT_QPA_PLATFORM=offscreen "$build/sanitizers/tiralo-tsan-sample"; then
    echo "The sample reports races that Qt's uninstrumented hand-offs cause (see above)" >&2
fi

echo "== Deliberate race"
# A race of ours whose reading side is our copy constructor run by Qt's copy of a queued argument:
# the suppressions must still let it through, or a race of that shape in a suite would pass
# unseen.
status=0
QT_QPA_PLATFORM=offscreen "$build/sanitizers/tiralo-tsan-sample" --race || status=$?
if [ "$status" -ne 66 ]; then
    echo "The deliberate race was not reported (exit $status): sanitizers/tsan.supp hides" \
        "races of ours" >&2
    exit 1
fi
echo "Reported, as it must be."

echo "== Threaded suites"
cd "$build"
ctest -R "$suites" -j "$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))" --output-on-failure \
    --timeout 900 "$@"
