#!/usr/bin/env bash
# Builds everything with clang 14 under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite. Installs the Debian packages it needs when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_TEST_BUILD_DIR:-$root/build-tests}
jobs=$(nproc)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIRALO_SANITIZE=ON
cmake --build "$build" -j "$jobs"

# Every script configures before it builds: configured again with nothing changed, the build must
# have nothing to do, or each run compiles and links again what it has. A dry run lists the steps
# the build would announce; only the targets it reaches and moc's check, which runs every time
# and rewrites nothing unchanged, may be among them.
cmake -S "$root" -B "$build" >/dev/null
plan=$(cmake --build "$build" -- -n)
if grep -E 'cmake_echo_color|^\[' <<<"$plan" \
    | grep -Ev 'Built target |Automatic MOC (and UIC )?for target '; then
    echo "Configured again with nothing changed, the build would still do the steps above" >&2
    exit 1
fi

cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 600
